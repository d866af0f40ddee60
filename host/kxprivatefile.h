#ifndef KXPRIVATEFILE_H
#define KXPRIVATEFILE_H

#include "host/kxnotehost_global.h"

#include <QString>

class QFile;

// Files only their owner may read (logs, usage events, settings).
namespace KXPrivateFile {

// Opens sPath for appending, creating it (and missing folders, 0700) with mode 0600;
// an existing file is set to 0600 too.
KXNOTEHOST_EXPORT bool openForAppend(QFile& file, const QString& sPath);
// Sets an existing file to 0600.
KXNOTEHOST_EXPORT bool restrict(const QString& sPath);

} // namespace KXPrivateFile

#endif
