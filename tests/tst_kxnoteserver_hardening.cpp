// The local note service against slow, flooding and greedy clients: idle and slow
// connections do not starve normal requests, every phase of a request has a deadline,
// connection caps make idle connections give way, headers and bodies are bounded
// before they cost memory, and its files are its owner's alone.
#include "server/kxnotedocumentstore.h"
#include "server/kxnoteserver.h"
#include "server/kxnoteservicedb.h"
#include "server/kxsqltransaction.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Kinds of greedy clients a row opens.
struct Load {
    int idle = 0;         // connect and send nothing
    int slowHeaders = 0;  // half a request line and header, then nothing
    int slowUploads = 0;  // full headers, a few bytes of a large body
};

std::unique_ptr<QTcpSocket> connectTo(int nPort, const QByteArray& first = QByteArray())
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(nPort));
    if (!first.isEmpty())
        socket->write(first);
    return socket;
}

bool allConnected(const Sockets& sockets)
{
    return std::all_of(sockets.begin(), sockets.end(), [](const std::unique_ptr<QTcpSocket>& s) {
        return s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() == 0;
    });
}

// Connected with everything sent, or already closed by the service (an idle
// connection that gave way to a newer one).
bool allSettled(const Sockets& sockets)
{
    return std::all_of(sockets.begin(), sockets.end(), [](const std::unique_ptr<QTcpSocket>& s) {
        return s->state() == QAbstractSocket::UnconnectedState
               || (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() == 0);
    });
}

// Writes the request, then reads until the status line and the connection end arrive.
QByteArray exchange(int nPort, const QByteArray& request, int nWaitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(nPort));
    if (!socket.waitForConnected(nWaitMs))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < nWaitMs && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

int statusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

class TstKXNoteServerHardening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void busyClientsDoNotStarveRequests_data();
    void busyClientsDoNotStarveRequests();
    void everyPhaseHasADeadline_data();
    void everyPhaseHasADeadline();
    void largeAnswerReachesSlowReaders();
    void fullAddressMakesIdleConnectionsGiveWay_data();
    void fullAddressMakesIdleConnectionsGiveWay();
    void oversizedHeadersAreRefused_data();
    void oversizedHeadersAreRefused();
    void headerFloodKeepsMemoryBounded();
    void chunkedBodyIsRefusedAtTheLimit();
    void dataFilesArePrivate();
    void logLinesShowRoutesNotIds();

private:
    qint64 medianListingMs(KXTestHttpClient& http, int nRounds);

    KXLocalNoteService m_service;
    QString m_token;
    QString m_root;
};

void TstKXNoteServerHardening::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login(QStringLiteral("alice"));
    m_token = user.value(QStringLiteral("token")).toString();
    m_root = user.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_token.isEmpty());
}

qint64 TstKXNoteServerHardening::medianListingMs(KXTestHttpClient& http, int nRounds)
{
    std::vector<qint64> times;
    for (int i = 0; i < nRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const KXTestHttpReply reply = http.get(QStringLiteral("documents?folder=") + m_root);
        // A time out (status 0) or a refusal counts as unbounded.
        times.push_back(reply.status == 200 && reply.errCode() == 0 ? clock.elapsed() : 1000000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void TstKXNoteServerHardening::busyClientsDoNotStarveRequests_data()
{
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("slowHeaders");
    QTest::addColumn<int>("slowUploads");
    QTest::newRow("600 idle connections") << 600 << 0 << 0;
    QTest::newRow("40 slow headers") << 0 << 40 << 0;
    QTest::newRow("40 slow uploads") << 0 << 0 << 40;
    QTest::newRow("all of them") << 600 << 40 << 40;
}

void TstKXNoteServerHardening::busyClientsDoNotStarveRequests()
{
    QFETCH(int, idle);
    QFETCH(int, slowHeaders);
    QFETCH(int, slowUploads);
    KXTestHttpClient http(m_service.baseUrl(), m_token);
    const qint64 nUnloaded = std::max<qint64>(1, medianListingMs(http, 5));

    Sockets sockets;
    for (int i = 0; i < slowHeaders; ++i)
        sockets.push_back(connectTo(m_service.port(), "GET /documents?folder=x HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Sl"));
    // With a token: a body without one is refused before it is read.
    for (int i = 0; i < slowUploads; ++i)
        sockets.push_back(connectTo(m_service.port(),
                                    "POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 900000\r\ntoken: "
                                        + m_token.toLatin1()
                                        + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nname=slo"));
    // Their first bytes are out before the idle ones come: a connection that has sent
    // nothing yet is idle.
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(sockets), 20000);
    for (int i = 0; i < idle; ++i)
        sockets.push_back(connectTo(m_service.port()));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(sockets), 20000);
    // The slow ones are not idle: none of them gave way.
    const Sockets::const_iterator slowEnd = sockets.begin() + slowHeaders + slowUploads;
    QVERIFY(std::all_of(sockets.cbegin(), slowEnd, [](const std::unique_ptr<QTcpSocket>& s) {
        return s->state() == QAbstractSocket::ConnectedState;
    }));

    // A fresh client, as the module is after a restart.
    KXTestHttpClient fresh(m_service.baseUrl(), m_token);
    const qint64 nLoaded = medianListingMs(fresh, 5);
    QVERIFY2(nLoaded <= 50 * nUnloaded,
             qPrintable(QStringLiteral("unloaded %1 ms, loaded %2 ms").arg(nUnloaded).arg(nLoaded)));
}

void TstKXNoteServerHardening::everyPhaseHasADeadline_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("trickle");
    QTest::newRow("idle connection") << QByteArray() << QByteArray();
    QTest::newRow("headers a byte at a time") << QByteArray("GET /trashes HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                                              << QByteArray("X");
    // @TOKEN@: a valid token (a body without one is refused before it is read).
    QTest::newRow("body a byte at a time")
        << QByteArray("POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\ntoken: @TOKEN@\r\n\r\n")
        << QByteArray("a");
}

void TstKXNoteServerHardening::everyPhaseHasADeadline()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, trickle);
    KXLocalNoteService strict;
    QVERIFY2(strict.start(QString(), {"--idle-timeout", "1", "--header-timeout", "1", "--body-timeout", "1"}),
             qPrintable(strict.lastError()));
    if (first.contains("@TOKEN@"))
        first.replace("@TOKEN@", strict.token(QStringLiteral("alice")).toLatin1());
    auto socket = connectTo(strict.port(), first);
    QTRY_VERIFY(socket->state() == QAbstractSocket::ConnectedState);
    // A byte every 100 ms keeps the connection busy, never idle for long.
    QTimer trickler;
    int nSent = 0;
    connect(&trickler, &QTimer::timeout, this, [&] {
        if (!trickle.isEmpty() && socket->state() == QAbstractSocket::ConnectedState && socket->write(trickle) > 0)
            ++nSent;
    });
    trickler.start(100);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 8000);
    // Closed by the deadline of its phase, not by the first pause.
    if (!trickle.isEmpty())
        QVERIFY2(nSent >= 5, qPrintable(QString::number(nSent)));
}

// A whole answer of some 600 KB (a listing, written by the worker that made it) to
// readers slower than the socket: each gets every byte, another client is answered
// meanwhile, and the connection takes its next request.
void TstKXNoteServerHardening::largeAnswerReachesSlowReaders()
{
    KXLocalNoteService one;
    QVERIFY2(one.start(QString(), {"--threads", "2", "--cache-bytes", "0"}), qPrintable(one.lastError()));
    const QJsonObject user = one.login(QStringLiteral("alice"));
    const QString sRoot = user.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(one.stop());
    {
        KXNoteServiceDb database;
        std::string sError;
        QVERIFY2(database.open(one.databaseLocation().toStdString(), sError), sError.c_str());
        KXNoteServiceDb::Lease lease = database.acquire();
        KXSqlTransaction transaction(*lease, KXSqlTransaction::Write);
        KXNoteRow row;
        for (int i = 0; i < 1600; ++i) {
            QVERIFY(KXNoteDocumentStore::insertNote(*lease, user.value(QStringLiteral("id")).toString().toStdString(),
                                                    sRoot.toStdString(), "Note number " + std::to_string(i),
                                                    std::string(), row));
        }
        QVERIFY(transaction.commit());
    }
    QVERIFY2(one.restart(), qPrintable(one.lastError()));
    const QString sToken = one.token(QStringLiteral("alice"));
    KXTestHttpClient http(one.baseUrl(), sToken);
    const KXTestHttpReply whole = http.get(QStringLiteral("documents?folder=") + sRoot);
    QCOMPARE(whole.status, 200);
    QVERIFY2(whole.body.size() > 500 * 1024 && whole.header("Transfer-Encoding").isEmpty(),
             qPrintable(QString::number(whole.body.size())));

    const QByteArray request = "GET /documents?folder=" + sRoot.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\ntoken: "
                               + sToken.toUtf8() + "\r\n\r\n";
    // As many such readers as workers.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    std::vector<QByteArray> received(2);
    for (int i = 0; i < 2; ++i) {
        slow.push_back(connectTo(one.port(), request));
        slow.back()->setReadBufferSize(4096);
    }
    QTRY_VERIFY(std::all_of(slow.begin(), slow.end(), [](const std::unique_ptr<QTcpSocket>& socket) {
        return socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0;
    }));
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        for (size_t i = 0; i < slow.size(); ++i)
            received[i] += slow[i]->read(16 * 1024);
    });
    reader.start(5);
    // Meanwhile the workers answer someone else.
    const KXTestHttpReply other = http.get(QStringLiteral("folders/") + sRoot + QStringLiteral("/children"));
    QCOMPARE(other.status, 200);
    QCOMPARE(other.errCode(), 0);
    const auto bodyOf = [](const QByteArray& answer) {
        const int nEnd = answer.indexOf("\r\n\r\n");
        return nEnd < 0 ? QByteArray() : answer.mid(nEnd + 4);
    };
    for (size_t i = 0; i < slow.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(bodyOf(received[i]).size() >= whole.body.size(), 20000);
        QCOMPARE(bodyOf(received[i]), whole.body);
    }
    // Still open for the next request.
    received[0].clear();
    slow[0]->write(request);
    QTRY_VERIFY_WITH_TIMEOUT(bodyOf(received[0]).size() >= whole.body.size(), 20000);
    QVERIFY(received[0].startsWith("HTTP/1.1 200"));
}

void TstKXNoteServerHardening::fullAddressMakesIdleConnectionsGiveWay_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("served");
    QTest::newRow("idle connections give way") << false << true;
    QTest::newRow("busy connections keep their place") << true << false;
}

void TstKXNoteServerHardening::fullAddressMakesIdleConnectionsGiveWay()
{
    QFETCH(bool, busy);
    QFETCH(bool, served);
    // In this process, so the test sees the listener's own count of waiting and busy
    // connections before the newcomer arrives.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The service's own command line sets the cap.
    const std::string sDir = dir.path().toStdString();
    const char* const args[] = {"kxnote-server", "--port", "0", "--data", sDir.c_str(), "--threads", "2",
                                "--max-connections-per-address", "8"};
    KXNoteServerConfig config;
    std::string sError;
    QCOMPARE(config.parseArguments(int(std::size(args)), const_cast<char**>(args), sError), KXNoteServerConfig::Run);
    QCOMPARE(config.limits.maxConnectionsPerAddress, 8);
    config.appCode = "hardening-app";
    config.signKey = "hardening-sign-value";
    KXNoteServer capped(config);
    QVERIFY2(capped.open(sError) && capped.bind(sError), sError.c_str());
    std::thread serving([&capped] { capped.run(); });
    struct Stop {
        KXNoteServer& server;
        std::thread& thread;
        ~Stop() { server.stop(); thread.join(); }
    } stop{capped, serving};

    Sockets sockets;
    for (int i = 0; i < 8; ++i)
        sockets.push_back(connectTo(capped.port(), busy ? QByteArray("GET /trashes HTTP/1.1\r\nHo") : QByteArray()));
    QTRY_VERIFY(allConnected(sockets));
    // Idle: all eight wait for a first byte. Busy: the service has read all eight partial
    // headers.
    QTRY_COMPARE_WITH_TIMEOUT(busy ? capped.connections().inRequest : capped.connections().waiting, 8, 10000);
    QCOMPARE(capped.connections().open, 8);
    const QByteArray answer = exchange(capped.port(), "GET /trashes HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                       5000);
    QCOMPARE(statusOf(answer) == 401, served);
    if (!busy)
        QTRY_VERIFY(sockets.front()->state() == QAbstractSocket::UnconnectedState);
    else
        QCOMPARE(capped.connections().inRequest, 8);
}

void TstKXNoteServerHardening::oversizedHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("150 header lines") << many << 431;
    QTest::newRow("one 20 kB header") << QByteArray("X-Big: " + QByteArray(20000, 'a') + "\r\n") << 431;
    QByteArray tiny;
    for (int i = 0; i < 60000; ++i)
        tiny += "a:\r\n";
    QTest::newRow("60,000 tiny headers") << tiny << 431;
    QTest::newRow("99 header lines") << many.left(many.indexOf("X-97:")) << 401;
}

void TstKXNoteServerHardening::oversizedHeadersAreRefused()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    const QByteArray answer = exchange(m_service.port(),
                                       "GET /trashes HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    QCOMPARE(statusOf(answer), status);
    QVERIFY(answer.contains("\"status\":\"failed\""));
}

void TstKXNoteServerHardening::headerFloodKeepsMemoryBounded()
{
    const qint64 nIdle = KXTestSupport::residentKiB(m_service.processId());
    QVERIFY(nIdle > 0);
    QByteArray flood = "GET /trashes HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (flood.size() < 2 * 1024 * 1024)
        flood += "a:\r\n";
    Sockets sockets;
    for (int i = 0; i < 16; ++i)
        sockets.push_back(connectTo(m_service.port(), flood));
    qint64 nPeak = nIdle;
    // Until the service has closed every flooding connection.
    QTRY_VERIFY_WITH_TIMEOUT((nPeak = std::max(nPeak, KXTestSupport::residentKiB(m_service.processId())),
                              std::all_of(sockets.begin(), sockets.end(), [](const std::unique_ptr<QTcpSocket>& s) {
                                  s->readAll();
                                  return s->state() == QAbstractSocket::UnconnectedState;
                              })),
                             15000);
    // 16 × 2 MiB of headers were sent; the header limit keeps each at 16 KiB. A sanitizer
    // build keeps freed memory in its own bookkeeping, so there only the answer counts.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    QVERIFY2(nPeak < nIdle + 32 * 1024, qPrintable(QStringLiteral("idle %1 KiB, peak %2 KiB").arg(nIdle).arg(nPeak)));
#endif
    KXTestHttpClient http(m_service.baseUrl(), m_token);
    QCOMPARE(http.get(QStringLiteral("trashes")).errCode(), 0);
}

void TstKXNoteServerHardening::chunkedBodyIsRefusedAtTheLimit()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\ntoken: " + m_token.toLatin1()
                 + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n");
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    qint64 nSent = 0;
    QByteArray answer;
    // Up to 256 MiB; the old listener read all of it before it answered.
    while (nSent < 256LL * 1024 * 1024 && answer.isEmpty() && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.bytesToWrite() < 4 * chunk.size()) {
            socket.write(chunk);
            nSent += chunk.size();
        }
        socket.waitForBytesWritten(20);
        answer += socket.readAll();
    }
    socket.waitForReadyRead(2000);
    answer += socket.readAll();
    QCOMPARE(statusOf(answer), 413);
    // 1 MiB of body, what is drained after the answer (4 MiB at most) and socket buffers.
    QVERIFY2(nSent < 24LL * 1024 * 1024, qPrintable(QString::number(nSent)));
}

void TstKXNoteServerHardening::dataFilesArePrivate()
{
    if (KXLocalNoteService::usesPostgres())
        QSKIP("the data lives in the PostgreSQL server, not in files of the service");
    const QString sDir = m_service.dataDir();
    // A write makes sure the -wal and -shm files exist.
    KXTestHttpClient http(m_service.baseUrl(), m_token);
    QCOMPARE(http.post(QStringLiteral("folders"), "name=Private&parent=" + m_root.toLatin1()).errCode(), 0);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(sDir).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    for (const char* sName : {"kxnote.db", "kxnote.db-wal", "kxnote.db-shm"}) {
        const QByteArray path = QFile::encodeName(sDir + QLatin1Char('/') + QLatin1String(sName));
        QVERIFY2(::stat(path.constData(), &info) == 0, sName);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
}

void TstKXNoteServerHardening::logLinesShowRoutesNotIds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    KXLocalNoteService verbose;
    verbose.setErrorFile(dir.filePath(QStringLiteral("service.log")));
    QVERIFY2(verbose.start(QString(), {"--verbose"}), qPrintable(verbose.lastError()));
    const QString sSecret = QStringLiteral("secret0123456789abcdef");
    const QString sToken = verbose.token(QStringLiteral("alice"));
    KXTestHttpClient http(verbose.baseUrl(), sToken);
    http.put(QStringLiteral("documents/") + sSecret + QStringLiteral("/moveTo"), "folderId=" + sSecret.toLatin1());
    http.get(QStringLiteral("documents?folder=") + sSecret);
    http.get(QStringLiteral("no/such/") + sSecret);
    exchange(verbose.port(), sSecret.toLatin1() + " /trashes HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(verbose.stop());
    QFile log(dir.filePath(QStringLiteral("service.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains("PUT documents/*/moveTo 200"), text.constData());
    QVERIFY2(text.contains("GET documents 200"), text.constData());
    QVERIFY(!text.contains(sSecret.toLatin1()));
    QVERIFY(!text.contains(sToken.toLatin1()));
}

QTEST_GUILESS_MAIN(TstKXNoteServerHardening)
#include "tst_kxnoteserver_hardening.moc"
