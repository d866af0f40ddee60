#ifndef KXQFONT_H
#define KXQFONT_H

#include "host/kxnotehost_global.h"

#include <QFont>

// Font with the kit's default family ("Microsoft Yahei", falling back to a sans font
// that is installed).
class KXNOTEHOST_EXPORT KXQFont : public QFont
{
public:
    KXQFont();
};

#endif
