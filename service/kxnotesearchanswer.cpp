#include "service/kxnotesearchanswer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVariantMap>

namespace {

const char kTotal[] = "total";
const char kApproximate[] = "approximate";
const char kCorrected[] = "corrected";
const char kNext[] = "next";

} // namespace

void KXNoteSearchAnswer::readMatchKind(const QJsonObject& data)
{
    approximate = data.value(QLatin1String(kApproximate)).toBool(false);
    const double dNext = data.value(QLatin1String(kNext)).toDouble(0);
    next = dNext >= 1 && dNext < 2e9 ? int(dNext) : 0;
    corrected.clear();
    if (!approximate)
        return;
    // Shown in one line above the hits: line breaks and runs of blanks are one blank.
    corrected = data.value(QLatin1String(kCorrected)).toString().simplified();
    if (corrected.size() > MaxCorrectedLength)
        corrected = corrected.left(MaxCorrectedLength - 1) + QChar(0x2026);
}

QVariant KXNoteSearchAnswer::toVariant() const
{
    return QVariantMap{{QLatin1String(kTotal), total},
                       {QLatin1String(kApproximate), approximate},
                       {QLatin1String(kCorrected), corrected},
                       {QLatin1String(kNext), next}};
}

KXNoteSearchAnswer KXNoteSearchAnswer::fromVariant(const QVariant& var)
{
    KXNoteSearchAnswer answer;
    if (var.userType() != QMetaType::QVariantMap)
        return answer;
    const QVariantMap map = var.toMap();
    answer.total = qMax(0, map.value(QLatin1String(kTotal)).toInt());
    answer.approximate = map.value(QLatin1String(kApproximate)).toBool();
    answer.corrected = answer.approximate ? map.value(QLatin1String(kCorrected)).toString() : QString();
    answer.next = qMax(0, map.value(QLatin1String(kNext)).toInt());
    return answer;
}
