/*
 * Runs an HTTP server on the loopback address that passes requests on to an upstream port or
 * spoils the exchange as one current rule says. Each request enters through handle(): ruleFor()
 * records it and copies the rule, and the copy decides whether the request is held, answered here
 * or forwarded. The rule and the counters are shared by the server's worker threads and the test's
 * thread under one mutex. setFault() and close() raise the rule's generation and signal the
 * condition variable, which frees requests that are still waiting.
 */
#include "tests/support/kxfaultproxy.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class KXFaultProxy::Private
{
public:
    struct Rule {
        Fault fault = Pass;
        std::string pattern;
        int delayMs = 0;
        int generation = 0;   // changes with every setFault, ends hangs of older rules
    };

    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = -1;
    // Atomic because workers read it in forward() without the mutex while resume() may set a new
    // value.
    std::atomic<int> upstream{-1};

    // Guards rule, stopping, seen and faultedCount; changed is signalled after a change to the
    // first two.
    mutable std::mutex mutex;
    std::condition_variable changed;
    Rule rule;
    bool stopping = false;
    std::vector<std::string> seen;
    int faultedCount = 0;

    bool listen(int nPort);
    void close();
    void handle(const httplib::Request& request, httplib::Response& response);
    bool forward(const httplib::Request& request, httplib::Response& response) const;
    // The rule for this request (Pass when it does not match).
    Rule ruleFor(const std::string& sTarget);
    void waitForChange(int nGeneration, int nMaxMs);
};

// Binds on the calling thread and only then starts the listener, so the port is known when this
// returns true. A port of 0 lets the system choose one.
bool KXFaultProxy::Private::listen(int nPort)
{
    server = std::make_unique<httplib::Server>();
    // A request that hangs or is delayed keeps its thread for the whole wait, so the pool must be
    // larger than the number of requests a test holds at once.
    server->new_task_queue = [] { return new httplib::ThreadPool(12); };
    server->set_keep_alive_max_count(1000);
    server->set_tcp_nodelay(true);
    server->set_read_timeout(30);
    server->set_write_timeout(30);
    const auto handler = [this](const httplib::Request& rq, httplib::Response& rs) { handle(rq, rs); };
    // Unlike ".*", this also matches a path that contains a line break.
    const char* const any = "[\\s\\S]*";
    server->Get(any, handler);
    server->Post(any, handler);
    server->Put(any, handler);
    server->Delete(any, handler);
    server->Patch(any, handler);
    port = nPort > 0 ? (server->bind_to_port("127.0.0.1", nPort) ? nPort : -1) : server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    httplib::Server* s = server.get();
    listener = std::thread([s] { s->listen_after_bind(); });
    return true;
}

// Waiting requests are released before the server is stopped, because the join lasts until the
// workers are done; otherwise a hanging request could hold it up for its full two minutes.
void KXFaultProxy::Private::close()
{
    {
        // Held for this block only: workers need the mutex to leave their wait, so keeping it
        // during the join would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        ++rule.generation;
    }
    changed.notify_all();
    if (server)
        server->stop();
    if (listener.joinable())
        listener.join();
    server.reset();
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared so that waits work again after the next listen(). The fault itself survives, so one
    // set before pause() still applies after resume().
    stopping = false;
}

KXFaultProxy::Private::Rule KXFaultProxy::Private::ruleFor(const std::string& sTarget)
{
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(sTarget);
    const bool bToken = sTarget.find("getAccessTokenV2") != std::string::npos;
    // With an empty pattern "/folders" matches and a target naming getAccessTokenV2 does not; the
    // pattern "AccessToken" turns that round.
    const bool bMatch = rule.pattern.empty() ? !bToken : sTarget.find(rule.pattern) != std::string::npos;
    if (rule.fault == Pass || !bMatch)
        return Rule{Pass, std::string(), 0, rule.generation};
    ++faultedCount;
    return rule;
}

// Comparing generations catches a change made before the wait began: if the request copied
// generation 4 and setFault() has since made it 5, this returns at once.
void KXFaultProxy::Private::waitForChange(int nGeneration, int nMaxMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(nMaxMs),
                     [&] { return stopping || rule.generation != nGeneration; });
}

// Uses a client of its own for each call, so workers share no connection. Just the three headers
// listed below travel upstream, and of the answer's headers only Content-Type comes back.
bool KXFaultProxy::Private::forward(const httplib::Request& request, httplib::Response& response) const
{
    httplib::Client client("127.0.0.1", upstream.load());
    client.set_tcp_nodelay(true);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    for (const char* name : {"token", "Content-Type", "Accept-Language"}) {
        if (request.has_header(name))
            headers.emplace(name, request.get_header_value(name));
    }
    const std::string type = request.get_header_value("Content-Type");
    const char* target = request.target.c_str();
    httplib::Result result = request.method == "GET" ? client.Get(target, headers)
                           : request.method == "POST" ? client.Post(target, headers, request.body, type.c_str())
                           : request.method == "PUT" ? client.Put(target, headers, request.body, type.c_str())
                           : request.method == "PATCH" ? client.Patch(target, headers, request.body, type.c_str())
                                                       : client.Delete(target, headers, request.body, type.c_str());
    // No result means no HTTP answer at all, such as a refused connection or a time-out. An error
    // status from upstream is a result and is passed on.
    if (!result)
        return false;
    response.status = result->status;
    response.body = result->body;
    response.set_header("Content-Type", result->get_header_value("Content-Type"));
    return true;
}

void KXFaultProxy::Private::handle(const httplib::Request& request, httplib::Response& response)
{
    const Rule r = ruleFor(request.target);
    if (r.fault == Hang) {
        // Ends on a new rule, on close() or after two minutes. The request is then answered with
        // 503 and not forwarded, even if the new rule is Pass.
        waitForChange(r.generation, 120000);
        response.status = 503;
        return;
    }
    if (r.fault == Unauthorized) {
        response.status = 401;
        response.set_content("{\"status\":\"failed\",\"errCode\":401,\"message\":\"refused by the fault proxy\"}",
                             "application/json; charset=utf-8");
        return;
    }
    if (r.fault == Unavailable) {
        response.status = 503;
        response.set_header("Retry-After", "2");
        response.set_content("{\"status\":\"failed\",\"errCode\":50000,\"message\":\"storage outage of the fault proxy\"}",
                             "application/json; charset=utf-8");
        return;
    }
    // A rule change cuts the delay short, and the request is still forwarded.
    if (r.fault == Slow)
        waitForChange(r.generation, r.delayMs);
    if (!forward(request, response)) {
        response.status = 502;
        return;
    }
    // The request has already been carried out upstream, so a write takes effect although its
    // answer is spoilt. The text breaks off inside a string, which makes it invalid JSON.
    if (r.fault == Malformed) {
        response.status = 200;
        response.set_content("{\"status\":\"SUCCESS\",\"errCode\":0,\"data\":{\"folders\":[{\"id\":\"<html>502",
                             "application/json; charset=utf-8");
    } else if (r.fault == Truncate) {
        // Copied because the provider runs after handle() has returned. A body of 1001 bytes is
        // announced as 1001 and 500 are sent.
        const std::string body = response.body;
        const std::string type = response.get_header_value("Content-Type");
        response.body.clear();
        // Announces the whole length, sends half and gives up: the connection drops.
        response.set_content_provider(body.size(), type.c_str(),
                                      [body](size_t, size_t, httplib::DataSink& sink) {
            sink.write(body.data(), body.size() / 2);
            return false;
        });
    }
}

KXFaultProxy::KXFaultProxy() : d(std::make_unique<Private>()) {}

KXFaultProxy::~KXFaultProxy()
{
    stop();
}

bool KXFaultProxy::start(int nUpstreamPort)
{
    stop();
    d->upstream = nUpstreamPort;
    return d->listen(0);
}

void KXFaultProxy::stop()
{
    d->close();
}

bool KXFaultProxy::pause()
{
    const int nPort = d->port;
    d->close();
    d->port = nPort;
    return true;
}

bool KXFaultProxy::resume(int nUpstreamPort)
{
    // Also works while the proxy is running, from the next forwarded request on; 0 keeps the
    // present upstream.
    if (nUpstreamPort > 0)
        d->upstream = nUpstreamPort;
    if (d->server)
        return true;
    // The port was just closed; rebinding may need a moment on a loaded machine.
    for (int n = 0; n < 50; ++n) {
        if (d->listen(d->port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The generation rises even when the values stay the same, so every call, clearFault() included,
// frees the requests waiting at that moment. The counters are left alone.
void KXFaultProxy::setFault(Fault fault, const QString& sPattern, int nDelayMs)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->rule.fault = fault;
        d->rule.pattern = sPattern.toStdString();
        d->rule.delayMs = nDelayMs;
        ++d->rule.generation;
    }
    d->changed.notify_all();
}

QString KXFaultProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

int KXFaultProxy::port() const
{
    return d->port;
}

int KXFaultProxy::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->seen.size());
}

int KXFaultProxy::faulted() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->faultedCount;
}

int KXFaultProxy::requestsMatching(const QString& sPattern) const
{
    const std::string pattern = sPattern.toStdString();
    std::lock_guard<std::mutex> lock(d->mutex);
    int n = 0;
    for (const std::string& target : d->seen)
        n += target.find(pattern) != std::string::npos;
    return n;
}

int KXFaultProxy::requestsTo(const QString& sTarget) const
{
    // Recorded targets begin with a slash, so pass "trashes?start=20" without one; the query must
    // match too.
    const std::string target = "/" + sTarget.toStdString();
    std::lock_guard<std::mutex> lock(d->mutex);
    int n = 0;
    for (const std::string& seen : d->seen)
        n += seen == target;
    return n;
}

void KXFaultProxy::resetCounts()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->seen.clear();
    d->faultedCount = 0;
}
