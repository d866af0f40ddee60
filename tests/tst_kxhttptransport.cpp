// The service's listener on one kept-alive connection: every answer comes with its own
// status line and headers whatever came before it on that connection (an answer sent
// in parts, one sent whole, from a worker or from the socket's thread, plain or TLS),
// and an answer whose handler failed after its first part is cut and the connection
// closed, never continued by the next answer.
#include "server/kxhttptransport.h"
#include "tests/support/kxtestcertificate.h"
#include "tests/support/kxtestrawhttpclient.h"

#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

#include <memory>
#include <thread>

namespace {

const int PartCount = 3;
const int PartBytes = 400 * 1024;

QByteArray partOf(int nPart)
{
    return QByteArray(PartBytes, char('a' + nPart));
}

// What each target answers: in parts (streams), whole from a worker (a target that may
// stream but answers whole), whole from the socket's thread, or in parts and then a
// failure.
enum class Kind { Long, WorkerShort, Short, Cut };

Kind kindOf(const std::string& sTarget)
{
    static const struct {
        const char* prefix;
        Kind kind;
    } kinds[] = {{"/long", Kind::Long}, {"/maybe", Kind::WorkerShort}, {"/cut", Kind::Cut}};
    for (const auto& entry : kinds) {
        if (sTarget.rfind(entry.prefix, 0) == 0)
            return entry.kind;
    }
    return Kind::Short;
}

std::string handle(const httplib::Request& request, httplib::Response& response, KXHttpTransport::Stream* pStream)
{
    const Kind kind = kindOf(request.target);
    response.status = 200;
    response.set_header("Content-Type", "text/plain");
    if ((kind == Kind::Long || kind == Kind::Cut) && pStream) {
        const int nParts = kind == Kind::Long ? PartCount - 1 : 1;
        for (int i = 0; i < nParts; ++i) {
            if (!pStream->send(response, partOf(i).toStdString()))
                return "gone";
        }
        if (kind == Kind::Cut) {
            response.status = 500;
            return "cut";
        }
        response.body = partOf(PartCount - 1).toStdString();
        return "long";
    }
    response.body = "short:" + request.target;
    return "short";
}

QByteArray expectedBody(const QByteArray& target)
{
    if (kindOf(target.toStdString()) != Kind::Long)
        return "short:" + target;
    QByteArray body;
    for (int i = 0; i < PartCount; ++i)
        body += partOf(i);
    return body;
}

// A listener on a free port of 127.0.0.1, running on a thread of its own.
class Listener
{
public:
    bool start(const QString& sCertFile, const QString& sKeyFile)
    {
        m_transport = std::make_unique<KXHttpTransport>(KXHttpTransport::Limits(), 2, &handle,
                                                        [](int) { return std::string("{}"); });
        m_transport->setMayStream([](std::string_view, std::string_view sTarget) {
            return kindOf(std::string(sTarget)) != Kind::Short;
        });
        std::string sError;
        if (!sCertFile.isEmpty() && !m_transport->enableTls(sCertFile.toStdString(), sKeyFile.toStdString(), sError))
            return false;
        m_port = m_transport->bind("127.0.0.1", 0, sError);
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_transport->run(); });
        return true;
    }
    ~Listener()
    {
        if (m_thread.joinable()) {
            m_transport->stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }

private:
    std::unique_ptr<KXHttpTransport> m_transport;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace

class TstKXHttpTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyAnswerHasItsHead_data();
    void everyAnswerHasItsHead();
    void failedStreamIsCutAndClosed_data();
    void failedStreamIsCutAndClosed();

private:
    void addTlsRows(const char* sName, const QByteArrayList& targets, bool bPipelined = false);

    QTemporaryDir m_dir;
    KXTestCertificate m_cert;
    QString m_certFile;
    QString m_keyFile;
};

void TstKXHttpTransport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QSslSocket::supportsSsl() && KXTestCertificate::make(m_cert))
        QVERIFY(m_cert.writeFiles(m_dir.path(), m_certFile, m_keyFile));
}

void TstKXHttpTransport::addTlsRows(const char* sName, const QByteArrayList& targets, bool bPipelined)
{
    QTest::newRow(qPrintable(QStringLiteral("plain: %1").arg(QLatin1String(sName)))) << false << targets << bPipelined;
    QTest::newRow(qPrintable(QStringLiteral("TLS: %1").arg(QLatin1String(sName)))) << true << targets << bPipelined;
}

void TstKXHttpTransport::everyAnswerHasItsHead_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::addColumn<bool>("pipelined");
    addTlsRows("in parts, then whole", {"/long/1", "/short/2"});
    addTlsRows("in parts, then in parts", {"/long/1", "/long/2", "/long/3"});
    addTlsRows("in parts, then whole from a worker", {"/long/1", "/maybe/2", "/long/3", "/maybe/4"});
    addTlsRows("whole, in parts, whole", {"/short/1", "/long/2", "/short/3", "/maybe/4", "/short/5"});
    addTlsRows("sent before the last answer came", {"/long/1", "/short/2", "/long/3", "/maybe/4"}, true);
}

void TstKXHttpTransport::everyAnswerHasItsHead()
{
    QFETCH(bool, tls);
    QFETCH(QByteArrayList, targets);
    QFETCH(bool, pipelined);
    if (tls && m_certFile.isEmpty())
        QSKIP("no TLS backend or certificate");
    Listener listener;
    QVERIFY(listener.start(tls ? m_certFile : QString(), tls ? m_keyFile : QString()));
    KXTestRawHttpClient client;
    QVERIFY2(client.open(listener.port(), tls ? m_cert.certPem : QByteArray()), qPrintable(client.lastError()));
    if (pipelined) {
        QByteArray requests;
        for (const QByteArray& target : targets)
            requests += KXTestRawHttpClient::get(target);
        client.send(requests);
    }
    for (const QByteArray& target : targets) {
        if (!pipelined)
            client.send(KXTestRawHttpClient::get(target));
        const KXTestRawHttpAnswer answer = client.read();
        QVERIFY2(answer.isValid(), qPrintable(QString::fromLatin1(target) + QStringLiteral(": ") + answer.error));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.chunked, kindOf(target.toStdString()) == Kind::Long);
        QVERIFY2(answer.body == expectedBody(target), qPrintable(QString::fromLatin1(target)));
    }
}

void TstKXHttpTransport::failedStreamIsCutAndClosed_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

void TstKXHttpTransport::failedStreamIsCutAndClosed()
{
    QFETCH(bool, tls);
    if (tls && m_certFile.isEmpty())
        QSKIP("no TLS backend or certificate");
    Listener listener;
    QVERIFY(listener.start(tls ? m_certFile : QString(), tls ? m_keyFile : QString()));
    const QByteArray ca = tls ? m_cert.certPem : QByteArray();
    KXTestRawHttpClient client;
    QVERIFY2(client.open(listener.port(), ca), qPrintable(client.lastError()));
    client.send(KXTestRawHttpClient::get("/long/1"));
    QVERIFY(client.read().isValid());
    // The request after the failed one is already on its way: it must get no answer on
    // this connection, rather than one glued to the cut one.
    client.send(KXTestRawHttpClient::get("/cut/2") + KXTestRawHttpClient::get("/short/3"));
    const KXTestRawHttpAnswer cut = client.read();
    QCOMPARE(cut.status, 200);
    QVERIFY(cut.chunked);
    QVERIFY2(!cut.isValid(), "a failed answer must not end as if it were whole");
    QVERIFY(client.isClosedByServer());
    // The listener carries on with a new connection.
    KXTestRawHttpClient next;
    QVERIFY2(next.open(listener.port(), ca), qPrintable(next.lastError()));
    next.send(KXTestRawHttpClient::get("/long/4"));
    const KXTestRawHttpAnswer answer = next.read();
    QVERIFY2(answer.isValid(), qPrintable(answer.error));
    QCOMPARE(answer.body, expectedBody("/long/4"));
}

QTEST_GUILESS_MAIN(TstKXHttpTransport)
#include "tst_kxhttptransport.moc"
