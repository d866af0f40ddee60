/*
 * Runs blocking HTTP requests: request() checks its input, sends through the calling thread's own
 * network manager and waits in a local event loop until an answer, a time-out, an abort or the
 * size limit ends the wait. The other request methods shape their arguments and call it. During
 * the wait the thread's abort flag is listed in g_inFlight, where abortThread() can set it from
 * another thread. The result is a single int: 0 for success, an HTTP status outside 200 to 299, or
 * another Result code.
 */
#include "host/kxnotehttpsservice.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxmutexlocker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace {

using Result = KXNoteHttpsService::Result;

constexpr int code(Result result)
{
    return KXNoteHttpsService::code(result);
}

// The wait checks its flags and clock at this interval, so an abort or time-out takes effect up to
// about 20 ms late.
const int kPollMs = 20;
// 64 MiB; a caller's own limit can lower this but not raise it.
const qint64 kMaxAnswer = 64LL * 1024 * 1024;

// One network access manager per thread: a manager may only be used on its own thread.
QThreadStorage<QNetworkAccessManager*> g_managers;

QNetworkAccessManager* threadManager()
{
    if (!g_managers.hasLocalData())
        g_managers.setLocalData(new QNetworkAccessManager);
    return g_managers.localData();
}

// Abort flags of the requests in flight, by thread, so another thread can end a wait.
QMutex g_flightMutex;
QHash<QThread*, std::shared_ptr<std::atomic<bool>>> g_inFlight;

// Lists an abort flag for the calling thread as long as the object lives. The key is the current
// thread, so it must be destroyed on the thread that created it; doing the removal in the
// destructor covers every way out of request().
class FlightGuard
{
public:
    FlightGuard() : flag(std::make_shared<std::atomic<bool>>(false))
    {
        KXMutexLocker lock(&g_flightMutex);
        g_inFlight.insert(QThread::currentThread(), flag);
    }
    ~FlightGuard()
    {
        KXMutexLocker lock(&g_flightMutex);
        g_inFlight.remove(QThread::currentThread());
    }
    std::shared_ptr<std::atomic<bool>> flag;
};

// Set when the application was told to quit while the interface thread waited for an
// answer: the quit ended that wait, and no later wait of that thread may hold it up.
std::atomic<bool> g_interfaceQuit{false};

bool onInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool stopRequested()
{
    QThread* t = QThread::currentThread();
    // The quit checks concern the interface thread alone; other threads are stopped through their
    // interruption request.
    if (onInterfaceThread() && (g_interfaceQuit.load() || QCoreApplication::closingDown()))
        return true;
    return t && t->isInterruptionRequested();
}

// Extra CA certificates from the setting CaFile, read again when the path changes.
QList<QSslCertificate> extraCaCertificates()
{
    static QMutex mutex;
    static QString loadedPath;
    static QList<QSslCertificate> certs;
    const QString path = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::CaFile);
    KXMutexLocker lock(&mutex);
    // A file edited under an unchanged path is not read again. With no setting both paths are
    // empty, and so is the list.
    if (path != loadedPath) {
        loadedPath = path;
        certs = path.isEmpty() ? QList<QSslCertificate>()
                               : QSslCertificate::fromPath(path, QSsl::Pem);
    }
    return certs;
}

bool splitHeader(const QString& header, QByteArray& name, QByteArray& value)
{
    // A line break would end this header and begin another one, so the whole text is refused.
    if (header.contains(QLatin1Char('\r')) || header.contains(QLatin1Char('\n'))
        || header.contains(QChar(0)))
        return false;
    // No header is a valid choice: name stays empty and request() sets nothing.
    if (header.isEmpty())
        return true;
    const int colon = header.indexOf(QLatin1Char(':'));
    // A missing colon gives -1 and a leading one 0, and both are refused. Only the first colon
    // splits, so "a: b:c" gives "a" and "b:c".
    if (colon <= 0)
        return false;
    name = header.left(colon).trimmed().toLatin1();
    value = header.mid(colon + 1).trimmed().toUtf8();
    // Checked again after trimming: " :x" has its colon at 1 but leaves no name.
    return !name.isEmpty() && !name.contains(' ');
}

int networkCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return code(Result::ConnectionRefused);
    case QNetworkReply::TimeoutError:
        return code(Result::TimedOut);
    case QNetworkReply::SslHandshakeFailedError:
        return code(Result::TlsFailure);
    case QNetworkReply::OperationCanceledError:
        return code(Result::Aborted);
    default:
        return code(Result::NetworkError);
    }
}

// Waits for the reply in a local event loop; returns 0 when it finished by itself,
// else the code that ended the wait (the reply is then aborted).
int waitForReply(QNetworkReply* reply, int timeoutSec, const std::atomic<bool>& abortFlag, qint64 nMaxBytes)
{
    int stopCode = code(Result::Ok);
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // Widened before multiplying, so a large number of seconds cannot overflow an int.
    const qint64 limitMs = qint64(timeoutSec > 0 ? timeoutSec : 60) * 1000;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // Ends an oversized download while it is still arriving, instead of buffering all of it.
        if (received > nMaxBytes && !stopCode) {
            stopCode = code(Result::AnswerTooLarge);
            loop.quit();
        }
    });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (abortFlag.load() || stopRequested())
            stopCode = code(Result::Aborted);
        else if (clock.elapsed() >= limitMs)
            stopCode = code(Result::TimedOut);
        if (stopCode)
            loop.quit();
    });
    poll.start(kPollMs);
    // A reply that has already finished will not signal again, and the loop would then run until
    // the time-out. User input stays queued, so a click cannot start something new in the middle
    // of the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    // Only QCoreApplication::exit() ends the loop without an answer or a stop code.
    if (!stopCode && !reply->isFinished() && onInterfaceThread())
        g_interfaceQuit = true;
    if (stopCode && !reply->isFinished()) {
        // abort() emits finished() itself, so the handlers tied to the loop are detached first.
        reply->disconnect(&loop);
        reply->abort();
    }
    if (reply->isFinished() && !stopCode)
        return code(Result::Ok);
    // A stop code wins even if the reply has finished meanwhile. An unfinished reply without one
    // is the quit case above and counts as aborted.
    return stopCode ? stopCode : code(Result::Aborted);
}

int replyResult(QNetworkReply* reply, QString& answer)
{
    // Read before the status is judged, so the caller also gets the server's text with an error
    // status.
    answer = QString::fromUtf8(reply->readAll());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int nStatus = status.toInt();
        // A 404 is returned as 404 and, as redirects are not followed, a 302 as 302.
        if (nStatus < 200 || nStatus > 299)
            return nStatus;
        // A transfer can break off after a 2xx status has arrived; the network error then decides.
        return reply->error() == QNetworkReply::NoError ? code(Result::Ok) : networkCode(reply->error());
    }
    return reply->error() == QNetworkReply::NoError ? code(Result::NetworkError)
                                                   : networkCode(reply->error());
}

QByteArray formBody(const QList<QPair<QString, QString>>& params)
{
    QStringList parts;
    // Names and values go in unchanged, (a, 1) and (b, 2) giving a=1&b=2, so any percent-encoding
    // must already be done.
    for (const auto& p : params)
        parts << p.first + QLatin1Char('=') + p.second;
    return parts.join(QLatin1Char('&')).toUtf8();
}

} // namespace

int KXNoteHttpsService::request(const QByteArray& method, const QString& url, const QString& header,
                                const QByteArray& body, QString& answer, int timeout,
                                const QByteArray& contentType, qint64 nMaxBytes)
{
    // 0 or less selects the full limit, and 1000 stays 1000.
    nMaxBytes = nMaxBytes > 0 ? qMin(nMaxBytes, kMaxAnswer) : kMaxAnswer;
    answer.clear();
    QByteArray name, value;
    const QUrl target(url, QUrl::StrictMode);
    if (!splitHeader(header, name, value) || !target.isValid()
        || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        return code(Result::BadRequest);
    // Checked before anything is sent, so a thread told to stop starts no new request.
    if (stopRequested())
        return code(Result::Aborted);

    QNetworkRequest req(target);
    // Redirects are not followed, so the caller's header goes to the given address only.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!name.isEmpty())
        req.setRawHeader(name, value);
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      contentType.isEmpty() ? QByteArray("application/x-www-form-urlencoded") : contentType);
    if (target.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> extra = extraCaCertificates();
        // Added to the default certificates, which stay in force.
        if (!extra.isEmpty())
            ssl.setCaCertificates(ssl.caCertificates() + extra);
        req.setSslConfiguration(ssl);
    }

    FlightGuard flight;
    QNetworkAccessManager* nam = threadManager();
    // A DELETE with a body needs the custom request, since deleteResource() takes none; a GET
    // never sends its body.
    QNetworkReply* reply = (method == "GET") ? nam->get(req)
                         : (body.isEmpty() && method == "DELETE") ? nam->deleteResource(req)
                         : nam->sendCustomRequest(req, method, body);
    int waitCode = waitForReply(reply, timeout, *flight.flag, nMaxBytes);
    // The last progress signal may not have been handled before the wait ended, so the buffered
    // size is measured once more.
    if (!waitCode && reply->bytesAvailable() > nMaxBytes)
        waitCode = code(Result::AnswerTooLarge);
    const int res = waitCode ? waitCode : replyResult(reply, answer);
    if (waitCode)
        answer.clear();
    reply->deleteLater();
    return res;
}

int KXNoteHttpsService::requestByGet(const QString& url, const QString& header, QString& answer, int timeout)
{
    return request("GET", url, header, QByteArray(), answer, timeout);
}

int KXNoteHttpsService::requestByPost(const QString& url, const QString& header, const QString& body,
                                      QString& answer, int timeout)
{
    return request("POST", url, header, body.toUtf8(), answer, timeout);
}

int KXNoteHttpsService::requestByPut(const QString& url, const QString& header,
                                     const QList<QPair<QString, QString>>& params, QString& answer, int timeout)
{
    return request("PUT", url, header, formBody(params), answer, timeout);
}

int KXNoteHttpsService::requestByDelete(const QString& url, const QString& header, const QString& body,
                                        QString& answer, int timeout)
{
    return request("DELETE", url, header, body.toUtf8(), answer, timeout);
}

bool KXNoteHttpsService::abortThread(QThread* thread)
{
    KXMutexLocker lock(&g_flightMutex);
    auto it = g_inFlight.constFind(thread);
    if (it == g_inFlight.constEnd())
        return false;
    // Only raises the flag; the waiting thread acts on it at its next poll. Each request brings a
    // new flag, so an abort does not carry over to the next one.
    it.value()->store(true);
    return true;
}

int KXNoteHttpsService::requestList(const QByteArray& method, const QString& url, const QString& header,
                                    const QByteArray& body, QString& answer, int timeout, qint64 nMaxBytes)
{
    return request(method, url, header, body, answer, timeout, QByteArray(), nMaxBytes);
}

qint64 KXNoteHttpsService::maxAnswerBytes()
{
    return kMaxAnswer;
}
