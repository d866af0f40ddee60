/*
 * Builds the JSON envelopes of the service and sets the HTTP status that goes with them. A success
 * is written in steps: successWriter leaves the outer object open after its "data" key, the caller
 * writes exactly one value there, and finish closes the object and takes the text.
 */
#include "server/kxserverreply.h"

#include "server/kxnoteerror.h"

KXJsonWriter KXServerReply::successWriter()
{
    KXJsonWriter json;
    json.beginObject().field("status", "SUCCESS").field("errCode", 0).key("data");
    return json;
}

void KXServerReply::streamInto(KXJsonWriter& json) const
{
    if (stream)
        json.setSink(stream, StreamAfterBytes, StreamPartBytes);
}

void KXServerReply::finish(int nCode, KXJsonWriter& json)
{
    if (nCode != KXNoteError::Ok) {
        // Whatever json holds is dropped, and the body is the failed envelope alone.
        fail(nCode);
        return;
    }
    json.endObject();
    status = 200;
    body = json.take();
}

void KXServerReply::succeed()
{
    KXJsonWriter json = successWriter();
    json.beginObject().endObject();
    finish(KXNoteError::Ok, json);
}

void KXServerReply::fail(int nCode, int nHttpStatus)
{
    status = nHttpStatus;
    body = failedEnvelope(nCode, KXNoteError::message(nCode));
    if (nCode == KXNoteError::Internal || nCode == KXNoteError::Busy) {
        status = 503;
        headers.emplace_back("Retry-After", retryAfter());
    }
}

const char* KXServerReply::retryAfter()
{
    static const std::string sSeconds = std::to_string(RetryAfterSeconds);
    // The string is static, so the returned pointer stays valid.
    return sSeconds.c_str();
}

std::string KXServerReply::failedEnvelope(int nCode, const char* sMessage)
{
    KXJsonWriter json;
    json.beginObject().field("status", "failed").field("errCode", nCode).field("message", sMessage).endObject();
    return json.take();
}
