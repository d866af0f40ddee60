/*
 * Settles on light or dark, supplies the dark colours and measures how well two colours stand
 * apart. Nothing is cached: a theme query reads the setting, and if needed the application
 * palette, again.
 */
#include "host/kxnotetheme.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"

#include <QApplication>
#include <QWidget>
#include <cmath>

KXNoteTheme::Theme KXNoteTheme::current()
{
    // Trimming and lower-casing let " Dark " count as "dark".
    const QString sTheme = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::Theme).trimmed().toLower();
    if (sTheme == QLatin1String("dark"))
        return Dark;
    if (sTheme == QLatin1String("light"))
        return Light;
    // An empty, misspelt or "auto" setting ends here and follows the application palette.
    return isDarkPalette(QGuiApplication::palette()) ? Dark : Light;
}

bool KXNoteTheme::isDarkPalette(const QPalette& palette)
{
    // Strictly darker, so equal lightness counts as light. With darkPalette() the window has
    // lightness 32 and the text about 234, which gives dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPalette KXNoteTheme::darkPalette()
{
    QPalette p;
    const QColor window(0x1e, 0x1f, 0x22), base(0x24, 0x26, 0x2b), text(0xe8, 0xea, 0xed);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2c, 0x31));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2d, 0x2f, 0x34));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(0x30, 0x32, 0x38));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x5f, 0xc7));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa4, 0xab));
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    // These come after the calls without a group, which set a role for every group and would
    // otherwise overwrite the disabled greys.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x84, 0x8b));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x84, 0x8b));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x84, 0x8b));
    return p;
}

void KXNoteTheme::applyPalette(QWidget* widget)
{
    if (widget && isDark())
        widget->setPalette(darkPalette());
}

double KXNoteTheme::contrast(const QColor& a, const QColor& b)
{
    // Channels run from 0 to 1 and are made linear before weighting; the weights add up to 1, so
    // black gives 0 and white 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so argument order does not matter. White and black give 1.05 / 0.05 =
    // 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
