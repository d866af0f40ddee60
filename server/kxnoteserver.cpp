/*
 * Builds the service from its stores, endpoints, router and HTTP transport, and passes requests
 * between them. open() makes the parts in order of dependence and wires them with callbacks: a
 * request goes from the transport to the router and on to the endpoint that registered its route.
 * Body limits, page rights and upload slots are set on the router, which the transport asks
 * through checkHead(). bind() and run() return false until open() has made the transport;
 * cacheHits() and connections() fall back to empty values.
 */
#include "server/kxnoteserver.h"

#include "server/kxhttptransport.h"
#include "server/kxnoteapi.h"
#include "server/kxnoteattachmentendpoint.h"
#include "server/kxnoteattachmentstore.h"
#include "server/kxnoteerror.h"
#include "server/kxnotepageeditor.h"
#include "server/kxnotepagestore.h"
#include "server/kxnotetokenendpoint.h"
#include "server/kxnoteuserstore.h"
#include "server/kxserverrouter.h"
#include "server/kxuploadslots.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* statusMessage(int nStatus)
{
    switch (nStatus) {
    case 400: return "malformed request";
    case 408: return "request took too long";
    case 413: return "request body too large";
    case 431: return "request headers too large or too many";
    case 503: return KXNoteError::message(KXNoteError::Busy);
    default: return "request failed";
    }
}

// 400, 413 and 431 become BadRequest, 500 Internal and 503 Busy; another status, such as 408, is
// passed on as the envelope's code. setupHttp() hands this function to the transport as its maker
// of error bodies.
std::string errorBody(int nStatus)
{
    const int nCode = nStatus == 413 || nStatus == 431 || nStatus == 400 ? int(KXNoteError::BadRequest)
                      : nStatus == 500                                   ? int(KXNoteError::Internal)
                      : nStatus == 503                                   ? int(KXNoteError::Busy)
                                                                         : nStatus;
    return KXServerReply::failedEnvelope(nCode, statusMessage(nStatus));
}

// Holds for exactly two segments: page-api/p1 is a page save, page-api/p1/attachments is not. The
// method is not looked at, and a target that splitPath() rejects counts as no page save.
bool isPageSave(const std::string& sTarget)
{
    std::vector<std::string> segments;
    std::string sQuery;
    return KXServerRouter::splitPath(sTarget, segments, sQuery) && segments.size() == 2 && segments[0] == "page-api";
}

} // namespace

std::string KXNoteServer::bodyLimitMessage(const std::string& sMethod, const std::string& sTarget) const
{
    if (KXNoteAttachmentEndpoint::isUpload(sTarget))
        return m_attachments->tooLargeMessage();
    const size_t nLimit = m_router->bodyLimit(sMethod, sTarget);
    // A bodyLimit() of 0 is read as "no limit of its own", so the message then names the general 1
    // MiB.
    const std::string sLimit = KXServerText::byteSize(nLimit > 0 ? nLimit : MaxBodyBytes);
    if (isPageSave(sTarget))
        return "the page is larger than the limit of " + sLimit + "; it was not saved (images belong in attachments)";
    return "the request body is larger than the limit of " + sLimit;
}

KXNoteServer::KXNoteServer(KXNoteServerConfig config) : m_config(std::move(config)) {}

// Defined here, where the held types' headers are included: unique_ptr needs the complete type to
// delete its object, and the class header has forward declarations for them.
KXNoteServer::~KXNoteServer() = default;

bool KXNoteServer::open(std::string& sError)
{
    if (m_config.appCode.empty() || m_config.signKey.empty()) {
        sError = "no application code or signing value configured";
        return false;
    }
    if (!m_database.open(m_config.database.empty() ? m_config.dataDir : m_config.database, sError))
        return false;
    // The order matters: the editor and the attachment and token endpoints are constructed from
    // *m_pages, *m_attachments and *m_users, so those pointers must be set first.
    m_users = std::make_unique<KXNoteUserStore>(m_database);
    m_pages = std::make_unique<KXNotePageStore>(m_database, m_config.attachmentMaxBytes, m_config.versionRules);
    m_api = std::make_unique<KXNoteApi>(m_database, m_config.cacheBytes, m_config.maxFolderDepth, m_config.versionRules);
    m_editor = std::make_unique<KXNotePageEditor>(*m_pages);
    m_attachments = std::make_unique<KXNoteAttachmentStore>(m_database, m_config.attachmentMaxBytes);
    m_attachmentEndpoint = std::make_unique<KXNoteAttachmentEndpoint>(*m_attachments);
    m_token = std::make_unique<KXNoteTokenEndpoint>(*m_users, m_config.appCode, m_config.signKey,
                                                    m_config.tokenTtlSeconds * 1000);
    m_router = std::make_unique<KXServerRouter>();
    m_router->setAuthenticator([this](const std::string& sToken, KXNoteUser& user) {
        return m_users->authenticate(sToken, user);
    });
    m_token->registerRoutes(*m_router);
    m_api->registerRoutes(*m_router);
    m_editor->registerRoutes(*m_router);
    m_attachmentEndpoint->registerRoutes(*m_router);
    // Both steps read m_attachments->maxBytes(), and the first one sets up the router, so they
    // wait until these exist.
    setupBodyChecks();
    setupHttp();
    if (m_config.useTls() && !m_http->enableTls(m_config.certFile, m_config.keyFile, sError))
        return false;
    return true;
}

void KXNoteServer::setupBodyChecks()
{
    const char* const sUpload = "page-api/*/attachments";
    m_router->setBodyLimit("POST", sUpload, size_t(m_attachments->maxBytes()));
    // Nobody sends a page or an image to a page they cannot write, and an account has
    // only so many images under way.
    const auto editRight = [this](const KXNoteUser& user, const std::vector<std::string>& ids) {
        // ids holds what the route's * stood for: for page-api/p1/attachments, ids.at(0) is p1.
        return m_pages->editRight(user, ids.at(0));
    };
    m_router->setGate("POST", sUpload, editRight);
    m_router->setGate("PUT", "page-api/*", editRight);
    m_uploadSlots = std::make_unique<KXUploadSlots>(m_config.uploadsPerAccount);
    // Slots are taken by user id, so two clients signed in to one account draw on the same
    // uploadsPerAccount.
    m_router->setAdmission("POST", sUpload, [this](const KXNoteUser& user) { return m_uploadSlots->take(user.id); });
}

void KXNoteServer::setupHttp()
{
    KXHttpTransport::Limits limits = m_config.limits;
    // Image uploads may be larger than everything else: each request gets its route's
    // limit, and a refusal names it.
    limits.maxBodyBytes = std::max(size_t{MaxBodyBytes}, size_t(m_attachments->maxBytes()));
    limits.retryAfterSeconds = KXServerReply::RetryAfterSeconds;
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response,
                                 KXHttpTransport::Stream* pStream) {
        return m_router->dispatch(request, response, pStream);
    };
    m_http = std::make_unique<KXHttpTransport>(limits, m_config.threads, dispatch, errorBody);
    m_http->setMayStream([this](std::string_view sMethod, std::string_view sTarget) {
        return m_router->mayStream(sMethod, sTarget);
    });
    m_http->setTargetErrorBody([this](int nStatus, const std::string& sMethod, const std::string& sTarget) {
        return nStatus == 413
                   ? KXServerReply::failedEnvelope(KXNoteError::BadRequest, bodyLimitMessage(sMethod, sTarget).c_str())
                   : errorBody(nStatus);
    });
    m_http->setHeadCheck([this](const KXHttpTransport::Head& head) { return m_router->checkHead(head); });
    if (m_config.verbose) {
        // The route pattern only: ids, queries and headers stay out of the log.
        m_http->setLogger([](const std::string& sMethod, const std::string& sRoute, int nStatus) {
            // The method is logged from this fixed list, so a client's own text does not get into
            // the log as a method: GET stays GET, BREW is shown as OTHER.
            static const char* const known[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD"};
            const char* sShown = "OTHER";
            for (const char* sKnown : known)
                sShown = sMethod == sKnown ? sKnown : sShown;
            std::fprintf(stderr, "kxnote-server: %s %s %d\n", sShown, sRoute.c_str(), nStatus);
        });
    }
}

bool KXNoteServer::bind(std::string& sError)
{
    if (!m_http) {
        sError = "the service is not open";
        return false;
    }
    // The result is kept because it may differ from the configured port: with port 0 a free one is
    // picked, and port() and baseUrl() need the real number. Zero or less counts as failure.
    m_port = m_http->bind(m_config.listen, m_config.port, sError);
    return m_port > 0;
}

bool KXNoteServer::run()
{
    return m_http && m_http->run();
}

void KXNoteServer::stop()
{
    if (m_http)
        m_http->stop();
}

void KXNoteServer::handle(const httplib::Request& request, httplib::Response& response) const
{
    if (m_router)
        m_router->dispatch(request, response);
}

uint64_t KXNoteServer::cacheHits() const
{
    return m_api ? m_api->cache().hits() : 0;
}

KXHttpTransport::Connections KXNoteServer::connections() const
{
    return m_http ? m_http->connections() : KXHttpTransport::Connections();
}

std::string KXNoteServer::baseUrl() const
{
    // A colon in the listen address marks IPv6, which a URL wants in brackets: ::1 becomes [::1],
    // so its colons are not mixed up with the one before the port. The port is real after bind();
    // until then m_port is -1.
    const bool bIpv6 = m_config.listen.find(':') != std::string::npos;
    const std::string sHost = bIpv6 ? "[" + m_config.listen + "]" : m_config.listen;
    return std::string(m_config.useTls() ? "https" : "http") + "://" + sHost + ":" + std::to_string(m_port) + "/";
}
