#include "server/kxserverrouter.h"

#include "server/kxnoteerror.h"
#include "server/kxservercrypto.h"

#include <httplib.h>

#include <exception>

namespace {

std::vector<std::string> splitPattern(const std::string& sPattern)
{
    std::vector<std::string> parts;
    size_t nPos = 0;
    while (nPos <= sPattern.size()) {
        size_t nEnd = sPattern.find('/', nPos);
        if (nEnd == std::string::npos)
            nEnd = sPattern.size();
        parts.push_back(sPattern.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    return parts;
}

void sendHead(const KXServerReply& reply, httplib::Response& response)
{
    response.status = reply.status;
    for (const auto& header : reply.headers)
        response.set_header(header.first.c_str(), header.second);
    // Answers hold account data and are never kept, unless the route says otherwise (the
    // page's script and style sheet are revalidated by their tag, so the engine keeps
    // them and their compiled code from one note to the next).
    if (!response.has_header("Cache-Control"))
        response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Content-Type", reply.contentType);
}

void send(KXServerReply& reply, httplib::Response& response)
{
    sendHead(reply, response);
    // Moved, not copied: a listing can be a few hundred kilobytes.
    response.body = std::move(reply.body);
}

} // namespace

void KXServerRouter::add(const char* sMethod, const char* sPattern, Access access, Body body, Handler handler)
{
    m_routes.push_back(Route{sMethod, sPattern, splitPattern(sPattern), access, body, std::move(handler)});
}

void KXServerRouter::markStreamed(const char* sMethod, const char* sPattern)
{
    for (Route& route : m_routes) {
        if (route.method == sMethod && route.text == sPattern)
            route.streams = true;
    }
}

bool KXServerRouter::mayStream(std::string_view sMethod, std::string_view sTarget) const
{
    bool bAny = false;
    for (const Route& route : m_routes)
        bAny = bAny || (route.streams && route.method == sMethod);
    if (!bAny)
        return false;
    std::vector<std::string> segments;
    std::string sQuery;
    std::vector<std::string> ids;
    if (!splitPath(std::string(sTarget), segments, sQuery))
        return false;
    for (const Route& route : m_routes) {
        if (route.streams && route.method == sMethod && matches(route, segments, ids))
            return true;
    }
    return false;
}

bool KXServerRouter::splitPath(const std::string& sTarget, std::vector<std::string>& segments, std::string& sQuery)
{
    const size_t nQuery = sTarget.find('?');
    const std::string sPath = sTarget.substr(0, nQuery);
    sQuery = (nQuery == std::string::npos) ? std::string() : sTarget.substr(nQuery + 1);
    segments.clear();
    size_t nPos = (!sPath.empty() && sPath[0] == '/') ? 1 : 0;
    while (nPos <= sPath.size()) {
        size_t nEnd = sPath.find('/', nPos);
        if (nEnd == std::string::npos)
            nEnd = sPath.size();
        std::string sSegment;
        if (!KXServerText::percentDecode(sPath.substr(nPos, nEnd - nPos), sSegment, false)
            || !KXServerText::isValidUtf8(sSegment))
            return false;
        segments.push_back(std::move(sSegment));
        nPos = nEnd + 1;
    }
    return true;
}

bool KXServerRouter::matches(const Route& route, const std::vector<std::string>& segments,
                             std::vector<std::string>& ids)
{
    if (route.pattern.size() != segments.size())
        return false;
    ids.clear();
    for (size_t i = 0; i < segments.size(); ++i) {
        if (route.pattern[i] == "*")
            ids.push_back(segments[i]);
        else if (route.pattern[i] != segments[i])
            return false;
    }
    return true;
}

void KXServerRouter::dispatch(const httplib::Request& http, httplib::Response& response) const
{
    dispatch(http, response, nullptr);
}

std::string KXServerRouter::dispatch(const httplib::Request& http, httplib::Response& response,
                                     KXHttpTransport::Stream* pStream) const
{
    KXServerReply reply;
    if (pStream) {
        reply.stream = [&reply, pStream](const std::string& sPart) {
            httplib::Response head;
            reply.status = 200;
            reply.streamed = true;
            sendHead(reply, head);
            return pStream->send(head, sPart);
        };
    }
    std::vector<std::string> segments;
    std::string sQuery;
    if (!splitPath(http.target, segments, sQuery)) {
        reply.fail(KXNoteError::BadRequest, 400);
        send(reply, response);
        return "-";
    }
    KXServerRequest request{http, {}, {}, {}};
    bool bPathKnown = false;
    for (const Route& route : m_routes) {
        if (!matches(route, segments, request.ids))
            continue;
        bPathKnown = true;
        if (route.method != http.method)
            continue;
        run(route, request, sQuery, reply);
        send(reply, response);
        return route.text;
    }
    reply.status = bPathKnown ? 405 : 404;
    reply.body = KXServerReply::failedEnvelope(KXNoteError::NotFound,
                                               bPathKnown ? "method not allowed here" : "unknown endpoint");
    send(reply, response);
    return "-";
}

void KXServerRouter::refuseToken(int nAuth, KXServerReply& reply)
{
    if (nAuth == KXNoteError::Internal) {
        reply.fail(KXNoteError::Internal);
        return;
    }
    reply.status = 401;
    reply.body = KXServerReply::failedEnvelope(401, "missing, expired or refused token");
}

void KXServerRouter::run(const Route& route, KXServerRequest& request, const std::string& sQuery,
                         KXServerReply& reply) const
{
    const bool bFormOk = KXServerText::parseForm(sQuery, request.params)
                         && (route.body != FormBody || KXServerText::parseForm(request.http.body, request.params));
    if (!bFormOk) {
        reply.fail(KXNoteError::BadRequest, 400);
        return;
    }
    if (route.access == Token) {
        const std::string sToken = KXServerText::trimmed(request.http.get_header_value("token"));
        const int nAuth = sToken.empty() || !m_authenticator ? int(KXNoteError::NotFound)
                                                             : m_authenticator(sToken, request.user);
        if (nAuth != KXNoteError::Ok) {
            refuseToken(nAuth, reply);
            return;
        }
        if (request.hasParam("token") && !KXServerCrypto::constantTimeEqual(request.param("token"), sToken)) {
            reply.fail(KXNoteError::BadTokenInBody);
            return;
        }
    }
    try {
        route.handler(request, reply);
    } catch (const std::exception&) {
        reply.fail(KXNoteError::Internal);
    }
}
