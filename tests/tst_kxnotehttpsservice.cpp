/*
 * Sends real requests through the static KXNoteHttpsService calls to a scripted server on the
 * loopback address and checks both ends: the result number and answer text the caller gets, and
 * the request the server recorded. One plain HTTP server serves the class, and its rules and
 * request log are emptied before each case; the TLS case starts a second server of its own.
 * Success is 0, an HTTP error comes back as its status, a malformed header as -1, and transport
 * failures as Result values. The later cases run requests on worker threads and end them from
 * outside, and the closing one quits the application's event loop during a wait.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxhttpservice.h"
#include "host/kxnotehttpsservice.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestcertificate.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>

using Srv = KXScriptedHttpServer;

// The transport: result codes, what goes on the wire, and ending a wait on request.
class tst_KXNoteHttpsService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void codes_data();
    void codes();
    void refusedConnection();
    void https_data();
    void https();
    void wire_data();
    void wire();
    void hostileHeaderSendsNothing_data();
    void hostileHeaderSendsNothing();
    void stopEndsWaitQuickly_data();
    void stopEndsWaitQuickly();
    void interruptedThreadSendsNothing();
    void manyThreadsAtOnce();
    void genericPostAddsBaseAddress();
    // Last: after a quit the interface thread sends nothing more in this process.
    void quitEndsInterfaceWaits();

private:
    Srv m_server;
};

void tst_KXNoteHttpsService::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip every test function, so no case runs
    // against a server that did not start.
    QVERIFY(m_server.start());
}

void tst_KXNoteHttpsService::init()
{
    // Qt Test calls init() before each data row, not only before each function. The requestCount()
    // checks rely on that: they count the requests of their own row alone.
    m_server.clearRules();
    m_server.clearRequests();
}

void tst_KXNoteHttpsService::codes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("timeout");
    // This column mixes two kinds of number: 0 or an HTTP status when the server answered, and a
    // Result enumerator cast to int when no usable answer came. The timeout column is in seconds.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("answer");
    QTest::newRow("200") << 200 << int(Srv::Answer) << "http" << 5 << 0 << "{\"ok\":1}";
    // The empty answer is compared with a string that starts out as "stale", so this row also
    // proves that a success without a body clears what the caller passed in.
    QTest::newRow("204 empty") << 204 << int(Srv::Answer) << "http" << 5 << 0 << "";
    // An error status must not cost the caller the body: the result is 500 and the answer is still
    // filled.
    QTest::newRow("500 keeps body") << 500 << int(Srv::Answer) << "http" << 5 << 500 << "{\"ok\":1}";
    QTest::newRow("401") << 401 << int(Srv::Answer) << "http" << 5 << 401 << "{\"ok\":1}";
    QTest::newRow("403") << 403 << int(Srv::Answer) << "http" << 5 << 403 << "{\"ok\":1}";
    // The one row that has to run into its timeout, so it gets 1 second instead of 5 to keep the
    // run short.
    QTest::newRow("hang times out") << 200 << int(Srv::Hang) << "http" << 1 << int(KXNoteHttpsService::Result::TimedOut) << "";
    QTest::newRow("dropped") << 200 << int(Srv::Drop) << "http" << 5 << int(KXNoteHttpsService::Result::NetworkError) << "";
    QTest::newRow("garbage") << 200 << int(Srv::Garbage) << "http" << 5 << int(KXNoteHttpsService::Result::NetworkError) << "";
}

void tst_KXNoteHttpsService::codes()
{
    QFETCH(int, status);
    QFETCH(int, action);
    QFETCH(QString, scheme);
    QFETCH(int, timeout);
    QFETCH(int, expected);
    QFETCH(QString, answer);
    Srv::Reply reply;
    reply.status = status;
    // The action travels through the table as an int because a QTest column type must be known to
    // Qt's meta type system, and int already is.
    reply.action = Srv::Action(action);
    // HTTP allows no body in a 204 response, so the reply is left empty for that status.
    reply.body = status == 204 ? QByteArray() : QByteArray("{\"ok\":1}");
    m_server.addRule("GET", "x", reply);
    QString got = "stale";
    const QString url = QStringLiteral("%1://127.0.0.1:%2/x").arg(scheme).arg(m_server.port());
    QCOMPARE(KXNoteHttpsService::requestByGet(url, "token:t", got, timeout), expected);
    QCOMPARE(got, answer);
}

void tst_KXNoteHttpsService::refusedConnection()
{
    // Listening on port 0 lets the system pick a free port. Closing the probe leaves a port number
    // that was valid a moment ago and now has no listener, which is what makes the connection
    // refused rather than time out.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QString answer;
    QCOMPARE(KXNoteHttpsService::requestByGet(QStringLiteral("http://127.0.0.1:%1/x").arg(port), "", answer, 5),
             int(KXNoteHttpsService::Result::ConnectionRefused));
}

void tst_KXNoteHttpsService::https_data()
{
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<int>("expected");
    // The same server and certificate are used in both rows; only the CaFile setting differs, so a
    // change in result can come from nothing else.
    QTest::newRow("untrusted certificate") << false << int(KXNoteHttpsService::Result::TlsFailure);
    QTest::newRow("CaFile trusts it") << true << 0;
}

void tst_KXNoteHttpsService::https()
{
    QFETCH(bool, trustCa);
    QFETCH(int, expected);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    KXTestCertificate cert;
    QVERIFY(KXTestCertificate::make(cert));
    QTemporaryDir dir;
    QFile caFile(dir.filePath("ca.pem"));
    QVERIFY(caFile.open(QIODevice::WriteOnly));
    // The server's own certificate doubles as the CA file, so no separate issuer has to be made
    // for the trusting row.
    caFile.write(cert.certPem);
    caFile.close();
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    // The setting sits in the application-wide singleton and has to be in place before the request
    // goes out. The untrusted row sets it to an empty string, so it does not depend on what an
    // earlier row left there.
    info->setAppInfo(kxAppInfo::CaFile, trustCa ? caFile.fileName() : QString());
    Srv tls;
    QVERIFY(tls.startTls(cert.certPem, cert.keyPem));
    tls.addJson("GET", "", "{\"secure\":true}");
    QString answer;
    QCOMPARE(KXNoteHttpsService::requestByGet(tls.baseUrl() + "x", "token:t", answer, 5), expected);
    // Ties the two outputs together: a refused certificate must leave no text in the answer, and a
    // trusted one must deliver some.
    QCOMPARE(answer.isEmpty(), expected != 0);
    if (expected == 0)
        QCOMPARE(tls.lastRequest().header("token"), QByteArray("t"));
    // The temporary directory with the certificate is removed when this function returns, so the
    // path must not stay in the shared settings.
    info->setAppInfo(kxAppInfo::CaFile, QString());
}

void tst_KXNoteHttpsService::wire_data()
{
    QTest::addColumn<QString>("method");
    // The body is both the input and the expected wire content. For PUT it is taken apart into
    // pairs first, and the service has to join them back to exactly these bytes.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("get") << "GET" << QByteArray() << QByteArray();
    // The value already holds %26 and %20. Encoding it again would send %2526, and decoding it
    // would turn %26 into a field separator.
    QTest::newRow("post sent as given") << "POST" << QByteArray("name=a%26b%20c&parent=%2F") << QByteArray("application/x-www-form-urlencoded");
    QTest::newRow("put params joined") << "PUT" << QByteArray("name=x%3Dy&folderId=1") << QByteArray("application/x-www-form-urlencoded");
    QTest::newRow("put no params") << "PUT" << QByteArray() << QByteArray("application/x-www-form-urlencoded");
    QTest::newRow("delete empty") << "DELETE" << QByteArray() << QByteArray();
}

void tst_KXNoteHttpsService::wire()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    m_server.addJson("", "", "{}");
    // The escapes in path and query carry meaning: a decoded %2F would add a path level, and a
    // decoded %26 would split the query. The target must reach the server unchanged.
    const QString url = m_server.baseUrl() + "a/b%2Fc?x=%26";
    QString answer;
    int res = -100;
    if (method == "GET") {
        res = KXNoteHttpsService::requestByGet(url, "token: tk:1", answer, 5);
    } else if (method == "POST") {
        res = KXNoteHttpsService::requestByPost(url, "token: tk:1", QString::fromUtf8(body), answer, 5);
    } else if (method == "PUT") {
        QList<QPair<QString, QString>> params;
        // For "name=x%3Dy&folderId=1" this gives the pairs (name, x%3Dy) and (folderId, 1), still
        // encoded. Splitting an empty body yields one empty part, which is dropped, so "put no
        // params" passes an empty list.
        for (const QByteArray& part : body.split('&'))
            if (!part.isEmpty())
                params.append({QString::fromUtf8(part.left(part.indexOf('='))), QString::fromUtf8(part.mid(part.indexOf('=') + 1))});
        res = KXNoteHttpsService::requestByPut(url, "token: tk:1", params, answer, 5);
    } else {
        res = KXNoteHttpsService::requestByDelete(url, "token: tk:1", QString(), answer, 5);
    }
    QCOMPARE(res, 0);
    QCOMPARE(answer, QString("{}"));
    QCOMPARE(m_server.requestCount(), 1);
    const Srv::Request r = m_server.lastRequest();
    QCOMPARE(QString::fromLatin1(r.method), method);
    QCOMPARE(r.target, QString("/a/b%2Fc?x=%26"));
    // The header was given as "token: tk:1". Only the first colon separates name from value, the
    // space after it goes, and the second colon stays in the value.
    QCOMPARE(r.header("token"), QByteArray("tk:1"));
    QCOMPARE(r.body, body);
    if (!contentType.isEmpty())
        QCOMPARE(r.header("content-type"), contentType);
}

void tst_KXNoteHttpsService::hostileHeaderSendsNothing_data()
{
    QTest::addColumn<QString>("header");
    QTest::newRow("lf") << "token:abc\nX-Evil: 1";
    QTest::newRow("cr") << "token:abc\rX-Evil: 1";
    QTest::newRow("crlf") << "token:abc\r\nX-Evil: 1";
    // The string is put together around QChar(0) because a plain literal would end at the embedded
    // null character.
    QTest::newRow("nul") << QString("token:ab") + QChar(0) + "c";
    QTest::newRow("no colon") << "tokenabc";
    QTest::newRow("empty name") << ":abc";
}

void tst_KXNoteHttpsService::hostileHeaderSendsNothing()
{
    QFETCH(QString, header);
    m_server.addJson("", "", "{}");
    QString answer;
    QCOMPARE(KXNoteHttpsService::requestByGet(m_server.baseUrl() + "x", header, answer, 5), -1);
    QCOMPARE(KXNoteHttpsService::requestByPost(m_server.baseUrl() + "x", header, "a=1", answer, 5), -1);
    // A later good request is the only thing the server ever saw.
    QCOMPARE(KXNoteHttpsService::requestByGet(m_server.baseUrl() + "x", "token:ok", answer, 5), 0);
    // If the refused GET or POST had gone out, the count would be 2 or 3 here.
    QCOMPARE(m_server.requestCount(), 1);
}

void tst_KXNoteHttpsService::stopEndsWaitQuickly_data()
{
    QTest::addColumn<bool>("explicitAbort");
    QTest::newRow("requestInterruption") << false;
    QTest::newRow("abortThread") << true;
}

void tst_KXNoteHttpsService::stopEndsWaitQuickly()
{
    QFETCH(bool, explicitAbort);
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("GET", "hang", hang);
    // Starts at a number that is not an expected result, so a worker that never stored one cannot
    // pass. Both values are atomic because the worker writes them and the test thread reads them.
    std::atomic<int> result{1000};
    std::atomic<qint64> endedAt{-1};
    QElapsedTimer clock;
    clock.start();
    const QString url = m_server.baseUrl() + "hang";
    QThread* thread = QThread::create([&]() {
        QString answer;
        result = KXNoteHttpsService::requestByGet(url, "token:t", answer, 60);
        endedAt = clock.elapsed();
    });
    thread->start();
    // The stop may come only once the server holds the request. Stopping earlier would test a
    // request that never started, which interruptedThreadSendsNothing() covers.
    QTRY_COMPARE(m_server.pendingCount(), 1);
    const qint64 stopAt = clock.elapsed();
    if (explicitAbort)
        QTRY_VERIFY(KXNoteHttpsService::abortThread(thread));
    else
        thread->requestInterruption();
    QVERIFY(thread->wait(5000));
    delete thread;
    QCOMPARE(result.load(), int(KXNoteHttpsService::Result::Aborted));
    // The worker takes its end time itself, so thread shutdown is not counted. With a 60 second
    // timeout, ending within 100 ms can only be the work of the stop.
    QVERIFY2(endedAt - stopAt < 100, qPrintable(QString::number(endedAt - stopAt)));
}

void tst_KXNoteHttpsService::interruptedThreadSendsNothing()
{
    m_server.addJson("", "", "{}");
    std::atomic<int> result{1000};
    const QString url = m_server.baseUrl() + "x";
    QThread* thread = QThread::create([&]() {
        // Asked for from inside the running thread, so the flag is surely set before the request
        // begins, whatever the thread scheduling.
        QThread::currentThread()->requestInterruption();
        QString answer;
        result = KXNoteHttpsService::requestByGet(url, "token:t", answer, 5);
    });
    thread->start();
    QVERIFY(thread->wait(5000));
    delete thread;
    QCOMPARE(result.load(), int(KXNoteHttpsService::Result::Aborted));
    QCOMPARE(m_server.requestCount(), 0);
}

void tst_KXNoteHttpsService::manyThreadsAtOnce()
{
    Srv::Reply slow;
    slow.body = "{}";
    // The delay holds each answer back long enough for requests of the four threads to overlap.
    slow.delayMs = 50;
    m_server.addRule("GET", "", slow);
    const QString url = m_server.baseUrl() + "x";
    std::atomic<int> ok{0};
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&]() {
            for (int n = 0; n < 3; ++n) {
                QString answer;
                if (KXNoteHttpsService::requestByGet(url, "token:t", answer, 5) == 0 && answer == "{}")
                    ++ok;
            }
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    // 4 threads with 3 requests each make 12. A failed request or a wrong answer text is not
    // counted and lowers the sum.
    QCOMPARE(ok.load(), 12);
}

void tst_KXNoteHttpsService::genericPostAddsBaseAddress()
{
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    m_server.addJson("POST", "velSpace/", "{\"status\":\"SUCCESS\"}");
    QString answer;
    // The path is relative: the service has to put the BaseUrl setting in front. That address ends
    // in a slash, so none is added here. The empty header argument must lead to no token header at
    // all.
    QCOMPARE(KXHttpService::sendbyHttpPost("velSpace/getAccessTokenV2", "a=1&b=%20", answer, false, QString(), 5), 0);
    const Srv::Request r = m_server.lastRequest();
    QCOMPARE(r.target, QString("/velSpace/getAccessTokenV2"));
    QCOMPARE(r.body, QByteArray("a=1&b=%20"));
    QVERIFY(!r.hasHeader("token"));
}

void tst_KXNoteHttpsService::quitEndsInterfaceWaits()
{
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("POST", "velSpace/getAccessTokenV2", hang);
    const QString url = m_server.baseUrl() + "velSpace/getAccessTokenV2";
    const int nTimeout = 5;
    QElapsedTimer clock;
    clock.start();
    // The user closes the window while a token answer is awaited (the service holds the
    // request); the host then asks for the token once more on its way out.
    QTimer quitOnArrival;
    // This timer can fire only if the waiting request keeps the event loop of this thread running,
    // so the case also depends on the wait not blocking events.
    quitOnArrival.setInterval(5);
    QObject::connect(&quitOnArrival, &QTimer::timeout, [this, &quitOnArrival] {
        if (m_server.pendingCount() > 0) {
            quitOnArrival.stop();
            QCoreApplication::exit(0);
        }
    });
    quitOnArrival.start();
    QString answer;
    QCOMPARE(KXNoteHttpsService::requestByPost(url, QString(), "a=1", answer, nTimeout),
             int(KXNoteHttpsService::Result::Aborted));
    // The second call must come back as Aborted without reaching the server; the request count of
    // 1 below proves it.
    QCOMPARE(KXNoteHttpsService::requestByPost(url, QString(), "a=1", answer, nTimeout),
             int(KXNoteHttpsService::Result::Aborted));
    // Both calls together must take less than a single timeout, so neither of them can have waited
    // its time out.
    QVERIFY2(clock.elapsed() < nTimeout * 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server.requests().size(), 1);
}

// Creates a QCoreApplication, which gives the event loop the requests and timers need without
// requiring a display.
QTEST_GUILESS_MAIN(tst_KXNoteHttpsService)
#include "tst_kxnotehttpsservice.moc"
