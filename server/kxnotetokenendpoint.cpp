/*
 * Answers the public token request: it checks the fields, the time stamp, the application code and
 * sign, and the sign's single use, in that order, and only then has the user store issue a token.
 * Cheap checks come first, and the store is asked to record a sign only after it proved correct,
 * so wrong ones leave no record.
 */
#include "server/kxnotetokenendpoint.h"

#include "server/kxnoteerror.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservercrypto.h"
#include "server/kxserverrouter.h"

namespace {

// Sets the HTTP status as well as the code in the body; the other failures go through reply.fail.
void refuse(KXServerReply& reply, int nCode, const char* sMessage)
{
    reply.status = 403;
    reply.body = KXServerReply::failedEnvelope(nCode, sMessage);
}

} // namespace

void KXNoteTokenEndpoint::registerRoutes(KXServerRouter& router)
{
    // The handler keeps this pointer, so the endpoint has to outlive the router's use of the
    // route.
    router.add("POST", "velSpace/getAccessTokenV2", KXServerRouter::Public, KXServerRouter::FormBody,
               [this](KXServerRequest& rq, KXServerReply& reply) {
        const std::string sAppCode = rq.param("appCode");
        const std::string sTimeStamp = rq.param("timeStamp");
        // Lowered once here, so capital hex digits match and the same sign in another case is
        // still the same sign for takeSign.
        const std::string sSign = KXServerText::asciiLower(rq.param("sign"));
        const std::string sAccount = rq.param("userErp");
        int64_t nTimeStamp = 0;
        if (sAppCode.empty() || sSign.empty() || !KXServerText::toInt64(sTimeStamp, nTimeStamp)
            || !KXNoteUserStore::isValidAccount(sAccount)) {
            refuse(reply, KXNoteError::BadRequest, "appCode, timeStamp, sign and userErp are required");
            return;
        }
        const int64_t nSkew = KXServerText::nowMs() - nTimeStamp;
        // Applies in both directions and includes the limit: 300000 ms off passes, 300001 ms is
        // refused.
        if (nSkew > MaxClockSkewMs || nSkew < -MaxClockSkewMs) {
            refuse(reply, KXNoteError::BadTokenInBody, "the time stamp is too far from the service's time");
            return;
        }
        // Hashes the time stamp as the text that was sent, not the parsed number, because the
        // client signed that text.
        const std::string sExpected = KXServerCrypto::md5Hex(sAppCode + sTimeStamp + m_signKey + sAccount);
        // Both checks always run, so the answer time does not tell which one failed.
        const bool bAppOk = KXServerCrypto::constantTimeEqual(sAppCode, m_appCode);
        const bool bSignOk = KXServerCrypto::constantTimeEqual(sSign, sExpected);
        if (!bAppOk || !bSignOk) {
            refuse(reply, KXNoteError::BadTokenInBody, "unknown application code or wrong sign");
            return;
        }
        // One second beyond the window covers the clock moving between the two checks.
        const int nUse = m_users.takeSign(sSign, nTimeStamp, sAccount, nTimeStamp + MaxClockSkewMs + 1000);
        if (nUse == KXNoteError::BadTokenInBody) {
            refuse(reply, KXNoteError::BadTokenInBody, "this signed request was used already");
            return;
        }
        if (nUse != KXNoteError::Ok) {
            reply.fail(nUse);
            return;
        }
        const std::string sForce = KXServerText::asciiLower(rq.param("forceRefresh"));
        KXNoteUser user;
        std::string sToken;
        int64_t nExpiresAt = 0;
        const int nCode = m_users.issueToken(sAccount, sForce == "true", m_ttlMs, user, sToken, nExpiresAt);
        if (nCode != KXNoteError::Ok) {
            reply.fail(nCode);
            return;
        }
        KXJsonWriter json;
        // The object stays open while writeUser adds the user's fields, so they stand beside the
        // token.
        json.beginObject().field("status", "SUCCESS").field("errCode", 0);
        KXNoteRecordWriter::writeUser(json, user);
        json.field("token", sToken).field("expired_time", nExpiresAt).endObject();
        reply.body = json.take();
    });
}
