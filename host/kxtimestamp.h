#ifndef KXTIMESTAMP_H
#define KXTIMESTAMP_H

#include "host/kxnotehost_global.h"

#include <QString>

// The current time in milliseconds since the epoch, as decimal text.
KXNOTEHOST_EXPORT QString getTimeStamp();

#endif
