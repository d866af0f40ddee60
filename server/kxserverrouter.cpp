/*
 * Finds the route for a request and takes it through token check, form parsing and handler. Routes
 * are added first and then adjusted through the setters, which look them up by method and pattern
 * text. A request with a body can meet the router twice: checkHead judges its head before the body
 * is read, and dispatch answers the complete request. Both use splitPath and routeOf, so they
 * agree on the route, and their refusals are built alike.
 */
#include "server/kxserverrouter.h"

#include "server/kxnoteerror.h"
#include "server/kxservercrypto.h"

#include <httplib.h>

#include <exception>

namespace {

std::vector<std::string> splitPattern(const std::string& sPattern)
{
    // A leading slash is not dropped here as it is in splitPath: "/a" gives an empty part and "a".
    // A pattern meant for the path /a/b is therefore written a/b.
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
    // The route's own headers go in first, so that the Cache-Control test below can see them.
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
    Route route;
    route.method = sMethod;
    route.text = sPattern;
    route.pattern = splitPattern(sPattern);
    route.access = access;
    route.body = body;
    route.handler = std::move(handler);
    // Only a route that takes a body and isn't Public starts with DefaultBodyBytes. setBodyLimit
    // replaces the value, so it has to come after add.
    route.bodyLimit = body == NoBody || access == Public ? PublicBodyBytes : DefaultBodyBytes;
    m_routes.push_back(std::move(route));
}

// Compares the pattern as it was written, not a path. With no such route the setters silently
// change nothing. The pointer leads into m_routes and holds only until the next add.
KXServerRouter::Route* KXServerRouter::findRoute(const char* sMethod, const char* sPattern)
{
    for (Route& route : m_routes) {
        if (route.method == sMethod && route.text == sPattern)
            return &route;
    }
    return nullptr;
}

void KXServerRouter::setBodyLimit(const char* sMethod, const char* sPattern, size_t nBytes)
{
    if (Route* pRoute = findRoute(sMethod, sPattern))
        pRoute->bodyLimit = nBytes;
}

void KXServerRouter::setGate(const char* sMethod, const char* sPattern, Gate gate)
{
    if (Route* pRoute = findRoute(sMethod, sPattern))
        pRoute->gate = std::move(gate);
}

void KXServerRouter::setAdmission(const char* sMethod, const char* sPattern, Admission admission)
{
    // checkHead asks the admission last, after token and gate, so a refused caller takes no place.
    if (Route* pRoute = findRoute(sMethod, sPattern))
        pRoute->admission = std::move(admission);
}

const KXServerRouter::Route* KXServerRouter::routeOf(const std::string& sMethod, const std::vector<std::string>& segments,
                                                     std::vector<std::string>& ids, bool* pbPathKnown) const
{
    if (pbPathKnown)
        *pbPathKnown = false;
    for (const Route& route : m_routes) {
        if (!matches(route, segments, ids))
            continue;
        // A path that fits under another method is remembered, which lets callers answer 405
        // instead of 404.
        if (pbPathKnown)
            *pbPathKnown = true;
        if (route.method == sMethod)
            return &route;
    }
    return nullptr;
}

size_t KXServerRouter::bodyLimit(const std::string& sMethod, const std::string& sTarget) const
{
    std::vector<std::string> segments, ids;
    std::string sQuery;
    if (!splitPath(sTarget, segments, sQuery))
        return 0;
    const Route* pRoute = routeOf(sMethod, segments, ids);
    // A target that can't be split or has no route may bring no body at all.
    return pRoute ? pRoute->bodyLimit : 0;
}

KXHttpTransport::HeadVerdict KXServerRouter::checkHead(const KXHttpTransport::Head& head) const
{
    KXHttpTransport::HeadVerdict verdict;
    std::vector<std::string> segments, ids;
    std::string sQuery;
    const std::string sMethod(head.method);
    bool bPathKnown = false;
    const bool bSplit = splitPath(std::string(head.target), segments, sQuery);
    const Route* pRoute = bSplit ? routeOf(sMethod, segments, ids, &bPathKnown) : nullptr;
    // Without a body there is nothing to save by refusing early; dispatch gives the answer, errors
    // included.
    if (!head.hasBody) {
        verdict.bodyLimit = pRoute ? pRoute->bodyLimit : PublicBodyBytes;
        return verdict;
    }
    // As dispatch answers them, at once and without the body.
    KXServerReply reply;
    // Moves the reply's contents into the verdict, so it is called once, as the last step, after
    // reply has been filled.
    const auto refused = [&]() {
        verdict.status = reply.status;
        verdict.body = std::move(reply.body);
        verdict.headers = std::move(reply.headers);
        return verdict;
    };
    if (!pRoute) {
        if (!bSplit) {
            reply.fail(KXNoteError::BadRequest, 400);
            return refused();
        }
        reply.status = bPathKnown ? 405 : 404;
        reply.body = KXServerReply::failedEnvelope(KXNoteError::NotFound,
                                                   bPathKnown ? "method not allowed here" : "unknown endpoint");
        return refused();
    }
    verdict.bodyLimit = pRoute->bodyLimit;
    if (pRoute->access != Token)
        return verdict;
    KXNoteUser user;
    const std::string sToken = KXServerText::trimmed(std::string(head.token));
    // An empty token and a router without an authenticator both count as a failed check, which
    // refuseToken turns into 401.
    const int nAuth = sToken.empty() || !m_authenticator ? int(KXNoteError::NotFound) : m_authenticator(sToken, user);
    if (nAuth != KXNoteError::Ok) {
        refuseToken(nAuth, reply);
        return refused();
    }
    const int nRight = pRoute->gate ? pRoute->gate(user, ids) : int(KXNoteError::Ok);
    if (nRight != KXNoteError::Ok) {
        // Keeps HTTP 200 with the error in the envelope, except for Internal and Busy, which fail
        // turns into 503.
        reply.fail(nRight);
        return refused();
    }
    if (pRoute->admission) {
        // What the admission returns travels on in the verdict; an empty result means there is no
        // room, and the client gets 503 with Retry-After.
        verdict.hold = pRoute->admission(user);
        if (!verdict.hold) {
            reply.fail(KXNoteError::Busy);
            return refused();
        }
    }
    return verdict;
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
    // A look at the methods alone spares splitting and decoding the path when no streaming route
    // could fit.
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
    // Without a '?' nQuery is npos and substr takes the whole target. The query is passed on
    // undecoded, for parseForm.
    const std::string sPath = sTarget.substr(0, nQuery);
    sQuery = (nQuery == std::string::npos) ? std::string() : sTarget.substr(nQuery + 1);
    segments.clear();
    size_t nPos = (!sPath.empty() && sPath[0] == '/') ? 1 : 0;
    while (nPos <= sPath.size()) {
        size_t nEnd = sPath.find('/', nPos);
        if (nEnd == std::string::npos)
            nEnd = sPath.size();
        std::string sSegment;
        // Each segment is decoded after the split, so an encoded slash stays inside its segment.
        // On false, segments may be partly filled and must not be used.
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
        // The function refers to the local reply, so it may be called only while this dispatch
        // runs. Each part gets a head built anew from the reply, with status 200, since a part may
        // already have left.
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
    if (const Route* pRoute = routeOf(http.method, segments, request.ids, &bPathKnown)) {
        run(*pRoute, request, sQuery, reply);
        send(reply, response);
        // Returns the pattern, not the path asked for, so the result never contains ids; "-"
        // stands for no route.
        return pRoute->text;
    }
    reply.status = bPathKnown ? 405 : 404;
    reply.body = KXServerReply::failedEnvelope(KXNoteError::NotFound,
                                               bPathKnown ? "method not allowed here" : "unknown endpoint");
    send(reply, response);
    return "-";
}

void KXServerRouter::refuseToken(int nAuth, KXServerReply& reply)
{
    // A storage failure says nothing about the token, so it must not come out as 401.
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
    // Query and form body go into the same params; the body is parsed only for FormBody routes.
    const bool bFormOk = KXServerText::parseForm(sQuery, request.params)
                         && (route.body != FormBody || KXServerText::parseForm(request.http.body, request.params));
    if (!bFormOk) {
        reply.fail(KXNoteError::BadRequest, 400);
        return;
    }
    if (route.access == Token) {
        const std::string sToken = KXServerText::trimmed(request.http.get_header_value("token"));
        // Checked here even if checkHead accepted the token: requests without a body pass
        // checkHead unchecked, and the handler needs request.user filled.
        const int nAuth = sToken.empty() || !m_authenticator ? int(KXNoteError::NotFound)
                                                             : m_authenticator(sToken, request.user);
        if (nAuth != KXNoteError::Ok) {
            refuseToken(nAuth, reply);
            return;
        }
        // A token sent as a field as well must equal the one in the header, compared after the
        // header's has been trimmed.
        if (request.hasParam("token") && !KXServerCrypto::constantTimeEqual(request.param("token"), sToken)) {
            reply.fail(KXNoteError::BadTokenInBody);
            return;
        }
    }
    try {
        route.handler(request, reply);
    } catch (const std::exception&) {
        // An exception of the handler ends here as a 503; fail replaces the status and any body
        // the handler had set.
        reply.fail(KXNoteError::Internal);
    }
}
