#ifndef KXNOTESERVER_H
#define KXNOTESERVER_H

#include "server/kxnoteservicedb.h"
#include "server/kxnoteserverconfig.h"

#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
}
class KXHttpTransport;
class KXNoteApi;
class KXNoteAttachmentEndpoint;
class KXNoteAttachmentStore;
class KXNotePageEditor;
class KXNotePageStore;
class KXNoteTokenEndpoint;
class KXNoteUserStore;
class KXServerRouter;
class KXUploadSlots;

// The local note service: the database, the endpoints and the HTTP(S) listener.
// open() → bind() → run() (blocks until stop() from any thread).
class KXNoteServer
{
public:
    static const size_t MaxBodyBytes = 1024 * 1024;

    explicit KXNoteServer(KXNoteServerConfig config);
    ~KXNoteServer();
    KXNoteServer(const KXNoteServer&) = delete;
    KXNoteServer& operator=(const KXNoteServer&) = delete;

    // Opens the data directory and builds the endpoints; needs appCode and signKey set.
    bool open(std::string& sError);
    bool bind(std::string& sError);
    bool run();
    void stop();
    // Runs one request through the endpoints as the listener does, without a socket
    // (in-process checks and fuzzing); needs a successful open().
    void handle(const httplib::Request& request, httplib::Response& response) const;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/" (https with a certificate).
    std::string baseUrl() const;
    KXNoteServiceDb& database() { return m_database; }
    // Listings answered from the answer cache so far (0 before open()).
    uint64_t cacheHits() const;
    // The listener's open connections now (none before bind()); from any thread.
    KXHttpTransport::Connections connections() const;
    const KXNoteServerConfig& config() const { return m_config; }

private:
    void setupHttp();
    // What is checked of a request before its body is read: body limits, the right to
    // write a page, an account's upload slots.
    void setupBodyChecks();
    // The refusal's message naming the body limit of a request's route (the page, an
    // image, anything else).
    std::string bodyLimitMessage(const std::string& sMethod, const std::string& sTarget) const;

    KXNoteServerConfig m_config;
    KXNoteServiceDb m_database;
    std::unique_ptr<KXNoteUserStore> m_users;
    std::unique_ptr<KXNotePageStore> m_pages;
    std::unique_ptr<KXNoteApi> m_api;
    std::unique_ptr<KXNotePageEditor> m_editor;
    std::unique_ptr<KXNoteAttachmentStore> m_attachments;
    std::unique_ptr<KXNoteAttachmentEndpoint> m_attachmentEndpoint;
    std::unique_ptr<KXNoteTokenEndpoint> m_token;
    std::unique_ptr<KXServerRouter> m_router;
    std::unique_ptr<KXUploadSlots> m_uploadSlots;
    // Last: its connections hold upload slots until they end.
    std::unique_ptr<KXHttpTransport> m_http;
    int m_port = -1;
};

#endif
