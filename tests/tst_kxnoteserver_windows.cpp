// Windows of a folder listing (start/length) and the cursor each window gives for the
// next ("next"): walking a folder by cursors gives exactly the windows of walking it by
// start — the same entries in the same order, the same total — across folders and notes
// and across notes of one millisecond, and a cursor keeps its place when what it
// pointed at is gone. The ties are made on purpose, in the storage.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxteststorage.h"

#include <QHash>
#include <QJsonArray>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// A window as a client sees it: folder ids, then note ids, then what it says of the rest.
struct Window {
    QStringList ids;
    int total = -1;
    QString next;
    int errCode = -1;
};

// Twenty notes changed in one millisecond, eight in another, six of their own; the
// folders' names sort differently by case and script.
const char* const FolderNames[] = {"b", "B", "a", "c c", "\xe7\xac\x94\xe8\xae\xb0"};
const int TiedNotes = 20;
const int PairedNotes = 8;
const int OwnNotes = 6;
const char* const OneTimeEach[] = {
    "UPDATE pages SET updated_at = 1700000000000 WHERE title LIKE 'tie %'",
    "UPDATE pages SET updated_at = 1700000000500 WHERE title LIKE 'pair %'",
    "UPDATE documents SET updated_at = 1600000000000",
};

} // namespace

class TstKXNoteServerWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursorWindowsAreTheStartWindows_data();
    void cursorWindowsAreTheStartWindows();
    void cursorWinsOverStart();
    void cursorKeepsItsPlaceWhenItsEntryGoes();
    void badCursorsAreRefused_data();
    void badCursorsAreRefused();

private:
    Window window(const QString& sQuery);
    QStringList whole();
    QString createNote(const QString& sTitle);

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_folder;
};

QString TstKXNoteServerWindows::createNote(const QString& sTitle)
{
    return m_http->post(QStringLiteral("documents"),
                        KXTestHttpClient::form({{QStringLiteral("folder_id"), m_folder}, {QStringLiteral("title"), sTitle}}))
        .data().value(QStringLiteral("id")).toString();
}

void TstKXNoteServerWindows::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    const QString sRoot = alice.value(QStringLiteral("app_folder_id")).toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value(QStringLiteral("token")).toString());
    m_folder = m_http->post(QStringLiteral("folders"),
                            KXTestHttpClient::form({{QStringLiteral("name"), QStringLiteral("Windows")},
                                                    {QStringLiteral("parent"), sRoot}}))
                   .data().value(QStringLiteral("id")).toString();
    QVERIFY(!m_folder.isEmpty());
    for (const char* sName : FolderNames) {
        QCOMPARE(m_http->post(QStringLiteral("folders"),
                              KXTestHttpClient::form({{QStringLiteral("name"), QString::fromUtf8(sName)},
                                                      {QStringLiteral("parent"), m_folder}})).errCode(), 0);
    }
    // Made in turns, so neither the ids nor the titles say the order they were made in.
    for (int i = 0; i < TiedNotes; ++i) {
        QVERIFY(!createNote(QStringLiteral("tie %1").arg((i * 7) % TiedNotes)).isEmpty());
        if (i < PairedNotes)
            QVERIFY(!createNote(QStringLiteral("pair %1").arg(i)).isEmpty());
        if (i < OwnNotes)
            QVERIFY(!createNote(QStringLiteral("own %1").arg(i)).isEmpty());
    }
    QVERIFY(m_service.stop());
    QString sError;
    QVERIFY2(KXTestStorage::run(m_service.storageLocation(),
                                std::vector<const char*>(std::begin(OneTimeEach), std::end(OneTimeEach)), sError),
             qPrintable(sError));
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    m_http->setBaseUrl(m_service.baseUrl());
}

Window TstKXNoteServerWindows::window(const QString& sQuery)
{
    const KXTestHttpReply reply = m_http->get(QStringLiteral("documents?folder=") + m_folder + sQuery);
    Window result;
    result.errCode = reply.errCode();
    const QJsonObject data = reply.data();
    for (const char* sKey : {"folders", "documents"}) {
        for (const QJsonValue& entry : data.value(QLatin1String(sKey)).toArray())
            result.ids << entry.toObject().value(QStringLiteral("id")).toString();
    }
    result.total = data.value(QStringLiteral("total")).toInt(-1);
    result.next = data.value(QStringLiteral("next")).toString();
    return result;
}

QStringList TstKXNoteServerWindows::whole()
{
    return window(QString()).ids;
}

void TstKXNoteServerWindows::cursorWindowsAreTheStartWindows_data()
{
    QTest::addColumn<int>("length");
    for (int nLength : {1, 2, 3, 5, 6, 7, 13, 20, 1000})
        QTest::newRow(qPrintable(QStringLiteral("length %1").arg(nLength))) << nLength;
}

void TstKXNoteServerWindows::cursorWindowsAreTheStartWindows()
{
    QFETCH(int, length);
    const QStringList all = whole();
    const int nTotal = int(std::size(FolderNames)) + TiedNotes + PairedNotes + OwnNotes;
    QCOMPARE(all.size(), nTotal);
    QStringList walked;
    QString sCursor;
    for (int nStart = 0; nStart < nTotal; nStart += length) {
        const QString sLength = QStringLiteral("&length=%1").arg(length);
        const Window byStart = window(QStringLiteral("&start=%1").arg(nStart) + sLength);
        const Window byCursor = nStart == 0 ? byStart : window(QStringLiteral("&cursor=")
                                                               + QString::fromLatin1(QUrl::toPercentEncoding(sCursor))
                                                               + sLength);
        const QString sWhere = QStringLiteral("window at %1").arg(nStart);
        QVERIFY2(byCursor.errCode == 0, qPrintable(sWhere));
        QVERIFY2(byCursor.ids == byStart.ids, qPrintable(sWhere + QStringLiteral(": ") + byCursor.ids.join(',')
                                                         + QStringLiteral(" vs ") + byStart.ids.join(',')));
        QCOMPARE(byCursor.total, nTotal);
        QCOMPARE(byStart.total, nTotal);
        // Every window but the last says where the next starts; both ways say the same.
        QCOMPARE(byCursor.next.isEmpty(), nStart + length >= nTotal);
        QCOMPARE(byCursor.next, byStart.next);
        walked << byCursor.ids;
        sCursor = byCursor.next;
    }
    QCOMPARE(walked, all);
}

// A cursor says where the window starts; a start sent beside it changes nothing.
void TstKXNoteServerWindows::cursorWinsOverStart()
{
    const Window first = window(QStringLiteral("&start=0&length=8"));
    QVERIFY(!first.next.isEmpty());
    const Window byCursor = window(QStringLiteral("&length=8&cursor=") + first.next);
    const Window beside = window(QStringLiteral("&start=17&length=8&cursor=") + first.next);
    QCOMPARE(beside.ids, byCursor.ids);
    QCOMPARE(byCursor.ids, whole().mid(8, 8));
    // Without a length a cursor's window has the default length.
    QCOMPARE(window(QStringLiteral("&cursor=") + first.next).ids, whole().mid(8, 20));
}

void TstKXNoteServerWindows::cursorKeepsItsPlaceWhenItsEntryGoes()
{
    const QStringList before = whole();
    QHash<QString, QString> pages;
    for (const QJsonValue& note : m_http->get(QStringLiteral("documents?folder=") + m_folder).data()
                                      .value(QStringLiteral("documents")).toArray())
        pages.insert(note.toObject().value(QStringLiteral("id")).toString(), note.toObject().value(QStringLiteral("page_id")).toString());
    // A window ending among the notes of one millisecond.
    const int nLength = int(std::size(FolderNames)) + 12;
    const Window first = window(QStringLiteral("&start=0&length=%1").arg(nLength));
    QCOMPARE(first.ids, before.mid(0, nLength));
    // The entry the cursor stands on goes to the bin, and one before it moves to the top
    // (renamed: its page changes now).
    QCOMPARE(m_http->del(QStringLiteral("documents/") + first.ids.last()).errCode(), 0);
    const QString sMoved = first.ids.at(nLength - 3);
    const QString sPage = pages.value(sMoved);
    QVERIFY(!sPage.isEmpty());
    QCOMPARE(m_http->putJson(QStringLiteral("page-api/") + sPage,
                             QJsonObject{{"title", "moved"}, {"body", ""}, {"version", 1}}).errCode(), 0);
    QCOMPARE(whole().at(int(std::size(FolderNames))), sMoved);
    // The next window is what followed the cursor's place, neither repeated nor skipped.
    const Window next = window(QStringLiteral("&length=1000&cursor=") + first.next);
    QCOMPARE(next.ids, before.mid(nLength));
    QCOMPARE(next.total, before.size() - 1);
}

void TstKXNoteServerWindows::badCursorsAreRefused_data()
{
    QTest::addColumn<QString>("cursor");
    QTest::newRow("empty") << "";
    QTest::newRow("unknown kind") << "x12";
    QTest::newRow("folder mark alone") << "f";
    QTest::newRow("odd hex") << "f616";
    QTest::newRow("not hex") << "fzz";
    QTest::newRow("upper-case hex") << "f6A";
    QTest::newRow("not UTF-8") << "fffe";
    QTest::newRow("note without key") << "n1700000000000";
    QTest::newRow("note with empty key") << "n1700000000000.";
    QTest::newRow("note not a number") << "nabc.1";
    QTest::newRow("note with three parts") << "n1.2.3";
    QTest::newRow("note too large") << "n99999999999999999999.1";
    QTest::newRow("too long") << QStringLiteral("f") + QString(4000, QLatin1Char('a'));
}

void TstKXNoteServerWindows::badCursorsAreRefused()
{
    QFETCH(QString, cursor);
    const Window refused = window(QStringLiteral("&length=5&cursor=") + QString::fromLatin1(QUrl::toPercentEncoding(cursor)));
    QCOMPARE(refused.errCode, 40002);
    QVERIFY(refused.ids.isEmpty());
}

QTEST_GUILESS_MAIN(TstKXNoteServerWindows)
#include "tst_kxnoteserver_windows.moc"
