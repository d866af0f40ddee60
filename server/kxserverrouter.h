#ifndef KXSERVERROUTER_H
#define KXSERVERROUTER_H

#include "server/kxhttptransport.h"
#include "server/kxserverreply.h"
#include "server/kxserverrequest.h"

#include <functional>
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
    // KXNoteError::Ok with the token's owner; Internal when the storage cannot tell (an
    // outage: 503, the token may well be good); anything else refuses the token (401).
    using Authenticator = std::function<int(const std::string& sToken, KXNoteUser& user)>;

    void setAuthenticator(Authenticator authenticator) { m_authenticator = std::move(authenticator); }
    void add(const char* sMethod, const char* sPattern, Access access, Body body, Handler handler);
    // The route's answers may leave in parts (a listing of any length).
    void markStreamed(const char* sMethod, const char* sPattern);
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
        Access access;
        Body body;
        Handler handler;
        bool streams = false;
    };

    // 401, or 503 when the storage could not check the token.
    static void refuseToken(int nAuth, KXServerReply& reply);
    static bool matches(const Route& route, const std::vector<std::string>& segments, std::vector<std::string>& ids);
    void run(const Route& route, KXServerRequest& request, const std::string& sQuery, KXServerReply& reply) const;

    std::vector<Route> m_routes;
    Authenticator m_authenticator;
};

#endif
