#ifndef KXHTTPTRANSPORT_H
#define KXHTTPTRANSPORT_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

// The service's HTTP(S) listener: event-driven sockets (Boost.Asio/Beast) on a pool of
// threads that also run the handlers of short answers; handlers that may stream run on
// a pool of workers. A connection holds a thread only while its handler runs, never
// while it idles or sends its request slowly; every phase of a connection has a
// deadline, and headers and bodies have size limits. Requests reach
// the handler as httplib::Request and leave as httplib::Response, so the endpoints do
// not depend on the listener.
class KXHttpTransport
{
public:
    struct Limits {
        int maxConnections = 1024;
        // Per client address; when full, the oldest idle connection gives way.
        int maxConnectionsPerAddress = 256;
        int idleTimeoutMs = 5000;     // from accept or the last answer to the next request's first byte
        int headerTimeoutMs = 10000;  // the whole request line and headers
        int bodyTimeoutMs = 30000;    // the whole body
        int writeTimeoutMs = 10000;   // one answer, or one part of a streamed one
        size_t maxHeaderBytes = 16 * 1024;
        int maxHeaderCount = 100;
        size_t maxBodyBytes = 1024 * 1024;
        // Bytes of bodies all connections together may hold while they arrive or wait for
        // their handler; a body that would pass it is refused with 503 before it is read.
        size_t maxBodyBytesInFlight = 256 * 1024 * 1024;
        int retryAfterSeconds = 2;    // what a 503 of the listener tells the client
        int maxRequestsPerConnection = 100;
    };

    // A request whose headers are in, before any byte of its body is read.
    struct Head {
        std::string_view method;
        std::string_view target;
        std::string_view token;    // the "token" header, trimmed
        bool hasBody = false;      // a Content-Length above 0, or a chunked body
    };
    // What the service says of it: refuse it now (status, body and headers; the body is
    // not read and the connection closes), or read a body of at most bodyLimit (at most
    // Limits::maxBodyBytes). hold stays alive until the request is answered (a place the
    // request takes, such as an account's upload slot).
    struct HeadVerdict {
        int status = 0;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        size_t bodyLimit = 0;
        std::shared_ptr<void> hold;
    };
    using HeadCheck = std::function<HeadVerdict(const Head&)>;

    // Lets a handler send a long 200 answer in parts: the first call sends head's
    // status and headers (chunked), every call one part. False when the client is gone
    // or too slow; the handler may stop then.
    class Stream
    {
    public:
        virtual bool send(const httplib::Response& head, const std::string& sPart) = 0;

    protected:
        ~Stream() = default;
    };

    // Fills the response; returns the route pattern for the log line. The stream is null
    // for requests that MayStream did not name: their answer leaves whole.
    using Handler = std::function<std::string(const httplib::Request&, httplib::Response&, Stream*)>;
    // True for the requests whose answer may leave in parts.
    using MayStream = std::function<bool(std::string_view sMethod, std::string_view sTarget)>;
    // An envelope body for a request refused before any handler (400, 408, 413, 431).
    using ErrorBody = std::function<std::string(int nHttpStatus)>;
    using Logger = std::function<void(const std::string& sMethod, const std::string& sRoute, int nStatus)>;
    // As ErrorBody, knowing the request's method and target when its headers arrived (a
    // 413 names the limit of its route).
    using TargetErrorBody =
        std::function<std::string(int nHttpStatus, const std::string& sMethod, const std::string& sTarget)>;

    // The open connections at one moment: waiting for a request's first byte, or inside
    // a request (its bytes arrived, its answer not yet sent).
    struct Connections {
        int open = 0;
        int waiting = 0;
        int inRequest = 0;
        size_t bodyBytes = 0;   // held for bodies now (see Limits::maxBodyBytesInFlight)
    };

    KXHttpTransport(const Limits& limits, int nWorkers, Handler handler, ErrorBody errorBody);
    ~KXHttpTransport();
    KXHttpTransport(const KXHttpTransport&) = delete;
    KXHttpTransport& operator=(const KXHttpTransport&) = delete;

    void setLogger(Logger logger);
    void setMayStream(MayStream mayStream);
    void setTargetErrorBody(TargetErrorBody errorBody);
    // Without one, every body may have Limits::maxBodyBytes.
    void setHeadCheck(HeadCheck check);
    bool enableTls(const std::string& sCertFile, const std::string& sKeyFile, std::string& sError);
    // The bound port (nPort 0 picks a free one), or -1.
    int bind(const std::string& sAddress, int nPort, std::string& sError);
    // Serves until stop(); false when not bound.
    bool run();
    // From any thread.
    void stop();
    const Limits& limits() const;
    // From any thread.
    Connections connections() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
