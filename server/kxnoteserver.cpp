#include "kxnoteserver.h"

#include "kxnoteapi.h"
#include "kxnoteerror.h"
#include "kxnotepageeditor.h"
#include "kxnotepagestore.h"
#include "kxnotetokenendpoint.h"
#include "kxnoteuserstore.h"
#include "kxserverrouter.h"

#include <httplib.h>

#include <cstdio>

namespace {

// Any path, including ones whose decoded form holds line breaks.
const char* const anyPath = "[\\s\\S]*";

const char* statusMessage(int nStatus)
{
    switch (nStatus) {
    case 400: return "malformed request";
    case 413: return "request body too large";
    case 414: return "request address too long";
    default: return "request failed";
    }
}

} // namespace

KXNoteServer::KXNoteServer(KXNoteServerConfig config) : m_config(std::move(config)) {}

KXNoteServer::~KXNoteServer() = default;

bool KXNoteServer::open(std::string& sError)
{
    if (m_config.appCode.empty() || m_config.signKey.empty()) {
        sError = "no application code or signing value configured";
        return false;
    }
    if (!m_database.open(m_config.database.empty() ? m_config.dataDir : m_config.database, sError))
        return false;
    m_users = std::make_unique<KXNoteUserStore>(m_database);
    m_pages = std::make_unique<KXNotePageStore>(m_database);
    m_api = std::make_unique<KXNoteApi>(m_database);
    m_editor = std::make_unique<KXNotePageEditor>(*m_pages);
    m_token = std::make_unique<KXNoteTokenEndpoint>(*m_users, m_config.appCode, m_config.signKey,
                                                    m_config.tokenTtlSeconds * 1000);
    m_router = std::make_unique<KXServerRouter>();
    m_router->setAuthenticator([this](const std::string& sToken, KXNoteUser& user) {
        return m_users->authenticate(sToken, user);
    });
    m_token->registerRoutes(*m_router);
    m_api->registerRoutes(*m_router);
    m_editor->registerRoutes(*m_router);
    if (m_config.useTls()) {
        auto tls = std::make_unique<httplib::SSLServer>(m_config.certFile.c_str(), m_config.keyFile.c_str());
        if (!tls->is_valid()) {
            sError = "cannot load the certificate " + m_config.certFile + " or its key";
            return false;
        }
        m_http = std::move(tls);
    } else {
        m_http = std::make_unique<httplib::Server>();
    }
    setupHttp();
    return true;
}

void KXNoteServer::setupHttp()
{
    const int nThreads = m_config.threads;
    m_http->new_task_queue = [nThreads] { return new httplib::ThreadPool(static_cast<size_t>(nThreads)); };
    // Idle keep-alive sockets (a browser keeps one) must not hold up a stop for long.
    m_http->set_keep_alive_timeout(1);
    m_http->set_keep_alive_max_count(100);
    // Headers and body leave in separate writes; without this each answer waits for a delayed ACK.
    m_http->set_tcp_nodelay(true);
    m_http->set_read_timeout(10);
    m_http->set_write_timeout(10);
    m_http->set_payload_max_length(MaxBodyBytes);
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        m_router->dispatch(request, response);
    };
    m_http->Get(anyPath, dispatch);
    m_http->Post(anyPath, dispatch);
    m_http->Put(anyPath, dispatch);
    m_http->Delete(anyPath, dispatch);
    m_http->Patch(anyPath, dispatch);
    m_http->Options(anyPath, dispatch);
    m_http->set_error_handler(httplib::Server::HandlerWithResponse(
                                  [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(KXServerReply::failedEnvelope(
                                 response.status == 413 ? KXNoteError::BadRequest : response.status,
                                 statusMessage(response.status)),
                             "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(KXServerReply::failedEnvelope(KXNoteError::Internal, KXNoteError::message(KXNoteError::Internal)),
                             "application/json; charset=utf-8");
    });
    if (m_config.verbose) {
        m_http->set_logger([](const httplib::Request& request, const httplib::Response& response) {
            // The path only: queries and headers stay out of the log.
            const std::string sPath = request.target.substr(0, request.target.find('?'));
            std::fprintf(stderr, "kxnote-server: %s %s %d\n", request.method.c_str(), sPath.c_str(), response.status);
        });
    }
}

bool KXNoteServer::bind(std::string& sError)
{
    if (!m_http) {
        sError = "the service is not open";
        return false;
    }
    if (m_config.port == 0) {
        m_port = m_http->bind_to_any_port(m_config.listen.c_str());
    } else if (m_http->bind_to_port(m_config.listen.c_str(), m_config.port)) {
        m_port = m_config.port;
    } else {
        m_port = -1;
    }
    if (m_port <= 0) {
        sError = "cannot listen on " + m_config.listen + " port " + std::to_string(m_config.port);
        return false;
    }
    return true;
}

bool KXNoteServer::run()
{
    return m_http && m_http->listen_after_bind();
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

std::string KXNoteServer::baseUrl() const
{
    const bool bIpv6 = m_config.listen.find(':') != std::string::npos;
    const std::string sHost = bIpv6 ? "[" + m_config.listen + "]" : m_config.listen;
    return std::string(m_config.useTls() ? "https" : "http") + "://" + sHost + ":" + std::to_string(m_port) + "/";
}
