/*
 * Plays an HTTP or HTTPS server whose answers a test decides in advance. The test's thread fills
 * and reads a shared state, while a second thread runs the event loop that accepts connections,
 * cuts requests out of the byte stream, records them and looks up the reply. A reply goes out
 * after its delay, and until then further requests on that connection wait. The state outlives the
 * server thread, so rules can be set before the start and requests read after the stop.
 */
#include "tests/support/kxscriptedhttpserver.h"

#include <QHash>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <mutex>

namespace {

struct Rule {
    QByteArray method;
    QString prefix;
    KXScriptedHttpServer::Reply reply;
    // Uses left: negative is unlimited, 0 is used up and skipped.
    int times = -1;
};

// Parts are split at the first "=", so "a=b=c" gives "b=c" for "a"; a part without one gets an
// empty value. When a key comes twice, the later value replaces the earlier.
QMap<QString, QString> decodePairs(const QString& text)
{
    QMap<QString, QString> out;
    if (text.isEmpty())
        return out;
    for (const QString& part : text.split(QLatin1Char('&'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? part : part.left(eq);
        const QString value = eq < 0 ? QString() : part.mid(eq + 1);
        // Plus signs become spaces before the percent codes are resolved, so "x+y" gives "x y"
        // while "1%2B2" gives "1+2".
        auto decode = [](QString s) {
            return QUrl::fromPercentEncoding(s.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        out.insert(decode(key), decode(value));
    }
    return out;
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// std::mutex rather than QMutex: the thread sanitizer sees it, so tests run clean under it.
struct KXScriptedHttpServer::State {
    // Guards the rules, the handler and the recorded requests. The two PEM values are written
    // before the thread starts, and the atomics are read without the lock.
    mutable std::mutex mutex;
    QByteArray certPem;
    QByteArray keyPem;
    QList<Rule> rules;
    Handler handler;
    QList<Request> requests;
    std::atomic<int> pending{0};
    std::atomic<quint16> port{0};

    Reply replyFor(const Request& request)
    {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Copied under the lock but called outside it: the mutex is not recursive, so a
            // handler that calls addRule() or requests() would otherwise block itself.
            h = handler;
        }
        Reply reply;
        if (h && h(request, reply))
            return reply;
        QString path = request.path();
        // Prefixes are compared without the leading slash, so a rule says "velSpace/", not
        // "/velSpace/".
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        std::lock_guard<std::mutex> lock(mutex);
        // The first rule that fits wins, in the order added. With a 500 reply for times = 1
        // followed by an unlimited 200, the first request gets 500 and takes that rule's count to
        // 0; later ones get 200. The loop needs a reference for the decrement to stick.
        for (Rule& rule : rules) {
            if (rule.times == 0 || (!rule.method.isEmpty() && rule.method != request.method)
                || !path.startsWith(rule.prefix))
                continue;
            if (rule.times > 0)
                --rule.times;
            return rule.reply;
        }
        reply.status = 404;
        reply.body = KXScriptedHttpServer::failed(404, "no rule");
        return reply;
    }
};

// Accepts plain or TLS connections.
class KXScriptedListener : public QTcpServer
{
public:
    QByteArray certPem;
    QByteArray keyPem;

protected:
    void incomingConnection(qintptr handle) override
    {
        if (certPem.isEmpty()) {
            QTcpServer::incomingConnection(handle);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(QSslCertificate(certPem, QSsl::Pem));
        socket->setPrivateKey(QSslKey(keyPem, QSsl::Rsa, QSsl::Pem));
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

// Serves the connections on the server thread; one request at a time per connection.
class KXScriptedEngine : public QObject
{
public:
    explicit KXScriptedEngine(std::shared_ptr<KXScriptedHttpServer::State> state) : m_state(std::move(state))
    {
        m_server.certPem = m_state->certPem;
        m_server.keyPem = m_state->keyPem;
        connect(&m_server, &QTcpServer::newConnection, this, &KXScriptedEngine::onNewConnection);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Conn {
        QByteArray buffer;
        // True from taking a request until its answer; bytes that arrive meanwhile are just
        // buffered.
        bool busy = false;
    };

    void onNewConnection()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            m_conns.insert(socket, Conn());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                auto it = m_conns.find(socket);
                // A client that leaves before its answer, as with Hang, still has a request
                // counted as pending; it is taken off here.
                if (it != m_conns.end() && it->busy)
                    --m_state->pending;
                m_conns.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void onReadable(QTcpSocket* socket)
    {
        auto it = m_conns.find(socket);
        if (it == m_conns.end())
            return;
        it->buffer += socket->readAll();
        if (!it->busy)
            serveNext(socket);
    }

    // Parses one complete request from the buffer, if there is one.
    bool takeRequest(Conn& conn, KXScriptedHttpServer::Request& request)
    {
        const int end = conn.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = conn.buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = QString::fromLatin1(first.value(1));
        int length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toInt();
        }
        // Nothing is removed until head and body are complete, so a later read can try again. With
        // the blank line found at 60 and a length of 10, 60 + 4 + 10 = 74 bytes are needed and
        // then cut off; what follows belongs to the next request.
        if (conn.buffer.size() < end + 4 + length)
            return false;
        request.body = conn.buffer.mid(end + 4, length);
        conn.buffer.remove(0, end + 4 + length);
        return true;
    }

    void serveNext(QTcpSocket* socket)
    {
        auto it = m_conns.find(socket);
        KXScriptedHttpServer::Request request;
        if (it == m_conns.end() || !takeRequest(*it, request))
            return;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Recorded before the reply is looked up, so a handler already finds this request in
            // lastRequest().
            m_state->requests.append(request);
        }
        const KXScriptedHttpServer::Reply reply = m_state->replyFor(request);
        it->busy = true;
        ++m_state->pending;
        // No timer is started: the connection stays busy and the request pending until the client
        // disconnects or the server stops.
        if (reply.action == KXScriptedHttpServer::Hang)
            return;
        // The socket may be deleted during the delay, which leaves the guard null. Even a delay of
        // 0 goes through the event loop, so a row of buffered requests does not nest calls.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply]() {
            if (guard)
                respond(guard, reply);
        });
    }

    void respond(QTcpSocket* socket, const KXScriptedHttpServer::Reply& reply)
    {
        auto it = m_conns.find(socket);
        if (it == m_conns.end())
            return;
        --m_state->pending;
        it->busy = false;
        if (reply.action == KXScriptedHttpServer::Drop) {
            // Removed before abort(), which emits disconnected at once; that handler then finds no
            // entry and just schedules the deletion.
            m_conns.erase(it);
            socket->abort();
            return;
        }
        if (reply.action == KXScriptedHttpServer::Garbage) {
            m_conns.erase(it);
            socket->write("\x01\x02 this is not HTTP \xff\xfe\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& header : reply.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        out += reply.body;
        socket->write(out);
        // A request buffered while the connection was busy raises no new readyRead, so it has to
        // be picked up here.
        serveNext(socket);
    }

    std::shared_ptr<KXScriptedHttpServer::State> m_state;
    KXScriptedListener m_server;
    QHash<QTcpSocket*, Conn> m_conns;
};

class KXScriptedHttpServer::Thread : public QThread
{
public:
    explicit Thread(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    QSemaphore ready;
    std::atomic<bool> ok{false};

protected:
    void run() override
    {
        {
            // Built inside run() so that the engine, its listener and its sockets belong to this
            // thread; the block also destroys them here, before the count is reset.
            KXScriptedEngine engine(m_state);
            ok = engine.listen();
            m_state->port = engine.port();
            // Released once ok and port are set, also when listening failed, because start() is
            // blocked on it.
            ready.release();
            if (ok)
                exec();
        }
        // Hung requests were not answered, so their count would otherwise carry over to a later
        // start.
        m_state->pending = 0;
    }

private:
    std::shared_ptr<State> m_state;
};

QString KXScriptedHttpServer::Request::path() const
{
    const int q = target.indexOf(QLatin1Char('?'));
    return q < 0 ? target : target.left(q);
}

QString KXScriptedHttpServer::Request::query() const
{
    const int q = target.indexOf(QLatin1Char('?'));
    return q < 0 ? QString() : target.mid(q + 1);
}

// A repeated header gives its first value. A missing one and an empty one both give an empty
// result; hasHeader() tells them apart.
QByteArray KXScriptedHttpServer::Request::header(const QByteArray& name) const
{
    const QByteArray key = name.toLower();
    for (const auto& h : headers)
        if (h.first == key)
            return h.second;
    return QByteArray();
}

bool KXScriptedHttpServer::Request::hasHeader(const QByteArray& name) const
{
    const QByteArray key = name.toLower();
    for (const auto& h : headers)
        if (h.first == key)
            return true;
    return false;
}

QMap<QString, QString> KXScriptedHttpServer::Request::form() const
{
    return decodePairs(QString::fromUtf8(body));
}

QMap<QString, QString> KXScriptedHttpServer::Request::queryItems() const
{
    return decodePairs(query());
}

KXScriptedHttpServer::KXScriptedHttpServer() : m_state(std::make_shared<State>()) {}

KXScriptedHttpServer::~KXScriptedHttpServer()
{
    stop();
}

// Blocks until the thread has tried to listen. After a failure m_thread stays set, so another
// attempt needs stop() first.
bool KXScriptedHttpServer::start()
{
    if (m_thread)
        return m_thread->ok;
    m_thread = std::make_unique<Thread>(m_state);
    m_thread->start();
    m_thread->ready.acquire();
    return m_thread->ok;
}

// Refused while a thread exists, since the listener took its certificate when it was built. The
// values stay in the state, so start() after a stop() serves TLS again.
bool KXScriptedHttpServer::startTls(const QByteArray& certPem, const QByteArray& keyPem)
{
    if (m_thread)
        return false;
    m_state->certPem = certPem;
    m_state->keyPem = keyPem;
    return start();
}

void KXScriptedHttpServer::stop()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_state->port = 0;
}

quint16 KXScriptedHttpServer::port() const
{
    return m_state->port;
}

QString KXScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_state->certPem.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(port());
}

void KXScriptedHttpServer::addRule(const QByteArray& method, const QString& pathPrefix, const Reply& reply, int times)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->rules.append({method, pathPrefix, reply, times});
}

void KXScriptedHttpServer::addJson(const QByteArray& method, const QString& pathPrefix, const QByteArray& json,
                                   int status, int times)
{
    Reply reply;
    reply.status = status;
    reply.body = json;
    addRule(method, pathPrefix, reply, times);
}

void KXScriptedHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

void KXScriptedHttpServer::clearRules()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->rules.clear();
    m_state->handler = nullptr;
}

QList<KXScriptedHttpServer::Request> KXScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

int KXScriptedHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests.size();
}

KXScriptedHttpServer::Request KXScriptedHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests.isEmpty() ? Request() : m_state->requests.last();
}

void KXScriptedHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->requests.clear();
}

int KXScriptedHttpServer::pendingCount() const
{
    return m_state->pending;
}

// dataJson goes in as it is and must be valid JSON itself: "[]" gives an envelope with an empty
// list.
QByteArray KXScriptedHttpServer::envelope(const QByteArray& dataJson)
{
    return "{\"status\":\"SUCCESS\",\"errCode\":0,\"data\":" + dataJson + "}";
}

// The message is not escaped, so it must hold no quotes or backslashes.
QByteArray KXScriptedHttpServer::failed(int errCode, const QByteArray& message)
{
    return "{\"status\":\"failed\",\"errCode\":" + QByteArray::number(errCode) + ",\"message\":\"" + message + "\"}";
}
