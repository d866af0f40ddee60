#ifndef KXSCRIPTEDHTTPSERVER_H
#define KXSCRIPTEDHTTPSERVER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests, on its own thread (free port).
//
// It answers from a script: rules of (method, path prefix) -> reply, tried in the
// order they were added; the path is compared without its leading '/' and without
// the query ("folders/F1/rename" matches the prefix "folders/"). A rule can be
// limited to a number of uses, so a sequence of answers can be scripted. A handler
// function, if set, is asked first and can build answers from the request. Requests
// that match nothing get 404 with a failed envelope.
//
// A reply can also hang (never answer, the connection stays open until stop()), drop
// the connection without answering, or send bytes that are not HTTP.
// Every request is recorded (method, path with query, headers, body) for assertions.
// All members are thread-safe; handlers run on the server's thread.
//
//   KXScriptedHttpServer server;
//   QVERIFY(server.start());
//   server.addJson("GET", "documents", KXScriptedHttpServer::envelope("{\"folders\":[]}"));
//   ... use server.baseUrl() ...
//   QCOMPARE(server.lastRequest().header("token"), QByteArray("abc"));
class KXScriptedHttpServer
{
public:
    enum Action { Answer, Hang, Drop, Garbage };

    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;            // wait before answering (the thread keeps serving others)
        Action action = Answer;
        QByteArray contentType = "application/json";
    };

    struct Request {
        QByteArray method;
        QString target;             // path with query, as sent ("/documents?folder=F1")
        QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
        QByteArray body;

        QString path() const;       // without the query, still percent-encoded
        QString query() const;      // after '?', still percent-encoded
        QByteArray header(const QByteArray& name) const;   // empty when absent
        bool hasHeader(const QByteArray& name) const;
        // Form body or query as decoded key/value pairs (decoded once).
        QMap<QString, QString> form() const;
        QMap<QString, QString> queryItems() const;
    };

    // Return true when the reply was filled; false falls through to the rules.
    using Handler = std::function<bool(const Request&, Reply&)>;

    KXScriptedHttpServer();
    ~KXScriptedHttpServer();
    KXScriptedHttpServer(const KXScriptedHttpServer&) = delete;
    KXScriptedHttpServer& operator=(const KXScriptedHttpServer&) = delete;

    bool start();
    // Serves HTTPS with the given PEM certificate and key instead of HTTP.
    bool startTls(const QByteArray& certPem, const QByteArray& keyPem);
    void stop();                    // closes every connection, hanging ones too
    quint16 port() const;
    QString baseUrl() const;        // "http://127.0.0.1:<port>/" (or https)

    // method empty matches any method; times < 0: unlimited uses.
    void addRule(const QByteArray& method, const QString& pathPrefix, const Reply& reply, int times = -1);
    void addJson(const QByteArray& method, const QString& pathPrefix, const QByteArray& json,
                 int status = 200, int times = -1);
    void setHandler(Handler handler);
    void clearRules();

    QList<Request> requests() const;
    int requestCount() const;
    Request lastRequest() const;    // an empty request when none arrived
    void clearRequests();
    // Requests seen by the server that are still waiting for their answer (hanging or delayed).
    int pendingCount() const;

    // {"status":"SUCCESS","errCode":0,"data":<dataJson>}
    static QByteArray envelope(const QByteArray& dataJson);
    // {"status":"failed","errCode":<code>,"message":"..."}
    static QByteArray failed(int errCode, const QByteArray& message = "failed");

    struct State;

private:
    std::shared_ptr<State> m_state;
    class Thread;
    std::unique_ptr<Thread> m_thread;
};

#endif
