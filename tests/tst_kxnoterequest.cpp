/*
 * Sends each request function of the note client to a scripted HTTP server and checks both ends:
 * the request the server recorded and the result the function returned. Data rows name an
 * operation by number, run() turns that number into the real call, and the answer comes from a
 * rule the test set up beforehand. Server, in-memory database and application settings are shared
 * by the whole run. initTestCase() therefore starts server and database first, and init() points
 * the client at the server and clears rules, requests and tables before each test function and
 * data row.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "store/kxnotedatabase.h"
#include "service/kxnoterequest.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestsupport.h"

#include <QUrl>
#include <QtTest>

using Srv = KXScriptedHttpServer;
using namespace KXNoteRequest;

namespace {

// The values travel through the data tables as plain int. nothingSent_data() loops from
// OpCreateNote to OpEmptyTrash, so a new operation belongs between these two and needs its own
// case in run().
enum Op {
    OpCreateNote, OpListFolder, OpMoveNote, OpDeleteNote, OpListShared, OpSearch, OpCreateFolder,
    OpRenameFolder, OpMoveFolder, OpDeleteFolder, OpChildren, OpUnread1, OpListMyShares, OpCopyShared,
    OpListTrash, OpDeleteTrash, OpRestoreTrash, OpEmptyTrash
};

// Ids and names that would change the address or the form if they were not encoded.
const QString kHostileId = QStringLiteral("a/b?c&d#e%f g");
// The slash becomes %2F so that the id stays one path segment, and the percent sign itself becomes
// %25. A space must be %20, as a plus sign in a path is not read as a space.
const QString kHostileIdEnc = QStringLiteral("a%2Fb%3Fc%26d%23e%25f%20g");
// The ü takes two bytes in UTF-8, hence %C3%BC below. The plus sign must become %2B, because a
// form decoder turns a bare plus into a space.
const QString kHostileName = QString::fromUtf8("R&D = 100% \"x\" ü+");
const QString kHostileNameEnc = QStringLiteral("R%26D%20%3D%20100%25%20%22x%22%20%C3%BC%2B");

// The tests count on getting the same table for the same name: init() clears rows through one
// handle, and later checks read them through another.
std::shared_ptr<KXTable> table(const char* name)
{
    return KXNoteDataBase::instance()->getTable(QLatin1String(name));
}

// The meaning of a and b depends on the operation: for OpCreateFolder a is the name and b the
// parent, for OpRenameFolder a is the id and b the new name. Operations that take no such value
// ignore them. New ids and the child records are dropped here, so a test that needs them calls the
// function directly.
int run(int op, const QString& token, const QString& a, const QString& b, std::shared_ptr<KXTable> t)
{
    QString newId;
    QList<std::shared_ptr<IKXRecord>> records;
    switch (op) {
    case OpCreateNote: return createNote(token, a, t, newId);
    case OpListFolder: return listFolder(token, a, t);
    case OpMoveNote: return moveNote(token, a, b, t);
    case OpDeleteNote: return deleteNote(token, a);
    // Start and length differ on purpose of the check: were they swapped, the address would no
    // longer read start=20&length=10.
    case OpListShared: return listSharedToMe(token, 20, 10, t);
    case OpSearch: {
        // The total comes apart from the result; here it stands for the result on success.
        int nTotal = -1;
        const int res = searchDocuments(token, a, 0, 20, t, nullptr, &nTotal);
        // An error code wins over the total. With result 0 and a total of 45 the row sees 45; if
        // the total were never filled in, it would see -1.
        return res != 0 ? res : nTotal;
    }
    case OpCreateFolder: return createFolder(token, a, b, t, newId);
    case OpRenameFolder: return renameFolder(token, a, b);
    case OpMoveFolder: return moveFolder(token, a, b, t);
    case OpDeleteFolder: return deleteFolder(token, a);
    case OpChildren: return folderChildren(token, a, t, records);
    case OpUnread1: return unreadState(token, 1);
    case OpListMyShares: return listMyShares(token, 0, 20, t);
    case OpCopyShared: return copySharedNote(token, a, b, t);
    case OpListTrash: return listTrash(token, 40, 20, t);
    case OpDeleteTrash: return deleteTrash(token, a);
    case OpRestoreTrash: return restoreTrash(token, a);
    case OpEmptyTrash: return emptyTrash(token);
    }
    // Reached only by a number without a case. It differs from the -1 that nothingSent() expects,
    // so a forgotten case cannot pass as a refused call.
    return -100;
}

} // namespace

// Every request function: what reaches the service (method, address, body, token
// header) and the result it makes of the answer; nothing is sent for bad arguments.
class tst_KXNoteRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void wire_data();
    void wire();
    void nothingSent_data();
    void nothingSent();
    void answersUpdateTheTable();
    void listingsStopAtTheirBounds_data();
    void listingsStopAtTheirBounds();
    void copyIsStoredOnlyAsANote();
    void unreadTimestamp();
    void pathTable();

private:
    Srv m_server;
};

void tst_KXNoteRequest::initTestCase()
{
    QVERIFY(m_server.start());
    // A failure in this function makes QtTest skip the test functions, so none of them runs
    // without server or tables.
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

void tst_KXNoteRequest::init()
{
    m_server.clearRules();
    m_server.clearRequests();
    // The address is known only once the server has started, which initTestCase() has done by now.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    // The database outlives each test, and rows left behind would falsify the row counts and the
    // lookups by id.
    for (const char* name : {"notes", "noteshared", "myshare", "notetrash"})
        table(name)->clear();
}

// The target column holds path and query exactly as sent, still encoded, and the body column the
// exact form text, so the order of the fields counts as well.
void tst_KXNoteRequest::wire_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("expected");
    const QByteArray ok = Srv::envelope("{}");
    const QByteArray note = Srv::envelope(R"({"id":"N9","folder_id":"F1","title":"New"})");
    const QByteArray folder = Srv::envelope(R"({"id":"F9","parent":"F1","name":"New"})");
    // One answer serves four listings, so it carries the array names of them all. The arrays are
    // empty, which means that an expected 45 can come only from the total and not from counting
    // rows.
    const QByteArray paged = Srv::envelope(R"({"total":45,"shares":[],"pages":[],"trashes":[]})");
    const QString id = kHostileId, idEnc = kHostileIdEnc, name = kHostileName, nameEnc = kHostileNameEnc;
    QTest::newRow("create note") << int(OpCreateNote) << id << "" << "notes" << note
        << "POST" << "/documents" << "folder_id=" + idEnc << 0;
    QTest::newRow("list folder") << int(OpListFolder) << id << "" << "notes" << ok
        << "GET" << "/documents?folder=" + idEnc << "" << 0;
    // The expected F%262 reads as %26 followed by 2. Left bare, the ampersand in F&2 would start a
    // second form field.
    QTest::newRow("move note") << int(OpMoveNote) << id << "F&2" << "notes" << ok
        << "PUT" << "/documents/" + idEnc + "/moveTo" << "folderId=F%262" << 0;
    QTest::newRow("delete note") << int(OpDeleteNote) << id << "" << "notes" << ok
        << "DELETE" << "/documents/" + idEnc << "" << 0;
    QTest::newRow("shared to me") << int(OpListShared) << "" << "" << "noteshared" << paged
        << "GET" << "/pages/shares?start=20&length=10" << "" << 45;
    QTest::newRow("search") << int(OpSearch) << name << "" << "notes" << paged
        << "POST" << "/search/document" << "search=" + nameEnc + "&start=0&length=20" << 45;
    QTest::newRow("create folder") << int(OpCreateFolder) << name << id << "notes" << folder
        << "POST" << "/folders" << "name=" + nameEnc + "&parent=" + idEnc << 0;
    QTest::newRow("rename folder") << int(OpRenameFolder) << id << name << "notes" << ok
        << "PUT" << "/folders/" + idEnc + "/rename" << "name=" + nameEnc << 0;
    QTest::newRow("move folder") << int(OpMoveFolder) << id << "P 1" << "notes" << ok
        << "PUT" << "/folders/" + idEnc + "/moveTo" << "folderId=P%201" << 0;
    // The code of a failed envelope must come back unchanged as the result, here 40005.
    QTest::newRow("delete folder") << int(OpDeleteFolder) << id << "" << "notes" << Srv::failed(40005)
        << "DELETE" << "/folders/" + idEnc << "" << 40005;
    QTest::newRow("folder children") << int(OpChildren) << "F1" << "" << "notes" << Srv::envelope("[]")
        << "GET" << "/folders/F1/children" << "" << 0;
    // On success the result is the number of unread items itself, so 3 is no error here.
    QTest::newRow("unread state") << int(OpUnread1) << "" << "" << "" << Srv::envelope(R"({"unread":3})")
        << "GET" << "/pages/shares/status?mode=1" << "" << 3;
    QTest::newRow("my shares") << int(OpListMyShares) << "" << "" << "myshare" << paged
        << "GET" << "/pages/share-by-self?start=0&length=20" << "" << 45;
    QTest::newRow("copy shared note") << int(OpCopyShared) << id << "F#1" << "noteshared" << note
        << "POST" << "/documents/copy-to" << "pageId=" + idEnc + "&folderId=F%231" << 0;
    QTest::newRow("recycle bin") << int(OpListTrash) << "" << "" << "notetrash" << paged
        << "GET" << "/trashes?start=40&length=20" << "" << 45;
    QTest::newRow("delete trash entry") << int(OpDeleteTrash) << id << "" << "" << ok
        << "DELETE" << "/trashes/" + idEnc << "" << 0;
    QTest::newRow("restore trash entry") << int(OpRestoreTrash) << id << "" << "" << Srv::failed(40004)
        << "PUT" << "/trashes/" + idEnc + "/restore" << "" << 40004;
    // A failed envelope without a code still has to count as a failure and gives -1. Refused
    // arguments give the same value, but wire() also asks for one recorded request, which tells
    // the two apart.
    QTest::newRow("empty recycle bin") << int(OpEmptyTrash) << "" << "" << "" << QByteArray(R"({"status":"failed"})")
        << "DELETE" << "/trashes/empty" << "" << -1;
}

void tst_KXNoteRequest::wire()
{
    QFETCH(int, op);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, tableName);
    QFETCH(QByteArray, answer);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(int, expected);
    // With method and path left empty the rule answers whatever the row sends. A wrong address
    // then shows up in the comparison of the target and not as a missing answer.
    m_server.addJson("", "", answer);
    // Rows without a table name belong to operations that take no table; run() still wants a
    // pointer, which it then leaves unused.
    const auto t = tableName.isEmpty() ? table("notes") : table(tableName.toLatin1().constData());
    // The space and the colon in the token are allowed in a header value and must arrive
    // untouched, neither encoded nor cut.
    QCOMPARE(run(op, "tok en:1", a, b, t), expected);
    // Exactly one request: neither a repeat nor a follow-up call is accepted.
    QCOMPARE(m_server.requestCount(), 1);
    const Srv::Request r = m_server.lastRequest();
    QCOMPARE(QString::fromLatin1(r.method), method);
    QCOMPARE(r.target, target);
    QCOMPARE(QString::fromUtf8(r.body), body);
    QCOMPARE(r.header("token"), QByteArray("tok en:1"));
    // The service decodes once and gets the values back as they were.
    const QString path = r.path();
    if (path.contains(kHostileIdEnc))
        QVERIFY(QUrl::fromPercentEncoding(path.toUtf8()).contains(kHostileId));
    // A percent sign left after decoding means that the value was encoded twice: F&2 would arrive
    // as F%262. Only the two hostile values hold a percent sign of their own.
    for (const QString& value : r.form())
        QVERIFY(!value.contains('%') || value == kHostileId || value == kHostileName);
}

void tst_KXNoteRequest::nothingSent_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("nullTable");
    // Both values and the table are filled in, so the empty token is the only reason left for a
    // refusal.
    for (int op = OpCreateNote; op <= OpEmptyTrash; ++op)
        QTest::addRow("op %d, no token", op) << op << "" << "x" << "y" << false;
    // OpSearch takes a first value too but is not in this list, so these rows demand nothing for
    // an empty search text.
    for (int op : {OpCreateNote, OpListFolder, OpMoveNote, OpDeleteNote, OpCreateFolder, OpRenameFolder,
                   OpMoveFolder, OpDeleteFolder, OpChildren, OpCopyShared, OpDeleteTrash, OpRestoreTrash})
        QTest::addRow("op %d, no first value", op) << op << "t" << "" << "y" << false;
    for (int op : {OpMoveNote, OpCreateFolder, OpRenameFolder, OpMoveFolder, OpCopyShared})
        QTest::addRow("op %d, no second value", op) << op << "t" << "x" << "" << false;
    for (int op : {OpCreateNote, OpListFolder, OpMoveNote, OpListShared, OpSearch, OpCreateFolder, OpMoveFolder,
                   OpChildren, OpListMyShares, OpCopyShared, OpListTrash})
        QTest::addRow("op %d, no table", op) << op << "t" << "x" << "y" << true;
    // A line break inside a header value would end that header and begin another one, so such a
    // token has to be refused before sending.
    QTest::newRow("token with CR LF") << int(OpDeleteNote) << "t\r\nX-Evil: 1" << "x" << "" << false;
    QTest::newRow("token with LF") << int(OpEmptyTrash) << "t\nX-Evil: 1" << "" << "" << false;
}

void tst_KXNoteRequest::nothingSent()
{
    QFETCH(int, op);
    QFETCH(QString, token);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, nullTable);
    // The rule would answer with success. A request that went out after all would thus be counted
    // and would also change the result from -1.
    m_server.addJson("", "", Srv::envelope("{}"));
    QCOMPARE(run(op, token, a, b, nullTable ? nullptr : table("notes")), -1);
    QCOMPARE(m_server.requestCount(), 0);
}

// The steps build on one another: the note N9 and the folder F9 are created, moved, and then met
// again by the listings, so their order matters.
void tst_KXNoteRequest::answersUpdateTheTable()
{
    auto notes = table("notes");
    m_server.addJson("POST", "documents", Srv::envelope(R"({"id":"N9","folder_id":"F1","title":"New note"})"));
    m_server.addJson("POST", "folders", Srv::envelope(R"({"id":"F9","parent":"F1","name":"New folder"})"));
    // The empty object tells nothing about the new place, so the parent found after each move must
    // come from the argument of the call.
    m_server.addJson("PUT", "", Srv::envelope("{}"));
    QString newId;
    QCOMPARE(createNote("t", "F1", notes, newId), 0);
    QCOMPARE(newId, QString("N9"));
    QCOMPARE(createFolder("t", "New folder", "F1", notes, newId), 0);
    QCOMPARE(newId, QString("F9"));
    // Notes and folders share one table: the title of a note is stored under name, and its
    // folder_id under parent.
    QCOMPARE(notes->getFirstRecord("id", "N9")->stringValue("name"), QString("New note"));
    QCOMPARE(moveNote("t", "N9", "F2", notes), 0);
    QCOMPARE(notes->getFirstRecord("id", "N9")->stringValue("parent"), QString("F2"));
    QCOMPARE(moveFolder("t", "F9", "F3", notes), 0);
    QCOMPARE(notes->getFirstRecord("id", "F9")->stringValue("parent"), QString("F3"));
    // A listing replaces the folder's rows with what the service holds now.
    m_server.addJson("GET", "documents", KXTestSupport::readFixture("folder_listing_empty.json"));
    QCOMPARE(listFolder("t", "F1", notes), 0);
    // By now F9 lies in F3, so the first listing of F1 had no reason to touch it. Moving it back
    // gives the second listing a row that the service does not report and that must go.
    QCOMPARE(moveFolder("t", "F9", "F1", notes), 0);
    QCOMPARE(listFolder("t", "F1", notes), 0);
    QVERIFY(!notes->getFirstRecord("id", "F9"));
    // N9 lies in F2, and a listing of F1 must leave the rows of other folders alone.
    QCOMPARE(notes->getFirstRecord("id", "N9")->stringValue("parent"), QString("F2"));
}

void tst_KXNoteRequest::listingsStopAtTheirBounds_data()
{
    QTest::addColumn<QString>("setting");  // "bytes" or "items"
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("rows");
    // All 3 folders and 4 notes are stored, which makes 7 rows.
    QTest::newRow("within both bounds") << "items" << "" << 0 << 7;
    // The 3 folders come first and leave room for 1 note, so 4 rows remain although the result is
    // an error.
    QTest::newRow("more items than a listing takes") << "items" << "4" << -8 << 4;
    // The four titles of 300 characters alone exceed 1000 bytes. The answer is refused as a whole
    // and leaves no rows.
    QTest::newRow("answer over the byte bound") << "bytes" << "1000" << -7 << 0;
}

void tst_KXNoteRequest::listingsStopAtTheirBounds()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(int, expected);
    QFETCH(int, rows);
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    const int type = setting == "bytes" ? kxAppInfo::MaxListBytes : kxAppInfo::MaxListItems;
    info->setAppInfo(type, value);
    QString folders, notes;
    for (int i = 0; i < 3; ++i)
        folders += QStringLiteral("%1{\"id\":\"D%2\",\"parent\":\"F1\",\"name\":\"Folder %2\"}").arg(i ? "," : "").arg(i);
    for (int i = 0; i < 4; ++i)
        notes += QStringLiteral("%1{\"id\":\"N%2\",\"folder_id\":\"F1\",\"title\":\"%3\"}")
                     .arg(i ? "," : "").arg(i).arg(QString(300, QLatin1Char('t')));
    // Passing both lists in one arg() call fills the two places in a single pass, so the text put
    // in first is not searched again for place markers.
    m_server.addJson("GET", "documents", Srv::envelope(QStringLiteral("{\"folders\":[%1],\"documents\":[%2],"
                                                                      "\"parent\":{\"id\":\"F1\"}}")
                                                           .arg(folders, notes).toUtf8()));
    auto notesTable = table("notes");
    const int res = listFolder("t", "F1", notesTable);
    // The setting lives in a singleton and would reach the next test. It is reset before the first
    // comparison, because a failing QCOMPARE leaves the function at once.
    info->setAppInfo(type, QString());
    QCOMPARE(res, expected);
    // What came first is kept: the folders, then the first notes.
    QCOMPARE(notesTable->getRecordList("parent", "F1").size(), rows);
    if (rows > 0)
        QVERIFY(notesTable->getFirstRecord("id", "D0"));
}

// Both calls get the same answer and differ only in the table handed in. Success is reported
// either way, but the list of shared notes must not gain a row, while the notes table must.
void tst_KXNoteRequest::copyIsStoredOnlyAsANote()
{
    m_server.addJson("POST", "documents/copy-to", Srv::envelope(R"({"id":"N7","folder_id":"F1","title":"Copy"})"));
    QCOMPARE(copySharedNote("t", "P9", "F1", table("noteshared")), 0);
    QCOMPARE(table("noteshared")->recordsCount(), 0);
    QCOMPARE(copySharedNote("t", "P9", "F1", table("notes")), 0);
    QCOMPARE(table("notes")->getFirstRecord("id", "N7")->stringValue("parent"), QString("F1"));
}

void tst_KXNoteRequest::unreadTimestamp()
{
    // The stamp is kept outside this class, so an earlier unread request could have left one
    // behind.
    resetUnreadTimestamp();
    Srv::Reply down;
    down.status = 500;
    // The last argument limits this rule to one use, and so does the next one. The three calls
    // therefore meet an HTTP error, a failed envelope and a good answer, in this order.
    m_server.addRule("GET", "pages/shares/status", down, 1);
    m_server.addJson("GET", "pages/shares/status", Srv::failed(40003), 200, 1);
    m_server.addJson("GET", "pages/shares/status", Srv::envelope(R"({"unread":2})"));
    QCOMPARE(unreadState("t", 2), 500);
    QCOMPARE(m_server.lastRequest().target, QString("/pages/shares/status?mode=2"));
    QVERIFY(KXNoteRequest::unreadTimestamp().isEmpty());
    // Any answer that arrived moves the stamp, a failed envelope too.
    QCOMPARE(unreadState("t", 2), 40003);
    const QString stamp = KXNoteRequest::unreadTimestamp();
    QVERIFY(stamp.toLongLong() > 0);
    // Mode 1 sends no timestamp, although one is held by now.
    QCOMPARE(unreadState("t", 1), 2);
    QCOMPARE(m_server.lastRequest().target, QString("/pages/shares/status?mode=1"));
    // Read again because the mode 1 answer may have moved the stamp, and the next request must
    // carry the newest one.
    const QString stamp2 = KXNoteRequest::unreadTimestamp();
    QCOMPARE(unreadState("t", 2), 2);
    QCOMPARE(m_server.lastRequest().target, "/pages/shares/status?mode=2&timestamp=" + stamp2);
    // The last rule would still answer with 2, so the -1 shows that the call itself turns down
    // this mode.
    QCOMPARE(unreadState("t", 3), -1);
}

void tst_KXNoteRequest::pathTable()
{
    // Adding or removing a path changes this count, which reminds the maintainer to look at the
    // table and these checks together.
    QCOMPARE(int(PathCount), 19);
    QCOMPARE(path(CreateNote), QString("documents"));
    QCOMPARE(path(ListFolder), QString("documents"));
    QCOMPARE(path(RenameFolder), QString("folders/%1/rename"));
    QCOMPARE(path(AccessToken), QString("velSpace/getAccessTokenV2"));
    QCOMPARE(path(EmptyTrash), QString("trashes/empty"));
    // PathCount is the first index past the end. It and a negative index must give an empty string
    // and must not read outside the table.
    QCOMPARE(path(PathCount), QString());
    QCOMPARE(path(-1), QString());
}

QTEST_GUILESS_MAIN(tst_KXNoteRequest)
#include "tst_kxnoterequest.moc"
