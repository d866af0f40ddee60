// The service's time stamps as local display text. The first byte chooses the date-only
// form, the rest is the time text. Besides not crashing: the result is empty or has the
// display shape, and for the service's own shape it matches Qt's ISO reader.
#include "fuzz/kxfuzz.h"
#include "service/kxnoterecords.h"

#include <QDateTime>
#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool bDateOnly = data[0] & 1;
    const QString text = KXFuzz::text(data + 1, size - 1);
    const QString shown = KXNoteRecords::convertTime(text, bDateOnly);

    static const QRegularExpression dateShape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
    static const QRegularExpression fullShape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    KXFuzz::check(shown.isEmpty() || (bDateOnly ? dateShape : fullShape).match(shown).hasMatch(),
                  "a display time of the wrong shape");

    // The service's own form: exactly "yyyy-MM-ddTHH:mm:ss.zzzZ" (UTC).
    static const QRegularExpression serviceShape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    const QString trimmed = text.trimmed();
    if (serviceShape.match(trimmed).hasMatch() && !trimmed.contains(QLatin1String("T24:"))) {
        const QDateTime utc = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        const QString expected = utc.isValid()
            ? utc.toLocalTime().toString(bDateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm"))
            : QString();
        KXFuzz::check(shown == expected, "a service time shown differently from Qt's reading of it");
    }
    return 0;
}
