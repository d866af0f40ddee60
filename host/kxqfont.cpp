#include "host/kxqfont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <mutex>

namespace {

const char kKitFamily[] = "Microsoft Yahei";

// Families that stand in for the kit's family where it is not installed; CJK first so
// Chinese texts keep a matching face.
const char* const kFallbacks[] = {
    "Noto Sans CJK SC", "WenQuanYi Micro Hei", "DejaVu Sans", "Liberation Sans", "Noto Sans",
};

void installSubstitutions()
{
    QStringList families;
    const bool canAsk = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const QStringList installed = canAsk ? QFontDatabase().families() : QStringList();
    for (const char* family : kFallbacks) {
        const QString sFamily = QLatin1String(family);
        if (!canAsk || installed.contains(sFamily, Qt::CaseInsensitive))
            families.append(sFamily);
    }
    if (!families.isEmpty())
        QFont::insertSubstitutions(QLatin1String(kKitFamily), families);
}

} // namespace

KXQFont::KXQFont()
{
    static std::once_flag once;
    std::call_once(once, installSubstitutions);
    setFamily(QLatin1String(kKitFamily));
    setStyleHint(QFont::SansSerif);
}
