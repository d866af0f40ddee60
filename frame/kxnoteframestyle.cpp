#include "frame/kxnoteframestyle.h"

#include "host/kxnotetheme.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace {

const char* const kStyleSheet = ":/ui/core.qss";
const char* const kDarkStyleSheet = ":/ui/core-dark.qss";
const char* const kSheetFamily = "Microsoft Yahei";

// The sheet names the family the product ships with; where it is not installed, a
// sans font that is stands in, so texts keep their metrics instead of a serif default.
void ensureSheetFont()
{
    const QString sFamily = QString::fromLatin1(kSheetFamily);
    if (QFontDatabase().families().contains(sFamily, Qt::CaseInsensitive)
        || !QFont::substitutes(sFamily).isEmpty())
        return;
    QFont::insertSubstitutions(sFamily, {QStringLiteral("Noto Sans CJK SC"),
                                         QStringLiteral("WenQuanYi Micro Hei"),
                                         QStringLiteral("DejaVu Sans"),
                                         QStringLiteral("Liberation Sans"),
                                         QStringLiteral("Sans Serif")});
}

} // namespace

void KXNoteFrameStyle::apply(QWidget* frame)
{
    ensureSheetFont();
    QFile file(QString::fromLatin1(kStyleSheet));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString sSheet = QString::fromLocal8Bit(file.readAll());
    // The dark theme lays its colours over the light sheet; the rows and the pages
    // below read the dark palette.
    if (KXNoteTheme::isDark()) {
        QFile dark(QString::fromLatin1(kDarkStyleSheet));
        if (dark.open(QIODevice::ReadOnly))
            sSheet += QString::fromLocal8Bit(dark.readAll());
        KXNoteTheme::applyPalette(frame);
    }
    frame->setStyleSheet(sSheet);
}
