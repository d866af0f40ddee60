// A folder listing of tens of thousands of notes: it leaves in parts while it is
// written, so the service's memory does not grow with its size even when several
// clients list at once; start/length give a window of it.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestsupport.h"

#include "server/kxnoteservicedb.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxsqltransaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// About 40 MB of answer; an instrumented build, ten times slower, lists 12,000 (still
// many parts) and skips the memory figure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int NoteCount = 12000;
#else
const int NoteCount = 120000;
#endif
// Notes of the small folder made with one time.
const int SameTimeNotes = 30;

// One raw listing request; counts the answer's bytes and keeps only its head.
struct Listing {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray head;
    qint64 bytes = 0;
};

} // namespace

class TstKXNoteServerListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longListingLeavesInParts();
    void parallelListingsKeepMemoryBounded();
    void windowOfAListing_data();
    void windowOfAListing();
    void smallFolderKeepsTitles_data();
    void smallFolderKeepsTitles();
    void smallFolderInTheOrderOfItsWindows();

private:
    QJsonArray listNotes(const QString& sFolder, const QString& sQuery = QString());

    KXLocalNoteService m_service;
    QString m_token;
    QString m_root;
    QString m_small;   // a folder of a few notes, answered whole
    QString m_smallToken;
};

void TstKXNoteServerListing::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login(QStringLiteral("alice"));
    m_root = user.value(QStringLiteral("app_folder_id")).toString();
    const std::string sOwner = user.value(QStringLiteral("id")).toString().toStdString();
    QVERIFY(!m_root.isEmpty());
    // Another account's root: its few notes leave the large folder's figures alone.
    const QJsonObject bob = m_service.login(QStringLiteral("bob"));
    m_small = bob.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_small.isEmpty());
    QVERIFY(m_service.stop());
    {
        // Written with the service's own store code while it is down: one transaction.
        KXNoteServiceDb database;
        std::string sError;
        QVERIFY2(database.open(m_service.databaseLocation().toStdString(), sError), sError.c_str());
        KXNoteServiceDb::Lease lease = database.acquire();
        QVERIFY(lease.isValid());
        KXSqlTransaction transaction(*lease, KXSqlTransaction::Write);
        KXNoteRow row;
        for (int i = 0; i < NoteCount; ++i) {
            QVERIFY(KXNoteDocumentStore::insertNote(*lease, sOwner, m_root.toStdString(),
                                                    "Note number " + std::to_string(i), std::string(), row));
        }
        // All changed in one millisecond: only the order they were made in tells them apart.
        for (int i = 0; i < SameTimeNotes; ++i) {
            QVERIFY(KXNoteDocumentStore::insertNote(*lease, bob.value(QStringLiteral("id")).toString().toStdString(),
                                                    m_small.toStdString(), "same time " + std::to_string(i),
                                                    std::string(), row));
        }
        KXSqlStatement notes = lease->prepare("UPDATE documents SET created_at = 1700000000000,"
                                              " updated_at = 1700000000000 WHERE folder_id = ?1");
        KXSqlStatement pages = lease->prepare("UPDATE pages SET updated_at = 1700000000000"
                                              " WHERE id IN (SELECT page_id FROM documents WHERE folder_id = ?1)");
        notes.bind(1, m_small.toStdString());
        pages.bind(1, m_small.toStdString());
        QVERIFY(notes.exec() && pages.exec());
        QVERIFY(transaction.commit());
    }
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    m_token = m_service.token(QStringLiteral("alice"));
    QVERIFY(!m_token.isEmpty());
    m_smallToken = m_service.token(QStringLiteral("bob"));
    QVERIFY(!m_smallToken.isEmpty());
}

QJsonArray TstKXNoteServerListing::listNotes(const QString& sFolder, const QString& sQuery)
{
    KXTestHttpClient http(m_service.baseUrl(), sFolder == m_small ? m_smallToken : m_token);
    const KXTestHttpReply reply = http.get(QStringLiteral("documents?folder=") + sFolder + sQuery);
    if (reply.status != 200 || reply.errCode() != 0)
        return QJsonArray();
    return reply.data().value(QStringLiteral("documents")).toArray();
}

void TstKXNoteServerListing::longListingLeavesInParts()
{
    KXTestHttpClient http(m_service.baseUrl(), m_token);
    const KXTestHttpReply reply = http.get(QStringLiteral("documents?folder=") + m_root);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Transfer-Encoding").toLower(), QByteArray("chunked"));
    QCOMPARE(reply.errCode(), 0);
    const QJsonObject data = reply.data();
    QCOMPARE(data.value(QStringLiteral("documents")).toArray().size(), NoteCount);
    QCOMPARE(data.value(QStringLiteral("parent")).toObject().value(QStringLiteral("id")).toString(), m_root);
    // A short listing still leaves whole, with its length.
    const KXTestHttpReply shortOne = http.get(QStringLiteral("documents?folder=") + m_root + QStringLiteral("&start=0&length=5"));
    QVERIFY(shortOne.header("Transfer-Encoding").isEmpty());
    QVERIFY(!shortOne.header("Content-Length").isEmpty());
}

void TstKXNoteServerListing::parallelListingsKeepMemoryBounded()
{
    const qint64 nPid = m_service.processId();
    const qint64 nBefore = KXTestSupport::residentKiB(nPid);
    QVERIFY(nBefore > 0);
    std::vector<Listing> listings(8);
    const QByteArray request = "GET /documents?folder=" + m_root.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\ntoken: "
                               + m_token.toLatin1() + "\r\nConnection: close\r\n\r\n";
    qint64 nPeak = nBefore;
    for (Listing& listing : listings) {
        listing.socket = std::make_unique<QTcpSocket>();
        QTcpSocket* pSocket = listing.socket.get();
        connect(pSocket, &QTcpSocket::readyRead, this, [&listing, pSocket, nPid, &nPeak] {
            const QByteArray part = pSocket->readAll();
            if (listing.head.size() < 256)
                listing.head += part.left(256);
            listing.bytes += part.size();
            nPeak = std::max(nPeak, KXTestSupport::residentKiB(nPid));
        });
        pSocket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_service.port()));
        pSocket->write(request);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(listings.begin(), listings.end(), [](const Listing& l) {
                                 return l.socket->state() == QAbstractSocket::UnconnectedState;
                             }),
                             60000);
    const qint64 nAnswerKiB = listings.front().bytes / 1024;
    for (const Listing& listing : listings) {
        QVERIFY(listing.head.startsWith("HTTP/1.1 200"));
        QVERIFY(listing.bytes > NoteCount * 100);
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's own bookkeeping holds freed memory; the figure says nothing here");
#endif
    // Eight whole answers would cost at least eight times an answer; parts cost a fixed
    // amount per listing (about 7 MiB with its database cache), whatever the size.
    QVERIFY2(nPeak - nBefore < nAnswerKiB * 3,
             qPrintable(QStringLiteral("before %1 KiB, peak %2 KiB, one answer %3 KiB").arg(nBefore).arg(nPeak).arg(nAnswerKiB)));
}

void TstKXNoteServerListing::windowOfAListing_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("errCode");
    QTest::addColumn<int>("notes");
    QTest::newRow("first five") << QStringLiteral("&start=0&length=5") << 0 << 5;
    QTest::newRow("the last three") << QStringLiteral("&start=%1&length=10").arg(NoteCount - 3) << 0 << 3;
    QTest::newRow("beyond the end") << QStringLiteral("&start=%1").arg(NoteCount + 5) << 0 << 0;
    QTest::newRow("length capped at 1000") << QStringLiteral("&length=5000") << 0 << 1000;
    QTest::newRow("negative start") << QStringLiteral("&start=-1") << 40002 << 0;
    QTest::newRow("length not a number") << QStringLiteral("&length=ten") << 40002 << 0;
}

void TstKXNoteServerListing::windowOfAListing()
{
    QFETCH(QString, query);
    QFETCH(int, errCode);
    QFETCH(int, notes);
    KXTestHttpClient http(m_service.baseUrl(), m_token);
    const KXTestHttpReply reply = http.get(QStringLiteral("documents?folder=") + m_root + query);
    QCOMPARE(reply.errCode(), errCode);
    if (errCode != 0)
        return;
    const QJsonObject data = reply.data();
    QCOMPARE(data.value(QStringLiteral("documents")).toArray().size(), notes);
    QCOMPARE(data.value(QStringLiteral("total")).toInt(), NoteCount);
    QCOMPARE(data.value(QStringLiteral("parent")).toObject().value(QStringLiteral("id")).toString(), m_root);
}

void TstKXNoteServerListing::smallFolderKeepsTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" and \"bye\"");
    QTest::newRow("backslashes") << QStringLiteral("C:\\notes\\n\\u0041\\");
    QTest::newRow("JSON inside") << QStringLiteral("{\"a\":[1,\"\\\"\"]}");
    QTest::newRow("non-BMP and Chinese") << QString::fromUtf8("\xf0\x9f\x98\x80 \xe7\xac\x94\xe8\xae\xb0 \xf0\x9d\x84\x9e");
    QTest::newRow("eight-byte runs") << QStringLiteral("abcdefg\"abcdefgh\\abcdefghi");
    QTest::newRow("one character") << QStringLiteral("\"");
}

// Each note created in the small folder is listed with exactly its title, in the record
// and in its page.
void TstKXNoteServerListing::smallFolderKeepsTitles()
{
    QFETCH(QString, title);
    KXTestHttpClient http(m_service.baseUrl(), m_smallToken);
    const KXTestHttpReply created = http.post(QStringLiteral("documents"),
        KXTestHttpClient::form({{QStringLiteral("folder_id"), m_small}, {QStringLiteral("title"), title}}));
    QCOMPARE(created.errCode(), 0);
    const QString sId = created.data().value(QStringLiteral("id")).toString();
    const QJsonArray notes = listNotes(m_small);
    const auto it = std::find_if(notes.begin(), notes.end(), [&sId](const QJsonValue& note) {
        return note.toObject().value(QStringLiteral("id")).toString() == sId;
    });
    QVERIFY(it != notes.end());
    QCOMPARE(it->toObject().value(QStringLiteral("title")).toString(), title);
    QCOMPARE(it->toObject().value(QStringLiteral("page")).toObject().value(QStringLiteral("title")).toString(), title);
    // The listing of the folder is the listing of one window over all of it.
    QCOMPARE(QJsonDocument(notes).toJson(), QJsonDocument(listNotes(m_small, QStringLiteral("&start=0&length=1000"))).toJson());
}

// A whole folder comes in the order its windows give: latest change first, notes changed
// in the same millisecond the one made last first.
void TstKXNoteServerListing::smallFolderInTheOrderOfItsWindows()
{
    const QJsonArray whole = listNotes(m_small);
    QVERIFY(whole.size() >= SameTimeNotes);
    QStringList wholeIds, windowIds;
    for (const QJsonValue& note : whole)
        wholeIds << note.toObject().value(QStringLiteral("id")).toString();
    for (int i = 0; i < whole.size(); ++i) {
        const QJsonArray one = listNotes(m_small, QStringLiteral("&start=%1&length=1").arg(i));
        QCOMPARE(one.size(), 1);
        windowIds << one.first().toObject().value(QStringLiteral("id")).toString();
    }
    QCOMPARE(wholeIds, windowIds);
    QStringList sameTime;
    for (int i = 1; i < whole.size(); ++i) {
        const QString sBefore = whole.at(i - 1).toObject().value(QStringLiteral("updated_at")).toString();
        const QString sAfter = whole.at(i).toObject().value(QStringLiteral("updated_at")).toString();
        QVERIFY(sBefore >= sAfter);
    }
    for (const QJsonValue& note : whole) {
        const QString sTitle = note.toObject().value(QStringLiteral("title")).toString();
        if (sTitle.startsWith(QStringLiteral("same time ")))
            sameTime << sTitle;
    }
    QStringList expected;
    for (int i = SameTimeNotes - 1; i >= 0; --i)
        expected << QStringLiteral("same time %1").arg(i);
    QCOMPARE(sameTime, expected);
}

QTEST_GUILESS_MAIN(TstKXNoteServerListing)
#include "tst_kxnoteserver_listing.moc"
