#ifndef KXFAULTPROXY_H
#define KXFAULTPROXY_H

#include <QString>

#include <memory>

// An HTTP proxy on 127.0.0.1 that a test puts between the module and the local note
// service, and that breaks the service's answers on request. It runs on threads of its
// own, so a blocked interface thread cannot hold it up (nor it the interface thread).
//
//     KXFaultProxy proxy;
//     proxy.start(service.port());                  // module's BaseUrl = proxy.baseUrl()
//     proxy.setFault(KXFaultProxy::Hang);            // every request from now on
//     proxy.setFault(KXFaultProxy::Slow, "trashes?start=20", 1500);
//
// Faults apply to requests whose target (path and query) contains the pattern, or to
// every request when it is empty; the access-token request is only faulted when the
// pattern names it. pause() closes the listening socket and every connection (the
// client sees "connection refused" as with a stopped service); resume() listens on the
// same port again, optionally towards a new upstream port.
class KXFaultProxy
{
public:
    enum Fault {
        Pass,          // forwards requests and answers unchanged
        Hang,          // takes the request, never answers (until clear or stop)
        Unauthorized,  // answers HTTP 401 with a failed envelope, the service never sees it
        Truncate,      // forwards, then sends half the answer's body and drops the connection
        Malformed,     // forwards, then answers 200 with a body that is not JSON
        Slow,          // waits delayMs, then forwards
        Unavailable    // answers HTTP 503 + Retry-After with errCode 50000 (a storage outage),
                       // the service never sees it
    };

    KXFaultProxy();
    ~KXFaultProxy();
    KXFaultProxy(const KXFaultProxy&) = delete;
    KXFaultProxy& operator=(const KXFaultProxy&) = delete;

    bool start(int nUpstreamPort);
    void stop();
    bool pause();
    bool resume(int nUpstreamPort = 0);

    void setFault(Fault fault, const QString& sPattern = QString(), int nDelayMs = 0);
    void clearFault() { setFault(Pass); }

    QString baseUrl() const;   // "http://127.0.0.1:<port>/"
    int port() const;
    // Requests seen since the last resetCounts(), and how many of them were faulted.
    int requests() const;
    int faulted() const;
    // Requests seen whose target contains sPattern, or is exactly sTarget.
    int requestsMatching(const QString& sPattern) const;
    int requestsTo(const QString& sTarget) const;
    void resetCounts();

private:
    class Private;
    std::unique_ptr<Private> d;
};

#endif
