#ifndef KXLOG_H
#define KXLOG_H

#include "host/kxnotehost_global.h"

#include <QString>
#include <QStringList>

// The host's log. Thread-safe. Writes to a file in the user's data directory, to
// stderr, or nowhere (setting LogTarget). Callers never pass a token or key.
class KXNOTEHOST_EXPORT KXLog
{
public:
    enum class Level : int {
        Info = 2   // the module's lines
    };
    static void write(int level, const QString& text);
    static void write(Level level, const QString& text) { write(static_cast<int>(level), text); }
    // The last lines written in this process (newest last), for diagnostics and tests.
    static QStringList recentLines();
    static void clearRecent();
};

#endif
