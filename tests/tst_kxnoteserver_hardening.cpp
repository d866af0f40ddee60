// The local note service against slow, flooding and greedy clients: idle and slow
// connections do not starve normal requests, every phase of a request has a deadline,
// connection caps make idle connections give way, headers and bodies are bounded
// before they cost memory (a body that will be refused is not read at all, and all
// bodies together stay within a budget), and its files are its owner's alone. Folders
// nested deep are tst_kxnoteserver_depth's.
#include "server/kxnotedocumentstore.h"
#include "server/kxnoteserver.h"
#include "server/kxnoteservicedb.h"
#include "server/kxsqltransaction.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestinprocessserver.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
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

// The envelope of an answer exchange() read (its body after the headers).
QJsonObject envelopeOf(const QByteArray& answer)
{
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

// An image upload's head: the page, the token (empty: none) and the length it announces.
QByteArray uploadHead(const QString& sPage, const QString& sToken, qint64 nLength)
{
    return "POST /page-api/" + sPage.toLatin1() + "/attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\n"
           + (sToken.isEmpty() ? QByteArray() : "token: " + sToken.toLatin1() + "\r\n")
           + "Content-Length: " + QByteArray::number(nLength) + "\r\n\r\n";
}

// The first bytes of a PNG, so an upload that is read whole is an image.
const QByteArray pngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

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
    void refusedBodiesAreNotRead_data();
    void refusedBodiesAreNotRead();
    void uploadsWithoutATokenHoldNoMemory();
    void bodiesBeyondTheirBudgetAreRefused_data();
    void bodiesBeyondTheirBudgetAreRefused();

    void dataFilesArePrivate();
    void logLinesShowRoutesNotIds();

private:
    qint64 medianListingMs(KXTestHttpClient& http, int nRounds);

    KXLocalNoteService m_service;
    QString m_token;
    QString m_root;
    QString m_page;        // a page of alice's
    QString m_bobPage;     // a page of bob's, not shared
    QString m_readShared;  // bob's page shared with alice to read
};

void TstKXNoteServerHardening::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login(QStringLiteral("alice"));
    m_token = user.value(QStringLiteral("token")).toString();
    m_root = user.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_token.isEmpty());
    KXTestHttpClient alice(m_service.baseUrl(), m_token);
    m_page = alice.post(QStringLiteral("documents"), "folder_id=" + m_root.toLatin1()).data().value("page_id").toString();
    const QJsonObject bob = m_service.login(QStringLiteral("bob"));
    KXTestHttpClient bobs(m_service.baseUrl(), bob.value(QStringLiteral("token")).toString());
    m_bobPage = bobs.post(QStringLiteral("documents"), "folder_id=" + bob.value(QStringLiteral("app_folder_id")).toString().toLatin1())
                    .data().value("page_id").toString();
    // The demo's "Quarterly report": bob's, shared with alice to read.
    for (const QJsonValue& share : alice.get(QStringLiteral("pages/shares?length=100")).data().value("shares").toArray()) {
        if (share.toObject().value("permission_type").toInt() == 0)
            m_readShared = share.toObject().value("page_id").toString();
    }
    QVERIFY(!m_page.isEmpty() && !m_bobPage.isEmpty() && !m_readShared.isEmpty());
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
    // connections before the newcomer arrives. The service's own command line sets the cap.
    KXTestInProcessServer service;
    QVERIFY2(service.start({"--threads", "2", "--max-connections-per-address", "8"}), service.lastError().c_str());
    KXNoteServer& capped = service.server();
    QCOMPARE(capped.config().limits.maxConnectionsPerAddress, 8);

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

void TstKXNoteServerHardening::refusedBodiesAreNotRead_data()
{
    // @TOKEN@ alice's token, @PAGE@ her page, @BOB@ a page of bob's, @SHARED@ bob's page
    // she may only read.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    const qint64 n20MiB = 20 * 1024 * 1024;
    QTest::newRow("20 MiB image without a token") << uploadHead("@PAGE@", QString(), n20MiB) << 401 << 401;
    QTest::newRow("20 MiB image with a refused token") << uploadHead("@PAGE@", QString(64, 'f'), n20MiB) << 401 << 401;
    QTest::newRow("image to someone else's page") << uploadHead("@BOB@", "@TOKEN@", n20MiB) << 200 << 40004;
    QTest::newRow("image through a read share") << uploadHead("@SHARED@", "@TOKEN@", n20MiB) << 200 << 40007;
    QTest::newRow("page save of someone else's page")
        << QByteArray("PUT /page-api/@BOB@ HTTP/1.1\r\nHost: 127.0.0.1\r\ntoken: @TOKEN@\r\nContent-Length: 900000\r\n\r\n")
        << 200 << 40004;
    QTest::newRow("body to an unknown route")
        << QByteArray("POST /no/such HTTP/1.1\r\nHost: 127.0.0.1\r\ntoken: @TOKEN@\r\nContent-Length: 900000\r\n\r\n")
        << 404 << 40004;
    QTest::newRow("token request of 100 kB")
        << QByteArray("POST /velSpace/getAccessTokenV2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n")
        << 413 << 40002;
}

// Only the head is sent: the answer comes at once and the connection closes, so the
// service needed none of the body (and held none of it).
void TstKXNoteServerHardening::refusedBodiesAreNotRead()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(int, code);
    head.replace("@TOKEN@", m_token.toLatin1()).replace("@PAGE@", m_page.toLatin1());
    head.replace("@BOB@", m_bobPage.toLatin1()).replace("@SHARED@", m_readShared.toLatin1());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(head);
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 5000);
    answer += socket.readAll();
    QCOMPARE(statusOf(answer), status);
    QCOMPARE(envelopeOf(answer).value("errCode").toInt(), code);
}

// 48 uploads of 20 MiB at once without a token, each sending its body as fast as the
// service takes it: every one is refused at its head, and the service's memory stays
// where it was (the old listener held all 960 MB before it answered 401).
void TstKXNoteServerHardening::uploadsWithoutATokenHoldNoMemory()
{
    const qint64 nIdle = KXTestSupport::residentKiB(m_service.processId());
    const qint64 nBody = 20 * 1024 * 1024;
    const QByteArray block(256 * 1024, 'x');
    Sockets sockets;
    std::vector<qint64> sent(48, 0);
    std::vector<QByteArray> answers(48);
    for (int i = 0; i < 48; ++i)
        sockets.push_back(connectTo(m_service.port(), uploadHead(m_page, QString(), nBody) + pngStart));
    qint64 nPeak = nIdle;
    const auto pump = [&] {
        bool bAllClosed = true;
        for (size_t i = 0; i < sockets.size(); ++i) {
            QTcpSocket& socket = *sockets[i];
            answers[i] += socket.readAll();
            if (socket.state() != QAbstractSocket::ConnectedState) {
                bAllClosed = bAllClosed && socket.state() == QAbstractSocket::UnconnectedState;
                continue;
            }
            bAllClosed = false;
            if (socket.bytesToWrite() < block.size() && sent[i] < nBody) {
                socket.write(block);
                sent[i] += block.size();
            }
        }
        nPeak = std::max(nPeak, KXTestSupport::residentKiB(m_service.processId()));
        return bAllClosed;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pump(), 30000);
    for (const QByteArray& answer : answers)
        QCOMPARE(statusOf(answer), 401);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    QVERIFY2(nPeak < nIdle + 64 * 1024, qPrintable(QStringLiteral("idle %1 KiB, peak %2 KiB").arg(nIdle).arg(nPeak)));
#endif
}

void TstKXNoteServerHardening::bodiesBeyondTheirBudgetAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("held");             // uploads of alice's that hold their place
    QTest::addColumn<qint64>("heldLength");
    QTest::addColumn<qint64>("nextLength");    // one more of hers: refused
    QTest::addColumn<bool>("othersServed");    // bob's upload of nextLength meanwhile
    QTest::newRow("all bodies together") << QStringList{"--max-body-bytes-in-flight", "2097152"} << 1
                                         << qint64(1536 * 1024) << qint64(1024 * 1024) << false;
    QTest::newRow("one account's uploads") << QStringList{"--max-uploads-per-account", "2"} << 2 << qint64(100000)
                                           << qint64(100000) << true;
}

// Uploads that send their bodies slowly hold their place; one more beyond the budget
// (or the account's slots) is refused at once with 503 and Retry-After, and served
// again once the others are gone.
void TstKXNoteServerHardening::bodiesBeyondTheirBudgetAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(int, held);
    QFETCH(qint64, heldLength);
    QFETCH(qint64, nextLength);
    QFETCH(bool, othersServed);
    // In this process, so the test sees what the listener holds.
    KXTestInProcessServer service;
    QVERIFY2(service.start(args), service.lastError().c_str());
    KXNoteServer& server = service.server();
    QString sAlicePage, sBobPage;
    const QString sAlice = service.signIn("alice", &sAlicePage), sBob = service.signIn("bob", &sBobPage);
    const QByteArray small = pngStart + QByteArray(32, 'p');
    const auto upload = [&](const QString& sPage, const QString& sToken, qint64 nLength, const QByteArray& body) {
        return exchange(server.port(), uploadHead(sPage, sToken, nLength) + body, 5000);
    };

    Sockets slow;
    for (int i = 0; i < held; ++i)
        slow.push_back(connectTo(server.port(), uploadHead(sAlicePage, sAlice, heldLength) + pngStart));
    QTRY_COMPARE(server.connections().inRequest, held);
    QTRY_COMPARE(server.connections().bodyBytes, size_t(held * heldLength));
    const QByteArray refused = upload(sAlicePage, sAlice, nextLength, QByteArray());
    QCOMPARE(statusOf(refused), 503);
    QVERIFY2(refused.contains("\r\nRetry-After: 2\r\n"), refused.constData());
    QCOMPARE(envelopeOf(refused).value("errCode").toInt(), 50001);
    // The budget is everyone's; the slots are each account's own.
    const QByteArray other = upload(sBobPage, sBob, nextLength, pngStart + QByteArray(int(nextLength) - pngStart.size(), 'p'));
    QCOMPARE(statusOf(other), othersServed ? 200 : 503);
    // Once the slow ones are gone, hers are served again.
    slow.clear();
    QTRY_COMPARE(server.connections().bodyBytes, size_t(0));
    QTRY_COMPARE(envelopeOf(upload(sAlicePage, sAlice, small.size(), small)).value("errCode").toInt(), 0);
}

QTEST_GUILESS_MAIN(TstKXNoteServerHardening)
#include "tst_kxnoteserver_hardening.moc"
