// The envelope check of every service answer: any text must give a code, never a crash,
// and both readers must agree on it.
#include "fuzz/kxfuzz.h"
#include "service/kxnoterequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = KXFuzz::text(data, size);
    QJsonObject object;
    QJsonArray array;
    const int nObject = KXNoteRequest::parseEnvelope(answer, object);
    const int nArray = KXNoteRequest::parseEnvelopeList(answer, array);
    KXFuzz::check(nObject == nArray, "the envelope code depends on the shape of its data");
    // Only a "status" of exactly "SUCCESS" is success.
    KXFuzz::check(nObject != 0
                      || QJsonDocument::fromJson(answer.toUtf8()).object().value(QLatin1String("status"))
                             == QLatin1String("SUCCESS"),
                  "success without \"SUCCESS\"");
    // A failed answer hands no data on to the mappers.
    KXFuzz::check(nObject == 0 || (object.isEmpty() && array.isEmpty()), "data handed on from a failed answer");
    return 0;
}
