#include "server/kxhttptransport.h"

#include <httplib.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

std::chrono::milliseconds millis(int nMs)
{
    return std::chrono::milliseconds(nMs);
}

// Sockets beyond the descriptor limit would fail at accept; the soft limit is raised
// as far as the hard one allows and the connection cap kept below it.
int descriptorBudget()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 65536 : int(std::min<rlim_t>(limit.rlim_cur, 65536));
}

void toHttplib(http::request<http::string_body>&& in, const std::string& sAddress, int nPort,
               httplib::Request& out)
{
    out.method = std::string(in.method_string());
    out.target = std::string(in.target());
    out.version = in.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& field : in)
        out.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(in.body());
    out.remote_addr = sAddress;
    out.remote_port = nPort;
    const size_t nQuery = out.target.find('?');
    out.path = httplib::detail::decode_url(out.target.substr(0, nQuery), false);
    if (nQuery != std::string::npos)
        httplib::detail::parse_query_text(out.target.substr(nQuery + 1), out.params);
}

template <typename Message>
void copyHeaders(const httplib::Response& in, Message& out)
{
    for (const auto& header : in.headers) {
        if (beast::iequals(header.first, "Content-Length") || beast::iequals(header.first, "Transfer-Encoding")
            || beast::iequals(header.first, "Connection"))
            continue;
        out.insert(header.first, header.second);
    }
}

} // namespace

struct KXHttpTransport::Private {
    class Session;
    template <typename S>
    class Connection;

    Private(const Limits& limits_, int nWorkers, Handler handler_, ErrorBody errorBody_)
        : limits(limits_), handler(std::move(handler_)), errorBody(std::move(errorBody_)),
          workers(std::make_unique<net::thread_pool>(size_t(std::max(1, nWorkers))))
    {
        // One single-threaded context per socket thread: a connection lives on one of
        // them, needs no strand, and its completions run without waking another thread.
        for (int i = 0; i < std::max(2, nWorkers); ++i)
            socketThreads.push_back(std::make_unique<net::io_context>(1));
        acceptorStorage.emplace(ioc());
        acceptPauseStorage.emplace(ioc());
    }

    // Registry of open connections: counts per address and the idle ones, oldest first.
    // On a full cap, victim is the idle connection that must give way first.
    bool admit(const std::string& sAddress, std::shared_ptr<Session>& victim);
    void setIdle(Session* pSession, bool bIdle);
    void forget(Session* pSession);
    // A chosen idle connection turned out busy: it counts again (the cap is passed by one
    // for a moment).
    void readmit(Session* pSession);
    void setInRequest(Session* pSession, bool bInRequest);
    // Takes nBytes of the body budget; false when that would pass it.
    bool reserveBody(size_t nBytes);
    void releaseBody(size_t nBytes) { bodyBytes.fetch_sub(nBytes); }

    void accept();
    void onAccept(tcp::socket socket);
    void log(const std::string& sMethod, const std::string& sRoute, int nStatus) const
    {
        if (logger)
            logger(sMethod, sRoute, nStatus);
    }

    Limits limits;
    Handler handler;
    ErrorBody errorBody;
    TargetErrorBody targetErrorBody;
    HeadCheck headCheck;
    std::atomic<size_t> bodyBytes{0};
    Logger logger;
    MayStream mayStream;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::list<Session*> idle;
    std::map<std::string, int> perAddress;
    int open = 0;
    int inRequest = 0;

    std::optional<net::ssl::context> tls;
    // The sockets' threads, which also run the handlers of short answers; the first
    // one accepts.
    std::vector<std::unique_ptr<net::io_context>> socketThreads;
    size_t nextThread = 0;
    net::io_context& ioc() { return *socketThreads.front(); }
    std::optional<tcp::acceptor> acceptorStorage;
    tcp::acceptor& acceptor() { return *acceptorStorage; }
    std::optional<net::steady_timer> acceptPauseStorage;
    // Handlers that may stream: they wait for their parts to leave, which needs the
    // socket threads free.
    std::unique_ptr<net::thread_pool> workers;
    bool bound = false;
};

// What the registry knows of a connection.
class KXHttpTransport::Private::Session : public std::enable_shared_from_this<Session>
{
public:
    Session(Private& owner, net::any_io_executor executor, std::string sAddress, int nPort)
        : p(owner), executor(std::move(executor)), address(std::move(sAddress)), port(nPort)
    {
    }
    virtual ~Session() { p.forget(this); }
    // Ends the connection at once; runs on its executor.
    virtual void close() = 0;
    // Ends it if it is still idle with nothing received, else readmits it; tells done
    // which (true: it ended). On its executor.
    virtual void giveWay(std::function<void(bool)> done) = 0;

    Private& p;
    net::any_io_executor executor;
    const std::string address;
    const int port;
    // Registry fields, under p.mutex.
    bool counted = true;
    bool isIdle = false;
    bool isInRequest = false;
    std::list<Session*>::iterator idlePos;
};

bool KXHttpTransport::Private::admit(const std::string& sAddress, std::shared_ptr<Session>& victim)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        const bool bAllFull = open >= limits.maxConnections;
        const bool bAddressFull = perAddress[sAddress] >= limits.maxConnectionsPerAddress;
        if (bAllFull || bAddressFull) {
            // An idle keep-alive connection costs its client only a reconnect.
            for (auto it = idle.begin(); it != idle.end() && !victim; ++it) {
                if (bAddressFull && (*it)->address != sAddress)
                    continue;
                victim = (*it)->weak_from_this().lock();
                if (!victim)
                    continue;
                idle.erase(it);
                victim->isIdle = false;
                victim->counted = false;
                --open;
                if (--perAddress[victim->address] <= 0)
                    perAddress.erase(victim->address);
                break;
            }
            if (!victim)
                return false;
        }
        ++open;
        ++perAddress[sAddress];
    }
    return true;
}

void KXHttpTransport::Private::setIdle(Session* pSession, bool bIdle)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (bIdle == pSession->isIdle || (bIdle && !pSession->counted))
        return;
    if (bIdle)
        pSession->idlePos = idle.insert(idle.end(), pSession);
    else
        idle.erase(pSession->idlePos);
    pSession->isIdle = bIdle;
}

void KXHttpTransport::Private::readmit(Session* pSession)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (pSession->counted)
        return;
    pSession->counted = true;
    ++open;
    ++perAddress[pSession->address];
}

void KXHttpTransport::Private::setInRequest(Session* pSession, bool bInRequest)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (bInRequest == pSession->isInRequest)
        return;
    pSession->isInRequest = bInRequest;
    inRequest += bInRequest ? 1 : -1;
}

bool KXHttpTransport::Private::reserveBody(size_t nBytes)
{
    size_t nHeld = bodyBytes.load();
    do {
        if (nBytes > limits.maxBodyBytesInFlight || nHeld > limits.maxBodyBytesInFlight - nBytes)
            return false;
    } while (!bodyBytes.compare_exchange_weak(nHeld, nHeld + nBytes));
    return true;
}

void KXHttpTransport::Private::forget(Session* pSession)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (pSession->isIdle)
        idle.erase(pSession->idlePos);
    pSession->isIdle = false;
    if (pSession->isInRequest)
        --inRequest;
    pSession->isInRequest = false;
    if (!pSession->counted)
        return;
    pSession->counted = false;
    --open;
    if (--perAddress[pSession->address] <= 0)
        perAddress.erase(pSession->address);
}

// One client connection over a plain or a TLS stream: wait (idle) → headers → body →
// handler on a worker → answer → wait again.
template <typename S>
class KXHttpTransport::Private::Connection : public Session, public KXHttpTransport::Stream
{
public:
    Connection(Private& owner, tcp::socket&& socket, std::string sAddress, int nPort)
        : Session(owner, socket.get_executor(), std::move(sAddress), nPort), m_stream(makeStream(owner, std::move(socket)))
    {
    }
    ~Connection() override { releaseHeld(); }

    void start()
    {
        if constexpr (std::is_same_v<S, TlsStream>) {
            lowest().expires_after(millis(p.limits.headerTimeoutMs));
            m_stream.async_handshake(net::ssl::stream_base::server, [self = self()](beast::error_code ec) {
                if (!ec)
                    self->waitForRequest();
            });
        } else {
            waitForRequest();
        }
    }

    void close() override
    {
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        lowest().close();
    }

    void giveWay(std::function<void(bool)> done) override
    {
        // Bytes already at the socket are a request on its way: closing now would drop
        // it with a reset.
        beast::error_code ec;
        if (!m_waiting || lowest().socket().available(ec) > 0) {
            p.readmit(this);
            return done(false);
        }
        // The pending read may already hold the first bytes of a request; its end says.
        m_giveWay = std::move(done);
        lowest().cancel();
    }

    bool send(const httplib::Response& head, const std::string& sPart) override;

private:
    static S makeStream(Private& owner, tcp::socket&& socket)
    {
        if constexpr (std::is_same_v<S, TlsStream>)
            return S(std::move(socket), *owner.tls);
        else
            return S(std::move(socket));
    }

    std::shared_ptr<Connection> self() { return std::static_pointer_cast<Connection>(shared_from_this()); }
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

    void waitForRequest()
    {
        p.setInRequest(this, false);
        if (m_served >= p.limits.maxRequestsPerConnection || p.stopping)
            return finishConnection();
        if (m_buffer.size() > 0)
            return readHeader();
        p.setIdle(this, true);
        m_waiting = true;
        lowest().expires_after(millis(p.limits.idleTimeoutMs));
        m_stream.async_read_some(m_buffer.prepare(4096), [self = self()](beast::error_code ec, size_t nRead) {
            self->m_waiting = false;
            self->p.setIdle(self.get(), false);
            if (auto giveWay = std::move(self->m_giveWay)) {
                self->m_giveWay = nullptr;
                if (nRead == 0) {
                    self->close();
                    return giveWay(true);
                }
                self->p.readmit(self.get());
                giveWay(false);
                ec = {};
            }
            if (ec)
                return;
            self->m_buffer.commit(nRead);
            self->readHeader();
        });
    }

    void readHeader()
    {
        p.setInRequest(this, true);
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(p.limits.maxHeaderBytes));
        m_parser->body_limit(p.limits.maxBodyBytes);
        lowest().expires_after(millis(p.limits.headerTimeoutMs));
        http::async_read_header(m_stream, m_buffer, *m_parser, [self = self()](beast::error_code ec, size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(beast::error_code ec)
    {
        if (ec)
            return refuseAfter(ec);
        const auto& header = m_parser->get();
        if (std::distance(header.begin(), header.end()) > p.limits.maxHeaderCount)
            return refuse(431);
        // Before a byte of the body is read (the parser reserves an announced length at
        // once): the service may refuse the request, and the body must fit its limit and
        // the budget of all bodies held.
        const auto length = m_parser->content_length();
        const bool bBody = m_parser->chunked() || (length && *length > 0);
        size_t nLimit = p.limits.maxBodyBytes;
        if (p.headCheck) {
            const auto method = header.method_string();
            const auto target = header.target();
            const auto token = header["token"];
            Head head;
            head.method = std::string_view(method.data(), method.size());
            head.target = std::string_view(target.data(), target.size());
            head.token = std::string_view(token.data(), token.size());
            head.hasBody = bBody;
            HeadVerdict verdict = p.headCheck(head);
            if (verdict.status != 0)
                return refuse(verdict.status, &verdict);
            nLimit = std::min(nLimit, verdict.bodyLimit);
            m_hold = std::move(verdict.hold);
        }
        if (length && *length > nLimit)
            return refuse(413);
        m_parser->body_limit(nLimit);
        if (bBody) {
            const size_t nReserve = length ? size_t(*length) : nLimit;
            if (!p.reserveBody(nReserve))
                return refuse(503);
            m_bodyReserved = nReserve;
        }
        if (m_parser->is_done())
            return dispatch();
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            static const std::string sContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            lowest().expires_after(millis(p.limits.writeTimeoutMs));
            net::async_write(m_stream, net::buffer(sContinue), [self = self()](beast::error_code ec2, size_t) {
                if (!ec2)
                    self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        lowest().expires_after(millis(p.limits.bodyTimeoutMs));
        http::async_read(m_stream, m_buffer, *m_parser, [self = self()](beast::error_code ec, size_t) {
            if (ec)
                return self->refuseAfter(ec);
            self->dispatch();
        });
    }

    // A request that broke a rule: answered when the socket still works, then closed.
    void refuseAfter(beast::error_code ec)
    {
        if (ec == http::error::header_limit)
            return refuse(431);
        if (ec == http::error::body_limit)
            return refuse(413);
        // A deadline closes the socket itself; the end of the stream needs no answer.
        if (ec.category() == http::make_error_code(http::error::bad_target).category()
            && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return refuse(400);
    }

    // pVerdict: the service's own refusal (its body and headers), else the listener's.
    void refuse(int nStatus, HeadVerdict* pVerdict = nullptr)
    {
        releaseHeld();
        const std::string sMethod = m_parser ? std::string(m_parser->get().method_string()) : std::string("-");
        p.log(sMethod.empty() ? "-" : sMethod, "-", nStatus);
        auto answer = std::make_shared<http::response<http::string_body>>();
        answer->result(unsigned(nStatus));
        answer->set(http::field::content_type, "application/json; charset=utf-8");
        answer->set(http::field::cache_control, "no-store");
        if (nStatus == 503 && !pVerdict)
            answer->set(http::field::retry_after, std::to_string(p.limits.retryAfterSeconds));
        // The request line is read before the headers that may break a limit.
        const bool bTarget = p.targetErrorBody && m_parser && !m_parser->get().target().empty();
        if (pVerdict) {
            for (const auto& field : pVerdict->headers)
                answer->set(field.first, field.second);
            answer->body() = std::move(pVerdict->body);
        } else {
            answer->body() = bTarget ? p.targetErrorBody(nStatus, sMethod, std::string(m_parser->get().target()))
                                     : p.errorBody(nStatus);
        }
        answer->keep_alive(false);
        answer->prepare_payload();
        lowest().expires_after(millis(p.limits.writeTimeoutMs));
        http::async_write(m_stream, *answer, [self = self(), answer](beast::error_code ec, size_t) {
            self->finishConnection();
            if (ec || std::is_same_v<S, TlsStream>)
                return;
            self->m_drainUntil = std::chrono::steady_clock::now() + millis(DrainMs);
            self->drain();
        });
    }

    // A client still sending what was refused would see its answer lost to a reset if the
    // socket closed now; what it sends is read and dropped for a short, bounded while.
    void drain()
    {
        if (m_drained >= DrainBytes || std::chrono::steady_clock::now() >= m_drainUntil)
            return;
        lowest().expires_at(m_drainUntil);
        m_stream.async_read_some(net::buffer(m_drainBuffer), [self = self()](beast::error_code ec, size_t nRead) {
            self->m_drained += nRead;
            if (!ec)
                self->drain();
        });
    }

    void dispatch()
    {
        lowest().expires_never();
        // Nothing of the last answer reaches this one: a streamed answer leaves its head
        // and writer behind, and a short answer after it would otherwise go out as one
        // more part of it, without a status line.
        m_streamed.reset();
        ++m_served;
        m_keepAlive = m_parser->keep_alive() && m_served < p.limits.maxRequestsPerConnection && !p.stopping;
        http::request<http::string_body> request = m_parser->release();
        m_parser.reset();
        const auto method = request.method_string();
        const auto target = request.target();
        if (p.mayStream && p.mayStream(std::string_view(method.data(), method.size()),
                                       std::string_view(target.data(), target.size()))) {
            auto moved = std::make_shared<http::request<http::string_body>>(std::move(request));
            net::post(*p.workers, [self = self(), moved] { self->handle(std::move(*moved), true); });
            return;
        }
        // Here on the connection's strand: a hop to a worker and back would cost two
        // thread wake-ups per request, and the other connections go on meanwhile on the
        // other socket threads.
        handle(std::move(request), false);
    }

    // On a worker thread (bOnWorker) or on the connection's strand.
    void handle(http::request<http::string_body>&& beastRequest, bool bOnWorker)
    {
        httplib::Request request;
        toHttplib(std::move(beastRequest), address, port, request);
        auto response = std::make_shared<httplib::Response>();
        std::string sRoute = "-";
        try {
            sRoute = p.handler(request, *response, bOnWorker ? this : nullptr);
        } catch (...) {
            response->status = 500;
            response->body = p.errorBody(500);
        }
        p.log(request.method, sRoute, response->status);
        // The body is in request now, gone at the end of this call; what it held goes back.
        const bool bLargeBody = m_bodyReserved >= LargeBodyBytes;
        releaseHeld();
        request.body = std::string();
#ifdef __GLIBC__
        // The allocator keeps freed pages of large bodies otherwise: the service would
        // stay at the size of its busiest moment.
        if (bLargeBody)
            malloc_trim(0);
#else
        (void)bLargeBody;
#endif
        if (m_streamed) {
            finishStream(*response);
            return;
        }
        if (!bOnWorker)
            return writeAnswer(*response);
        if constexpr (std::is_same_v<S, PlainStream>)
            return startAnswerHere(*response);
        net::post(executor, [self = self(), response] { self->writeAnswer(*response); });
    }

    std::shared_ptr<http::response<http::string_body>> makeAnswer(httplib::Response& response) const
    {
        auto answer = std::make_shared<http::response<http::string_body>>();
        answer->result(unsigned(response.status));
        copyHeaders(response, *answer);
        answer->body() = std::move(response.body);
        answer->keep_alive(m_keepAlive);
        answer->prepare_payload();
        return answer;
    }

    void writeAnswer(httplib::Response& response)
    {
        auto answer = makeAnswer(response);
        lowest().expires_after(millis(p.limits.writeTimeoutMs));
        http::async_write(m_stream, *answer, [self = self(), answer](beast::error_code ec, size_t) {
            self->afterAnswer(ec);
        });
    }

    // On the worker that made a plain answer: what the socket takes without waiting
    // leaves from here, while the answer is still in this core's caches and without a
    // hop to the socket's thread first; the rest (a reader slower than the socket's
    // buffer) goes on there, under the write deadline. Nothing else uses the socket
    // while a handler runs.
    void startAnswerHere(httplib::Response& response)
    {
        auto answer = makeAnswer(response);
        auto writer = std::make_shared<http::response_serializer<http::string_body>>(*answer);
        tcp::socket& socket = lowest().socket();
        beast::error_code ec;
        if (!socket.non_blocking())
            socket.non_blocking(true, ec);
        while (!ec && !writer->is_done())
            http::write_some(socket, *writer, ec);
        if (ec == net::error::would_block || ec == net::error::try_again)
            ec = {};
        net::post(executor, [self = self(), answer, writer, ec] {
            if (ec || writer->is_done())
                return self->afterAnswer(ec);
            self->lowest().expires_after(millis(self->p.limits.writeTimeoutMs));
            http::async_write(self->m_stream, *writer, [self, answer, writer](beast::error_code ec2, size_t) {
                self->afterAnswer(ec2);
            });
        });
    }

    void afterAnswer(beast::error_code ec)
    {
        if (ec)
            return;
        if (!m_keepAlive)
            return finishConnection();
        waitForRequest();
    }

    // On a worker thread: the rest of a streamed answer and its end, or a cut when the
    // handler failed after its first part left.
    void finishStream(const httplib::Response& response)
    {
        if (response.status != 200 || !send(response, response.body)) {
            net::post(executor, [self = self()] { self->close(); });
            return;
        }
        net::post(executor, [self = self()] {
            self->lowest().expires_after(millis(self->p.limits.writeTimeoutMs));
            net::async_write(self->m_stream, http::make_chunk_last(), [self](beast::error_code ec, size_t) {
                self->afterAnswer(ec);
            });
        });
    }

    void finishConnection()
    {
        if constexpr (std::is_same_v<S, TlsStream>) {
            lowest().expires_after(millis(1000));
            m_stream.async_shutdown([self = self()](beast::error_code) { self->lowest().close(); });
        } else {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    // What the request under way holds until it is handled: its part of the body budget
    // and the service's hold (see HeadVerdict).
    void releaseHeld()
    {
        if (m_bodyReserved > 0)
            p.releaseBody(std::exchange(m_bodyReserved, 0));
        m_hold.reset();
    }

    void startStream(const httplib::Response& head, const std::shared_ptr<std::promise<bool>>& done,
                     const std::shared_ptr<std::string>& part);
    void writePart(const std::shared_ptr<std::promise<bool>>& done, const std::shared_ptr<std::string>& part);

    static const int DrainMs = 2000;
    static const size_t LargeBodyBytes = 1024 * 1024;
    static const size_t DrainBytes = 4 * 1024 * 1024;

    S m_stream;
    beast::flat_buffer m_buffer;
    std::array<char, 4096> m_drainBuffer{};
    std::chrono::steady_clock::time_point m_drainUntil;
    size_t m_drained = 0;
    std::optional<http::request_parser<http::string_body>> m_parser;
    int m_served = 0;
    bool m_keepAlive = false;
    bool m_waiting = false;  // waiting for a request's first byte (on the executor)
    std::function<void(bool)> m_giveWay;  // a newcomer waits for this idle connection to go
    size_t m_bodyReserved = 0;
    std::shared_ptr<void> m_hold;
    // The answer under way when it leaves in parts (made by its first part, on the
    // worker that runs the handler; its head is written on the executor); null while an
    // answer leaves whole. Every request starts without one (dispatch).
    struct StreamedAnswer {
        bool failed = false;
        http::response<http::empty_body> head;
        std::optional<http::response_serializer<http::empty_body>> headWriter;
    };
    std::unique_ptr<StreamedAnswer> m_streamed;
};

template <typename S>
bool KXHttpTransport::Private::Connection<S>::send(const httplib::Response& head, const std::string& sPart)
{
    if (m_streamed && m_streamed->failed)
        return false;
    auto done = std::make_shared<std::promise<bool>>();
    auto part = std::make_shared<std::string>(sPart);
    std::future<bool> result = done->get_future();
    if (!m_streamed) {
        m_streamed = std::make_unique<StreamedAnswer>();
        auto headCopy = std::make_shared<httplib::Response>(head);
        net::post(executor, [self = self(), headCopy, done, part] { self->startStream(*headCopy, done, part); });
    } else {
        net::post(executor, [self = self(), done, part] { self->writePart(done, part); });
    }
    // The write has its own deadline; the margin covers a listener that stopped.
    if (result.wait_for(millis(p.limits.writeTimeoutMs + 2000)) != std::future_status::ready || !result.get())
        m_streamed->failed = true;
    return !m_streamed->failed;
}

template <typename S>
void KXHttpTransport::Private::Connection<S>::startStream(const httplib::Response& head,
                                                          const std::shared_ptr<std::promise<bool>>& done,
                                                          const std::shared_ptr<std::string>& part)
{
    StreamedAnswer& answer = *m_streamed;
    answer.head.result(unsigned(head.status));
    copyHeaders(head, answer.head);
    answer.head.keep_alive(m_keepAlive);
    answer.head.chunked(true);
    answer.headWriter.emplace(answer.head);
    lowest().expires_after(millis(p.limits.writeTimeoutMs));
    http::async_write_header(m_stream, *answer.headWriter, [self = self(), done, part](beast::error_code ec, size_t) {
        if (ec) {
            done->set_value(false);
            return;
        }
        self->writePart(done, part);
    });
}

template <typename S>
void KXHttpTransport::Private::Connection<S>::writePart(const std::shared_ptr<std::promise<bool>>& done,
                                                        const std::shared_ptr<std::string>& part)
{
    if (part->empty()) {
        done->set_value(true);
        return;
    }
    lowest().expires_after(millis(p.limits.writeTimeoutMs));
    net::async_write(m_stream, http::make_chunk(net::buffer(*part)), [done, part](beast::error_code ec, size_t) {
        done->set_value(!ec);
    });
}

void KXHttpTransport::Private::accept()
{
    net::io_context& target = *socketThreads[nextThread++ % socketThreads.size()];
    acceptor().async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor().is_open())
            return;
        if (ec) {
            // Out of descriptors or a transient failure: try again shortly.
            acceptPauseStorage->expires_after(millis(50));
            acceptPauseStorage->async_wait([this](beast::error_code) { accept(); });
            return;
        }
        onAccept(std::move(socket));
        accept();
    });
}

void KXHttpTransport::Private::onAccept(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
        return;
    const std::string sAddress = peer.address().to_string();
    std::shared_ptr<Session> victim;
    if (!admit(sAddress, victim))
        return;  // the socket closes as it goes out of scope
    socket.set_option(tcp::no_delay(true), ec);
    std::function<void()> start;
    if (tls) {
        auto connection = std::make_shared<Connection<TlsStream>>(*this, std::move(socket), sAddress, peer.port());
        start = [connection] { net::dispatch(connection->executor, [connection] { connection->start(); }); };
    } else {
        auto connection = std::make_shared<Connection<PlainStream>>(*this, std::move(socket), sAddress, peer.port());
        start = [connection] { net::dispatch(connection->executor, [connection] { connection->start(); }); };
    }
    if (!victim)
        return start();
    // The newcomer starts only when the victim did give way: one that turned busy keeps
    // its place and the newcomer goes, so the cap holds.
    net::post(victim->executor, [victim, start] {
        victim->giveWay([start](bool bGone) {
            if (bGone)
                start();
        });
    });
}

KXHttpTransport::KXHttpTransport(const Limits& limits, int nWorkers, Handler handler, ErrorBody errorBody)
    : d(std::make_unique<Private>(limits, nWorkers, std::move(handler), std::move(errorBody)))
{
}

KXHttpTransport::~KXHttpTransport()
{
    stop();
    d->workers->join();
}

KXHttpTransport::Connections KXHttpTransport::connections() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Connections counts;
    counts.open = d->open;
    counts.waiting = int(d->idle.size());
    counts.inRequest = d->inRequest;
    counts.bodyBytes = d->bodyBytes.load();
    return counts;
}

void KXHttpTransport::setLogger(Logger logger)
{
    d->logger = std::move(logger);
}

void KXHttpTransport::setMayStream(MayStream mayStream)
{
    d->mayStream = std::move(mayStream);
}

void KXHttpTransport::setTargetErrorBody(TargetErrorBody errorBody)
{
    d->targetErrorBody = std::move(errorBody);
}

void KXHttpTransport::setHeadCheck(HeadCheck check)
{
    d->headCheck = std::move(check);
}

const KXHttpTransport::Limits& KXHttpTransport::limits() const
{
    return d->limits;
}

bool KXHttpTransport::enableTls(const std::string& sCertFile, const std::string& sKeyFile, std::string& sError)
{
    beast::error_code ec;
    net::ssl::context context(net::ssl::context::tls_server);
    context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2
                            | net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1
                            | net::ssl::context::no_tlsv1_1,
                        ec);
    if (!ec)
        context.use_certificate_chain_file(sCertFile, ec);
    if (!ec)
        context.use_private_key_file(sKeyFile, net::ssl::context::pem, ec);
    if (ec) {
        sError = "cannot load the certificate " + sCertFile + " or its key";
        return false;
    }
    d->tls.emplace(std::move(context));
    return true;
}

int KXHttpTransport::bind(const std::string& sAddress, int nPort, std::string& sError)
{
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(sAddress, ec);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(nPort));
    if (!ec)
        d->acceptor().open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor().set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor().bind(endpoint, ec);
    if (!ec)
        d->acceptor().listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        sError = "cannot listen on " + sAddress + " port " + std::to_string(nPort) + ": " + ec.message();
        d->acceptor().close(ec);
        return -1;
    }
    d->limits.maxConnections = std::max(1, std::min(d->limits.maxConnections, descriptorBudget() - 64));
    d->bound = true;
    return d->acceptor().local_endpoint().port();
}

bool KXHttpTransport::run()
{
    if (!d->bound)
        return false;
    // A stop asked for before the listener ran (SIGTERM right after the address was
    // printed) is an ordinary stop, not a failure.
    if (d->stopping)
        return true;
    d->accept();
    std::vector<std::thread> others;
    for (size_t i = 1; i < d->socketThreads.size(); ++i) {
        net::io_context* pContext = d->socketThreads[i].get();
        others.emplace_back([pContext] {
            // Kept running while idle: the acceptor hands it connections at any time.
            auto work = net::make_work_guard(*pContext);
            pContext->run();
        });
    }
    d->ioc().run();
    for (std::thread& thread : others)
        thread.join();
    return true;
}

void KXHttpTransport::stop()
{
    d->stopping = true;
    net::post(d->ioc(), [this] {
        beast::error_code ec;
        d->acceptor().close(ec);
        d->acceptPauseStorage->cancel();
    });
    for (auto& context : d->socketThreads)
        context->stop();
}
