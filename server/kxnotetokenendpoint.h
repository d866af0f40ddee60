#ifndef KXNOTETOKENENDPOINT_H
#define KXNOTETOKENENDPOINT_H

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

class KXNoteUserStore;
class KXServerRouter;

// "velSpace/getAccessTokenV2": checks the application code, the time stamp (within five
// minutes of now) and the MD5 sign over appCode + timeStamp + signing value + account,
// then answers with the flat user record and a new token; a request already answered
// is refused. Refusals are HTTP 403.
class KXNoteTokenEndpoint
{
public:
    static const int64_t MaxClockSkewMs = 5 * 60 * 1000;

    KXNoteTokenEndpoint(KXNoteUserStore& users, std::string sAppCode, std::string sSignKey, int64_t nTtlMs)
        : m_users(users), m_appCode(std::move(sAppCode)), m_signKey(std::move(sSignKey)), m_ttlMs(nTtlMs) {}

    void registerRoutes(KXServerRouter& router);

private:
    // A signed request counts once: its (sign, time stamp, account) is remembered until
    // its stamp leaves the accepted window. False when it was seen before.
    bool firstUse(const std::string& sSign, int64_t nTimeStamp, const std::string& sAccount);

    using Use = std::tuple<std::string, int64_t, std::string>;
    std::mutex m_mutex;
    std::set<Use> m_used;
    std::multimap<int64_t, Use> m_usedUntil;

    KXNoteUserStore& m_users;
    std::string m_appCode;
    std::string m_signKey;
    int64_t m_ttlMs;
};

#endif
