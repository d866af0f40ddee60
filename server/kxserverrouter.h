#ifndef KXSERVERROUTER_H
#define KXSERVERROUTER_H

#include "server/kxhttptransport.h"
#include "server/kxserverreply.h"
#include "server/kxserverrequest.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

// Matches requests against a table of method + path pattern ("folders/*/rename", where
// '*' is one percent-decoded path segment), checks the token header and hands over to
// the route's handler. Unknown paths, wrong methods and broken encodings get an envelope.
class KXServerRouter
{
public:
    enum Access { Public, Token };
    enum Body { NoBody, FormBody, RawBody };
    using Handler = std::function<void(KXServerRequest&, KXServerReply&)>;
    // Whether the caller may send this request's body at all (the right to the target of
    // an upload): KXNoteError::Ok, or the errCode the handler would answer.
    using Gate = std::function<int(const KXNoteUser& user, const std::vector<std::string>& ids)>;
    // A place the request takes while its body arrives and it runs (an account's upload
    // slot); null when there is none free (HTTP 503, Busy).
    using Admission = std::function<std::shared_ptr<void>(const KXNoteUser& user)>;

    // The body limits: a form or raw body by default; a body of a request that needs no
    // token (the token request's few fields); a route without a body (ignored as sent).
    static const size_t DefaultBodyBytes = 1024 * 1024;
    static const size_t PublicBodyBytes = 8 * 1024;
    // KXNoteError::Ok with the token's owner; Internal when the storage cannot tell (an
    // outage: 503, the token may well be good); anything else refuses the token (401).
    using Authenticator = std::function<int(const std::string& sToken, KXNoteUser& user)>;

    void setAuthenticator(Authenticator authenticator) { m_authenticator = std::move(authenticator); }
    void add(const char* sMethod, const char* sPattern, Access access, Body body, Handler handler);
    // The route's answers may leave in parts (a listing of any length).
    void markStreamed(const char* sMethod, const char* sPattern);
    // What a route's body may be, who may send it, and what it takes while it runs;
    // all checked before its body is read (checkHead).
    void setBodyLimit(const char* sMethod, const char* sPattern, size_t nBytes);
    void setGate(const char* sMethod, const char* sPattern, Gate gate);
    void setAdmission(const char* sMethod, const char* sPattern, Admission admission);
    // Once the request's headers are in: a request that will be refused is refused here
    // (unknown route, wrong method, missing or refused token, no right to the target, no
    // place free) with the envelope dispatch would send; else the limit of its body.
    // Requests without a body are only given their limit: dispatch answers them.
    KXHttpTransport::HeadVerdict checkHead(const KXHttpTransport::Head& head) const;
    // The body limit of a request, as checkHead gives it (0 for an unknown route).
    size_t bodyLimit(const std::string& sMethod, const std::string& sTarget) const;
    // Whether the request goes to a route marked streamed; cheap, before any parsing.
    bool mayStream(std::string_view sMethod, std::string_view sTarget) const;
    void dispatch(const httplib::Request& http, httplib::Response& response) const;
    // The same; with a stream, long answers may leave in parts while the handler writes.
    // Returns the matched route ("documents/*/moveTo") for log lines, never the ids.
    std::string dispatch(const httplib::Request& http, httplib::Response& response,
                         KXHttpTransport::Stream* pStream) const;

    // The path of a request target split into decoded segments; false on a broken escape.
    static bool splitPath(const std::string& sTarget, std::vector<std::string>& segments, std::string& sQuery);

private:
    struct Route {
        std::string method;
        std::string text;
        std::vector<std::string> pattern;
        Access access = Public;
        Body body = NoBody;
        Handler handler;
        bool streams = false;
        size_t bodyLimit = 0;
        Gate gate;
        Admission admission;
    };

    Route* findRoute(const char* sMethod, const char* sPattern);
    // The route of a method and decoded path; pbPathKnown tells a wrong method apart.
    const Route* routeOf(const std::string& sMethod, const std::vector<std::string>& segments,
                         std::vector<std::string>& ids, bool* pbPathKnown = nullptr) const;

    // 401, or 503 when the storage could not check the token.
    static void refuseToken(int nAuth, KXServerReply& reply);
    static bool matches(const Route& route, const std::vector<std::string>& segments, std::vector<std::string>& ids);
    void run(const Route& route, KXServerRequest& request, const std::string& sQuery, KXServerReply& reply) const;

    std::vector<Route> m_routes;
    Authenticator m_authenticator;
};

#endif
