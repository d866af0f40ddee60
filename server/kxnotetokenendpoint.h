#ifndef KXNOTETOKENENDPOINT_H
#define KXNOTETOKENENDPOINT_H

#include <cstdint>
#include <string>

class KXNoteUserStore;
class KXServerRouter;

// "velSpace/getAccessTokenV2": checks the application code, the time stamp (within five
// minutes of now) and the MD5 sign over appCode + timeStamp + signing value + account,
// then answers with the flat user record and a new token; a request already answered
// (by any instance on the database) is refused. Refusals are HTTP 403.
class KXNoteTokenEndpoint
{
public:
    static const int64_t MaxClockSkewMs = 5 * 60 * 1000;

    KXNoteTokenEndpoint(KXNoteUserStore& users, std::string sAppCode, std::string sSignKey, int64_t nTtlMs)
        : m_users(users), m_appCode(std::move(sAppCode)), m_signKey(std::move(sSignKey)), m_ttlMs(nTtlMs) {}

    void registerRoutes(KXServerRouter& router);

private:
    KXNoteUserStore& m_users;
    std::string m_appCode;
    std::string m_signKey;
    int64_t m_ttlMs;
};

#endif
