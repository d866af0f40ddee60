#ifndef KXNOTETHEME_H
#define KXNOTETHEME_H

#include "host/kxnotehost_global.h"

#include <QPalette>

class QWidget;

// Light or dark: the setting ui/theme ("light", "dark", or "auto", the default) and,
// for auto, the system palette (a window colour darker than its text means dark).
class KXNOTEHOST_EXPORT KXNoteTheme
{
public:
    enum Theme { Light, Dark };

    static Theme current();
    static bool isDark() { return current() == Dark; }
    // Whether a palette is a dark one.
    static bool isDarkPalette(const QPalette& palette);
    // The dark palette the module's widgets use.
    static QPalette darkPalette();
    // Gives the widget the dark palette when the theme is dark (its children inherit it).
    static void applyPalette(QWidget* widget);
    // WCAG contrast ratio of two colours (1 to 21).
    static double contrast(const QColor& a, const QColor& b);
};

#endif
