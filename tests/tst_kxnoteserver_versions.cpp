// The versions of a page: which saves make one, what ends one, restore, who may see
// them, the bin and deletion, retention, long chains of kept deltas, and a database of
// the schema before versions. Runs on SQLite and, in the *_postgresql set, on PostgreSQL.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxteststorage.h"

#include "server/kxnoteservicedb.h"
#include "server/kxsqlconnection.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs real note services and drives them over HTTP as several signed-in accounts, checking what a
// page's history lists and gives back after each step. Two services live for the whole class: one
// started with default rules, where close saves of one person merge, and one where each save makes
// a version. Most tests build their state through save() and share(), then read it with
// versions(), numbers() and versionBody(). No test waits for time to pass: shiftBack() writes
// earlier times straight into the service's database. The upgrade test uses a service of its own,
// because it stops it and alters its tables.
const qint64 kMinuteMs = 60 * 1000;
// The product is 64-bit because kMinuteMs is. A day is 86,400,000 ms, and the 31 days used below
// come to 2,678,400,000, more than a 32-bit int holds.
const qint64 kDayMs = 24 * 60 * kMinuteMs;

// A signed-in account of a test.
struct Person {
    QString id;
    QString account;
    QString root;
    // Owning the client makes a Person movable but not copyable, so the helpers take it by
    // reference. The client is tied to one service's address and to this account's token.
    std::unique_ptr<KXTestHttpClient> http;
};

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, and QtTest runs that slot
// once per row. The services are members, so pages and accounts left by one test are still there
// in the next.
class TstKXNoteServerVersions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savesOfOnePersonMakeOneVersion();
    void summariesShowTheChange_data();
    void summariesShowTheChange();
    void windowCountsFromTheFirstSave_data();
    void windowCountsFromTheFirstSave();
    void closingEventsEndTheVersion_data();
    void closingEventsEndTheVersion();
    void restoreAddsAVersion();
    void accessFollowsThePage_data();
    void accessFollowsThePage();
    void versionsGoWithTheirNote_data();
    void versionsGoWithTheirNote();
    void searchFindsNoEarlierText();
    void serviceRetentionAppliesToEveryNote();
    void noteRetentionKeepsCountAndAge();
    void badRetentionIsRefused_data();
    void badRetentionIsRefused();
    void longChainsRebuildEveryVersion();
    void databaseBeforeVersionsIsUpgraded();

private:
    Person person(KXLocalNoteService& service, const QString& sRole);
    // A new untitled, empty note of the person's; its page id.
    QString newPage(Person& who);
    // Saves title and body over the page as it is now; the errCode.
    int save(Person& who, const QString& sPageId, const QString& sBody, const QString& sTitle = QString());
    QJsonArray versions(Person& who, const QString& sPageId);
    QList<int> numbers(Person& who, const QString& sPageId);
    QString versionBody(Person& who, const QString& sPageId, int nNumber);
    QString pageBody(Person& who, const QString& sPageId);
    int share(Person& owner, const QString& sPageId, Person& recipient, const char* sPermission);
    // As if everything of the page had happened nMs earlier: its open version, its kept
    // versions and its last save.
    bool shiftBack(KXLocalNoteService& service, const QString& sPageId, qint64 nMs);
    // Rows of the page in the history's tables.
    qint64 historyRows(KXLocalNoteService& service, const QString& sPageId);

    // The service's rules; m_every keeps every save, at most its last four.
    KXLocalNoteService m_merging;
    // Tests that need exact version numbers use this service, since there n saves of differing
    // text give n - 1 versions. With its limit of four, a fifth version pushes out the oldest
    // unless the note sets its own retention.
    KXLocalNoteService m_every;
    Person m_owner;
    Person m_editor;
    Person m_reader;
    Person m_stranger;
    Person m_everyOwner;
    // Shared by both services and never reset, so no two accounts of a run get the same name.
    int m_people = 0;
};

void TstKXNoteServerVersions::initTestCase()
{
    QVERIFY2(m_merging.start(), qPrintable(m_merging.lastError()));
    // Zero seconds of merging means a second save never joins the first, even by the same person
    // at once. Zero days switches off keeping by age, which leaves the count of four as the only
    // rule.
    QVERIFY2(m_every.start(QString(), {"--version-merge-seconds", "0", "--version-keep-count", "4",
                                       "--version-keep-days", "0"}),
             qPrintable(m_every.lastError()));
}

// QtTest calls this before each data row too, not just before each test function. Tests rely on
// that, for example where the owner's bin must hold exactly one entry.
void TstKXNoteServerVersions::init()
{
    // Fresh accounts per test keep each one's pages and shares its own.
    m_owner = person(m_merging, "owner");
    m_editor = person(m_merging, "editor");
    m_reader = person(m_merging, "reader");
    m_stranger = person(m_merging, "stranger");
    // This account exists on the other service only. Its pages can't be reached through the four
    // clients above, nor theirs through it.
    m_everyOwner = person(m_every, "keeper");
}

Person TstKXNoteServerVersions::person(KXLocalNoteService& service, const QString& sRole)
{
    Person who;
    // The number makes the name new on each call: the first init() gives owner1, editor2, reader3,
    // stranger4 and keeper5, and the second starts at owner6.
    who.account = sRole + QString::number(++m_people);
    const QJsonObject user = service.login(who.account);
    who.id = user.value("id").toString();
    who.root = user.value("app_folder_id").toString();
    who.http = std::make_unique<KXTestHttpClient>(service.baseUrl(), user.value("token").toString());
    return who;
}

QString TstKXNoteServerVersions::newPage(Person& who)
{
    // An answer without a page id gives an empty string here instead of a failure, so a problem
    // shows only in the caller's next check.
    return who.http->post("documents", KXTestHttpClient::form({{"folder_id", who.root}})).data().value("page_id").toString();
}

// Reads the page first and sends back the version it found, so a save through here meets no
// version conflict; a test that wants one calls putJson() itself. Leaving out sTitle writes an
// empty title, it does not keep the old one. The code is returned because QCOMPARE leaves the
// function it stands in with a plain return, which only a void function allows.
int TstKXNoteServerVersions::save(Person& who, const QString& sPageId, const QString& sBody, const QString& sTitle)
{
    const QString sPath = "page-api/" + KXTestHttpClient::segment(sPageId);
    const QJsonObject page = who.http->get(sPath).data();
    return who.http->putJson(sPath, {{"title", sTitle}, {"body", sBody}, {"version", page.value("version")}}).errCode();
}

// Newest first, as the service lists them. The length of 1000 must stay above the longest history
// built here, 149 versions, or the counts would be cut short. A refused request also ends as an
// empty array, so tests of access look at the reply's errCode instead.
QJsonArray TstKXNoteServerVersions::versions(Person& who, const QString& sPageId)
{
    return who.http->get("pages/" + KXTestHttpClient::segment(sPageId) + "/versions?start=0&length=1000")
        .data().value("versions").toArray();
}

QList<int> TstKXNoteServerVersions::numbers(Person& who, const QString& sPageId)
{
    QList<int> list;
    for (const QJsonValue& version : versions(who, sPageId))
        list << version.toObject().value("number").toInt();
    return list;
}

// A version that is refused or gone gives an empty string, which differs from each text the tests
// compare with.
QString TstKXNoteServerVersions::versionBody(Person& who, const QString& sPageId, int nNumber)
{
    return who.http->get("pages/" + KXTestHttpClient::segment(sPageId) + "/versions/" + QString::number(nNumber))
        .data().value("body").toString();
}

QString TstKXNoteServerVersions::pageBody(Person& who, const QString& sPageId)
{
    return who.http->get("page-api/" + KXTestHttpClient::segment(sPageId)).data().value("body").toString();
}

// The recipient is named by account, not by id. Returns 0 when the share was made; sPermission is
// "read" or "edit" in these tests.
int TstKXNoteServerVersions::share(Person& owner, const QString& sPageId, Person& recipient, const char* sPermission)
{
    return owner.http->post("pages/" + KXTestHttpClient::segment(sPageId) + "/share",
                            KXTestHttpClient::form({{"user", recipient.account}, {"permission", sPermission}}))
        .errCode();
}

// Writes to the database behind the running service, over a connection of its own that closes on
// return. False means the storage could not be opened or an update failed, and callers wrap it in
// QVERIFY.
bool TstKXNoteServerVersions::shiftBack(KXLocalNoteService& service, const QString& sPageId, qint64 nMs)
{
    const std::string sWhere = service.storageLocation().toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sWhere);
    std::string sError;
    if (!connection->open(sWhere, sError))
        return false;
    // All three times move by the same amount, so their order stays as it was. The start of the
    // open version decides whether the next save still merges, the times of kept versions decide
    // their age, and the page's last save becomes the time of the next version kept.
    for (const char* sSql : {"UPDATE page_history SET started_at = started_at - ?2 WHERE page_id = ?1",
                             "UPDATE page_versions SET created_at = created_at - ?2 WHERE page_id = ?1",
                             "UPDATE pages SET updated_at = updated_at - ?2 WHERE id = ?1"}) {
        KXSqlStatement stmt = connection->prepare(sSql);
        stmt.bind(1, sPageId.toStdString()).bind(2, int64_t(nMs));
        if (!stmt.exec())
            return false;
    }
    return true;
}

// Looks past the HTTP interface, which answers the same for a page in the bin as for one deleted
// for good. Gives -1 when the storage can't be opened or read, so a failure can't pass for the 0
// that means nothing is left.
qint64 TstKXNoteServerVersions::historyRows(KXLocalNoteService& service, const QString& sPageId)
{
    const std::string sWhere = service.storageLocation().toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sWhere);
    std::string sError;
    if (!connection->open(sWhere, sError))
        return -1;
    KXSqlStatement stmt = connection->prepare(
        "SELECT (SELECT COUNT(*) FROM page_versions WHERE page_id = ?1) + (SELECT COUNT(*) FROM page_history"
        " WHERE page_id = ?1)");
    stmt.bind(1, sPageId.toStdString());
    return stmt.next() ? stmt.integer(0) : -1;
}

// Three texts by the owner, two by the editor and one more by the owner make two versions: each
// change of author closes what the other had open. The last text is the page itself and is not
// listed, and neither is the empty note from before the first save.
void TstKXNoteServerVersions::savesOfOnePersonMakeOneVersion()
{
    const QString sPage = newPage(m_owner);
    QCOMPARE(share(m_owner, sPage, m_editor, "edit"), 0);
    for (const char* sBody : {"<p>a</p>", "<p>ab</p>", "<p>abc</p>"})
        QCOMPARE(save(m_owner, sPage, sBody), 0);
    QVERIFY(versions(m_owner, sPage).isEmpty());
    // Someone else's save keeps the owner's last text, with the owner and the time of it.
    const QString sOwnerTime = m_owner.http->get("page-api/" + sPage).data().value("updated_at").toString();
    QCOMPARE(save(m_editor, sPage, "<p>abc by the editor</p>"), 0);
    QCOMPARE(save(m_editor, sPage, "<p>abc by the editor, again</p>"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>the owner's</p>"), 0);
    // Index 0 is the newest version, the editor's number 2, and index 1 is the owner's number 1.
    const QJsonArray list = versions(m_owner, sPage);
    QCOMPARE(list.size(), 2);
    const QJsonObject editors = list.at(0).toObject();
    const QJsonObject owners = list.at(1).toObject();
    QCOMPARE(editors.value("number").toInt(), 2);
    QCOMPARE(editors.value("author").toObject().value("id").toString(), m_editor.id);
    QCOMPARE(editors.value("author").toObject().value("name").toString(), m_editor.account);
    // The expected size is counted in bytes of the body with its markup, here 31, not in visible
    // words.
    QCOMPARE(editors.value("size").toInt(), QByteArray("<p>abc by the editor, again</p>").size());
    // The summary is the text the version brought in, with the words it stands in.
    QCOMPARE(editors.value("summary").toString(), QStringLiteral("abc by the editor, again"));
    QCOMPARE(owners.value("author").toObject().value("id").toString(), m_owner.id);
    QCOMPARE(owners.value("created_at").toString(), sOwnerTime);
    QCOMPARE(owners.value("summary").toString(), QStringLiteral("abc"));
    QCOMPARE(versionBody(m_owner, sPage, 1), QStringLiteral("<p>abc</p>"));
    QCOMPARE(versionBody(m_owner, sPage, 2), QStringLiteral("<p>abc by the editor, again</p>"));
}

void TstKXNoteServerVersions::summariesShowTheChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("summary");
    const QString sLong = QStringLiteral("<p>This is a long paragraph of the note that goes on for a while before it ends.</p>");
    // The unchanged start is cut and marked with an ellipsis, leaving some words before the added
    // "More." to show where it stands.
    QTest::newRow("words added at the end of a long paragraph") << sLong
        << "<p>This is a long paragraph of the note that goes on for a while before it ends. More.</p>"
        << QStringLiteral("…for a while before it ends. More.");
    QTest::newRow("a word changed in the middle") << "<p>one two three</p>" << "<p>one 2 three</p>"
        << QStringLiteral("one 2 three");
    // Words only: markup the editor writes anew (b as strong) or a mark says nothing.
    QTest::newRow("a mark added") << "<p>one two</p>" << "<p>one <b>two</b></p>" << QString();
    QTest::newRow("markup written anew") << "<p>a <b>New</b> menu</p>" << "<p>a <strong>New</strong> menu, more</p>"
        << QStringLiteral("a New menu, more");
    QTest::newRow("a paragraph added") << "<p>one</p>" << "<p>one</p><p>new paragraph</p>"
        << QStringLiteral("one new paragraph");
    // The "x" goes from the heading and "more" comes into the paragraph, so the change reaches
    // over both blocks. The summary runs across it, with a space where the blocks meet.
    QTest::newRow("changes across a heading and a paragraph") << "<h1>Title x</h1><p>body</p>"
        << "<h1>Title</h1><p>body more</p>" << QStringLiteral("Title body more");
    QTest::newRow("text taken away") << "<p>one two</p>" << "<p>one</p>" << QString();
    // An image has no words, so the object replacement character U+FFFC stands for it in the
    // summary.
    QTest::newRow("an image added") << "<p>a</p>" << "<p>a</p><p><img src=\"../attachments/a1\"></p>"
        << QStringLiteral("a \ufffc");
}

// The text under test is the second save, and a summary is listed only for a text that has been
// replaced. That is why a third save is needed: it turns "after" into version 2, whose summary is
// taken against version 1, the "before" text. The service that keeps each save is used so that the
// three don't merge.
void TstKXNoteServerVersions::summariesShowTheChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, summary);
    Person& who = m_everyOwner;
    const QString sPage = newPage(who);
    QCOMPARE(save(who, sPage, before), 0);
    QCOMPARE(save(who, sPage, after), 0);
    QCOMPARE(save(who, sPage, "<p>the current text</p>"), 0);
    const QJsonArray list = versions(who, sPage);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value("summary").toString(), summary);
}

// The two rows lie on either side of the limit after which a save by the same person no longer
// joins the open version.
void TstKXNoteServerVersions::windowCountsFromTheFirstSave_data()
{
    QTest::addColumn<qint64>("sinceFirstMs");
    QTest::addColumn<int>("kept");
    QTest::newRow("nine minutes after the first save") << 9 * kMinuteMs << 0;
    QTest::newRow("eleven minutes after the first save") << 11 * kMinuteMs << 1;
}

// In the eleven-minute row the first shift is 9 minutes, so the second save still merges with the
// first. The next shift of 2 minutes puts the third save 11 minutes after the first, which closes
// the version holding "second". Counted from the last save, the gap would be only 2 minutes and
// nothing would be kept. In the nine-minute row the shifts are 7 and 2, and all three saves merge.
void TstKXNoteServerVersions::windowCountsFromTheFirstSave()
{
    QFETCH(qint64, sinceFirstMs);
    QFETCH(int, kept);
    const QString sPage = newPage(m_owner);
    QCOMPARE(save(m_owner, sPage, "<p>first</p>"), 0);
    QVERIFY(shiftBack(m_merging, sPage, sinceFirstMs - 2 * kMinuteMs));
    // The last save was two minutes ago: the window is not counted from it.
    QCOMPARE(save(m_owner, sPage, "<p>second</p>"), 0);
    QVERIFY(shiftBack(m_merging, sPage, 2 * kMinuteMs));
    QCOMPARE(save(m_owner, sPage, "<p>third</p>"), 0);
    QCOMPARE(versions(m_owner, sPage).size(), kept);
    if (kept)
        QCOMPARE(versionBody(m_owner, sPage, 1), QStringLiteral("<p>second</p>"));
}

// The rows "none" and "permission" are the counterchecks: without them, a service that closed a
// version at each save or at each change to a share would pass too.
void TstKXNoteServerVersions::closingEventsEndTheVersion_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("kept");
    QTest::newRow("none") << "none" << 0;
    QTest::newRow("the note went to the bin and came back") << "bin" << 1;
    QTest::newRow("a share ended") << "share" << 1;
    QTest::newRow("a share changed, still shared") << "permission" << 0;
}

// All saves are the owner's and come within moments, so only the event can end the open version.
// The two saves after it must merge with each other, which is why the count is 1 and not 2 and the
// kept text is "before".
void TstKXNoteServerVersions::closingEventsEndTheVersion()
{
    QFETCH(QString, event);
    QFETCH(int, kept);
    // The whole answer is kept because the bin works with the note's id while saves and shares
    // work with its page id.
    const QJsonObject note = m_owner.http->post("documents", KXTestHttpClient::form({{"folder_id", m_owner.root}})).data();
    const QString sPage = note.value("page_id").toString();
    QCOMPARE(share(m_owner, sPage, m_reader, "read"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>before</p>"), 0);
    const QString sSharePath = "pages/" + sPage + "/shares/" + KXTestHttpClient::segment(m_reader.account);
    if (event == "bin") {
        QCOMPARE(m_owner.http->del("documents/" + note.value("id").toString()).errCode(), 0);
        const QJsonArray bin = m_owner.http->get("trashes").data().value("trashes").toArray();
        QCOMPARE(bin.size(), 1);
        // The bin addresses an entry by its own number, which is neither the note's id nor the
        // page's.
        QCOMPARE(m_owner.http->put("trashes/" + QString::number(bin.first().toObject().value("id").toInt()) + "/restore",
                                   QByteArray()).errCode(), 0);
    } else if (event == "share") {
        QCOMPARE(m_owner.http->del(sSharePath).errCode(), 0);
    } else if (event == "permission") {
        QCOMPARE(m_owner.http->put(sSharePath, "permission=edit").errCode(), 0);
    }
    QCOMPARE(save(m_owner, sPage, "<p>after</p>"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>after, more</p>"), 0);
    QCOMPARE(versions(m_owner, sPage).size(), kept);
    if (kept)
        QCOMPARE(versionBody(m_owner, sPage, 1), QStringLiteral("<p>before</p>"));
}

// Three saves give versions 1 and 2, and the two restores add 3 and 4. That fills the service's
// limit of four exactly; one more save or restore would drop version 1, which the test still
// reads.
void TstKXNoteServerVersions::restoreAddsAVersion()
{
    Person& who = m_everyOwner;
    const QString sPage = newPage(who);
    for (const char* sBody : {"<p>one</p>", "<p>one two</p>", "<p>one two three</p>"})
        QCOMPARE(save(who, sPage, sBody, "Title"), 0);
    QCOMPARE(numbers(who, sPage), QList<int>({2, 1}));
    // Read before the restore for two uses: the restored page must stand one above it, and a save
    // that still carries it must be refused.
    const int nVersionBefore = who.http->get("page-api/" + sPage).data().value("version").toInt();
    const KXTestHttpReply restored = who.http->post("pages/" + sPage + "/versions/1/restore", QByteArray());
    QCOMPARE(restored.errCode(), 0);
    // The answer is the page as restored, at a new version: an open page sees it changed.
    QCOMPARE(restored.data().value("body").toString(), QStringLiteral("<p>one</p>"));
    QCOMPARE(restored.data().value("title").toString(), QStringLiteral("Title"));
    QCOMPARE(restored.data().value("version").toInt(), nVersionBefore + 1);
    QCOMPARE(restored.data().value("editable").toBool(), true);
    QCOMPARE(pageBody(who, sPage), QStringLiteral("<p>one</p>"));
    // The text it replaced is the newest version; none went.
    QCOMPARE(numbers(who, sPage), QList<int>({3, 2, 1}));
    QCOMPARE(versionBody(who, sPage, 3), QStringLiteral("<p>one two three</p>"));
    QCOMPARE(versionBody(who, sPage, 1), QStringLiteral("<p>one</p>"));
    // A save with the version the page had before the restore is refused, not lost.
    QCOMPARE(who.http->putJson("page-api/" + sPage, {{"title", "x"}, {"body", "<p>x</p>"}, {"version", nVersionBefore}})
                 .errCode(), 40010);
    // Restoring the same text again still adds a version.
    QCOMPARE(who.http->post("pages/" + sPage + "/versions/1/restore", QByteArray()).errCode(), 0);
    QCOMPARE(numbers(who, sPage), QList<int>({4, 3, 2, 1}));
    QCOMPARE(versionBody(who, sPage, 4), QStringLiteral("<p>one</p>"));
    // Numbers never given out, below one, not numeric or too large for a 64-bit integer all get
    // the same "not found" answer, not one about a bad parameter.
    for (const char* sMissing : {"9", "0", "-1", "x", "99999999999999999999"})
        QCOMPARE(who.http->post("pages/" + sPage + "/versions/" + sMissing + "/restore", QByteArray()).errCode(), 40004);
}

// A read recipient may see versions, so a restore is refused with 40007, a code that admits the
// page exists. Retention belongs to the owner alone, and the others get 40004 as if there were no
// such page.
void TstKXNoteServerVersions::accessFollowsThePage_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("listCode");
    QTest::addColumn<int>("restoreCode");
    QTest::addColumn<int>("retentionCode");
    QTest::newRow("owner") << "owner" << 0 << 0 << 0;
    QTest::newRow("edit recipient") << "editor" << 0 << 0 << 40004;
    QTest::newRow("read recipient") << "reader" << 0 << 40007 << 40004;
    QTest::newRow("anyone else") << "stranger" << 40004 << 40004 << 40004;
}

// The editor's save after the owner's leaves one version, the owner's text, with the editor's text
// on the page. A restore therefore changes the body visibly, and the last check can tell whether
// it took place.
void TstKXNoteServerVersions::accessFollowsThePage()
{
    QFETCH(QString, role);
    QFETCH(int, listCode);
    QFETCH(int, restoreCode);
    QFETCH(int, retentionCode);
    const QString sPage = newPage(m_owner);
    QCOMPARE(share(m_owner, sPage, m_editor, "edit"), 0);
    QCOMPARE(share(m_owner, sPage, m_reader, "read"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>owner's</p>"), 0);
    QCOMPARE(save(m_editor, sPage, "<p>editor's</p>"), 0);
    Person& who = role == "owner" ? m_owner : role == "editor" ? m_editor : role == "reader" ? m_reader : m_stranger;
    const QString sBase = "pages/" + sPage;
    const KXTestHttpReply list = who.http->get(sBase + "/versions");
    QCOMPARE(list.errCode(), listCode);
    QCOMPARE(who.http->get(sBase + "/versions/1").errCode(), listCode);
    QCOMPARE(who.http->get("pages/" + sPage + "/retention").errCode(), retentionCode);
    // A count of 5 keeps the single version in place when the owner sets it, so the restore that
    // follows still finds number 1.
    QCOMPARE(who.http->put(sBase + "/retention", "count=5&days=1").errCode(), retentionCode);
    const KXTestHttpReply restore = who.http->post(sBase + "/versions/1/restore", QByteArray());
    QCOMPARE(restore.errCode(), restoreCode);
    if (listCode == 0) {
        // This reply was fetched before the restore, so the total is 1 although an allowed restore
        // has added a version since.
        QCOMPARE(list.data().value("total").toInt(), 1);
        QCOMPARE(who.http->get(sBase + "/versions/1").data().value("body").toString(), QStringLiteral("<p>owner's</p>"));
    } else {
        // Nothing tells the page from one that does not exist.
        const KXTestHttpReply missing = who.http->get("pages/0123456789abcdef/versions");
        QCOMPARE(list.status, missing.status);
        QCOMPARE(list.body, missing.body);
        QCOMPARE(restore.body, who.http->post("pages/0123456789abcdef/versions/1/restore", QByteArray()).body);
    }
    // Only a restore that was allowed changed the page.
    QCOMPARE(pageBody(m_owner, sPage), restoreCode == 0 ? QStringLiteral("<p>owner's</p>") : QStringLiteral("<p>editor's</p>"));
}

void TstKXNoteServerVersions::versionsGoWithTheirNote_data()
{
    QTest::addColumn<bool>("emptyBin");
    QTest::newRow("entry deleted for good") << false;
    QTest::newRow("bin emptied") << true;
}

// Sends the note through the bin twice, first to show that its history comes back with it and then
// to show that it goes for good. The check for rows above zero in between matters: it proves
// historyRows() finds this page's history, so the 0 at the end means the rows were removed.
void TstKXNoteServerVersions::versionsGoWithTheirNote()
{
    QFETCH(bool, emptyBin);
    const QJsonObject note = m_owner.http->post("documents", KXTestHttpClient::form({{"folder_id", m_owner.root}})).data();
    const QString sPage = note.value("page_id").toString();
    QCOMPARE(share(m_owner, sPage, m_editor, "edit"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>owner's</p>"), 0);
    QCOMPARE(save(m_editor, sPage, "<p>editor's</p>"), 0);
    QCOMPARE(versions(m_owner, sPage).size(), 1);
    // In the bin: nobody sees them, as for a page that does not exist.
    QCOMPARE(m_owner.http->del("documents/" + note.value("id").toString()).errCode(), 0);
    for (Person* who : {&m_owner, &m_editor}) {
        QCOMPARE(who->http->get("pages/" + sPage + "/versions").errCode(), 40004);
        QCOMPARE(who->http->get("pages/" + sPage + "/versions/1").errCode(), 40004);
        QCOMPARE(who->http->post("pages/" + sPage + "/versions/1/restore", QByteArray()).errCode(), 40004);
    }
    // Back from the bin: all there.
    const int nEntry = m_owner.http->get("trashes").data().value("trashes").toArray().first().toObject().value("id").toInt();
    QCOMPARE(m_owner.http->put("trashes/" + QString::number(nEntry) + "/restore", QByteArray()).errCode(), 0);
    QCOMPARE(versionBody(m_editor, sPage, 1), QStringLiteral("<p>owner's</p>"));
    QVERIFY(historyRows(m_merging, sPage) > 0);
    // Deleted for good: so are they, nothing of them stays stored.
    QCOMPARE(m_owner.http->del("documents/" + note.value("id").toString()).errCode(), 0);
    // Deleting the note again makes a new stay in the bin, so the entry's number is read afresh
    // and not reused from before the restore.
    const int nAgain = m_owner.http->get("trashes").data().value("trashes").toArray().first().toObject().value("id").toInt();
    QCOMPARE((emptyBin ? m_owner.http->del("trashes/empty") : m_owner.http->del("trashes/" + QString::number(nAgain))).errCode(), 0);
    QCOMPARE(historyRows(m_merging, sPage), 0);
    QCOMPARE(m_owner.http->get("pages/" + sPage + "/versions").errCode(), 40004);
}

// Both saves have the same title, and it holds none of the searched words, so only the body can
// decide a match. The misspelt word differs from the old text by one letter.
void TstKXNoteServerVersions::searchFindsNoEarlierText()
{
    const QString sPage = newPage(m_owner);
    QCOMPARE(share(m_owner, sPage, m_editor, "edit"), 0);
    QCOMPARE(save(m_owner, sPage, "<p>quetzalcoatlus flew</p>", "Pterosaur"), 0);
    QCOMPARE(save(m_editor, sPage, "<p>something else entirely</p>", "Pterosaur"), 0);
    QCOMPARE(versionBody(m_owner, sPage, 1), QStringLiteral("<p>quetzalcoatlus flew</p>"));
    const QJsonObject old = m_owner.http->post("search/document", "search=quetzalcoatlus&start=0&length=20").data();
    QCOMPARE(old.value("total").toInt(), 0);
    // Not offered as a close match either: the old text's words are not the note's.
    QCOMPARE(m_owner.http->post("search/document", "search=quetzalcoatlos&start=0&length=20").data()
                 .value("total").toInt(), 0);
    // Shows that the note is in the index under its present text; without this, an index that held
    // nothing would pass the two checks above.
    QCOMPARE(m_owner.http->post("search/document", "search=entirely&start=0&length=20").data().value("total").toInt(), 1);
}

// Seven saves make versions 1 to 6, and 1 and 2 fall out. Those left keep their numbers, so
// version n still holds "text n".
void TstKXNoteServerVersions::serviceRetentionAppliesToEveryNote()
{
    Person& who = m_everyOwner;
    const QString sPage = newPage(who);
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(save(who, sPage, QStringLiteral("<p>text %1</p>").arg(i)), 0);
    // Six texts replaced, the last four of them kept (the service keeps four, no age).
    QCOMPARE(numbers(who, sPage), QList<int>({6, 5, 4, 3}));
    for (int n = 3; n <= 6; ++n)
        QCOMPARE(versionBody(who, sPage, n), QStringLiteral("<p>text %1</p>").arg(n));
    QCOMPARE(who.http->get("pages/" + sPage + "/versions/2").errCode(), 40004);
    const QJsonObject retention = who.http->get("pages/" + sPage + "/retention").data();
    QCOMPARE(retention.value("count").toInt(), 4);
    QCOMPARE(retention.value("days").toInt(), 0);
}

// Count and age work together: a version stays if either rule covers it. Six saves make five
// versions, all from today, so the count of 2 removes none of them.
void TstKXNoteServerVersions::noteRetentionKeepsCountAndAge()
{
    Person& who = m_everyOwner;
    const QString sPage = newPage(who);
    QCOMPARE(who.http->put("pages/" + sPage + "/retention", "count=2&days=30").errCode(), 0);
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(save(who, sPage, QStringLiteral("<p>text %1</p>").arg(i)), 0);
    // Every version of the last 30 days stays, more than the count.
    QCOMPARE(numbers(who, sPage), QList<int>({5, 4, 3, 2, 1}));
    // A month on, the next version keeps the last two only.
    QVERIFY(shiftBack(m_every, sPage, 31 * kDayMs));
    // The text this save replaces is "text 6", and its time was shifted too, so version 6 is 31
    // days old from the start. With nothing inside the 30 days, only the count of 2 protects
    // versions, and 6 and 5 stay.
    QCOMPARE(save(who, sPage, "<p>text 7</p>"), 0);
    QCOMPARE(numbers(who, sPage), QList<int>({6, 5}));
    QCOMPARE(versionBody(who, sPage, 5), QStringLiteral("<p>text 5</p>"));
    QCOMPARE(versionBody(who, sPage, 6), QStringLiteral("<p>text 6</p>"));
    // A smaller count applies at once.
    QCOMPARE(who.http->put("pages/" + sPage + "/retention", "count=1&days=0").errCode(), 0);
    QCOMPARE(numbers(who, sPage), QList<int>({6}));
    QCOMPARE(who.http->get("pages/" + sPage + "/retention").data().value("count").toInt(), 1);
}

// Both fields must be sent. Zero is refused for the count but not for the days, where other tests
// here use it to mean no keeping by age.
void TstKXNoteServerVersions::badRetentionIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no count") << QByteArray("days=3");
    QTest::newRow("no days") << QByteArray("count=3");
    QTest::newRow("count zero") << QByteArray("count=0&days=3");
    QTest::newRow("count too large") << QByteArray("count=100001&days=3");
    QTest::newRow("days below zero") << QByteArray("count=3&days=-1");
    QTest::newRow("days too large") << QByteArray("count=3&days=36501");
    QTest::newRow("not a number") << QByteArray("count=three&days=3");
}

// After the refusal the retention must still be the service's default count of 100, so no part of
// a bad request was stored.
void TstKXNoteServerVersions::badRetentionIsRefused()
{
    QFETCH(QByteArray, body);
    const QString sPage = newPage(m_owner);
    QCOMPARE(m_owner.http->put("pages/" + sPage + "/retention", body).errCode(), 40002);
    QCOMPARE(m_owner.http->get("pages/" + sPage + "/retention").data().value("count").toInt(), 100);
}

// The note's own count of 1000 has to be set before the first save, or the service's limit of four
// would drop the early versions. The 149 versions are more than twice 64, so the history holds
// several whole texts with long runs of deltas between them.
void TstKXNoteServerVersions::longChainsRebuildEveryVersion()
{
    Person& who = m_everyOwner;
    const QString sPage = newPage(who);
    QCOMPARE(who.http->put("pages/" + sPage + "/retention", "count=1000&days=0").errCode(), 0);
    // More saves than one whole version every 64: edits at the start, middle and end
    // of the text (just inside a paragraph), growing and shrinking it.
    QString sBody;
    for (int i = 0; i < 40; ++i)
        sBody += QStringLiteral("<p>paragraph %1 of the note, with some words in it</p>").arg(i);
    QStringList saved;
    for (int i = 0; i < 150; ++i) {
        // Adding 3 steps over the "<p>", so an edit lands in the text and never splits a tag. Save
        // 0 puts "edit0 " at offset 3, in the first paragraph; save 4 removes six characters from
        // a paragraph near the middle; save 2 inserts into the last one.
        const int nAt = 3 + ((i % 3 == 0) ? 0 : (i % 3 == 1) ? sBody.indexOf("<p>", sBody.size() / 2) : sBody.lastIndexOf("<p>"));
        if (i % 5 == 4)
            sBody.remove(nAt, 6);
        else
            sBody.insert(nAt, QStringLiteral("edit%1 ").arg(i));
        QCOMPARE(save(who, sPage, sBody), 0);
        // Taken from the service and not from sBody, so each version is compared with the text as
        // the page gave it back.
        saved << pageBody(who, sPage);
    }
    const QList<int> kept = numbers(who, sPage);
    // The 150th text is the page itself, so 149 were replaced. Since saved counts from 0, version
    // n is found at n - 1.
    QCOMPARE(kept.size(), 149);
    // Version n is the text of the n-th save (the empty note before it was not kept).
    for (int n = 1; n <= 149; ++n)
        QCOMPARE(versionBody(who, sPage, n), saved.at(n - 1));
}

// Needs its own service, as stopping one of the shared ones would cut off the other tests'
// clients.
void TstKXNoteServerVersions::databaseBeforeVersionsIsUpgraded()
{
    // The schema before versions is what every step up to 9 makes: a database of today's
    // program with its history tables taken away.
    KXLocalNoteService service;
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    Person owner = person(service, "upgraded");
    Person editor = person(service, "upgradededitor");
    const QString sPage = newPage(owner);
    QCOMPARE(share(owner, sPage, editor, "edit"), 0);
    QCOMPARE(save(owner, sPage, "<p>written before the upgrade</p>", "Old note"), 0);
    const QString sSavedAt = owner.http->get("page-api/" + sPage).data().value("updated_at").toString();
    // The tables are dropped while the service is down, and the version number is set back so that
    // the next start runs the step that makes them again.
    QVERIFY(service.stop());
    QString sError;
    QVERIFY2(KXTestStorage::run(service.storageLocation(),
                                {"DROP TABLE page_versions", "DROP TABLE page_history", "PRAGMA user_version = 9"},
                                sError),
             qPrintable(sError));
    QVERIFY2(service.restart(), qPrintable(service.lastError()));
    // The address may differ after a restart, so the clients are pointed at the new one; they go
    // on with the tokens they had.
    owner.http->setBaseUrl(service.baseUrl());
    editor.http->setBaseUrl(service.baseUrl());
    QCOMPARE(pageBody(owner, sPage), QStringLiteral("<p>written before the upgrade</p>"));
    QVERIFY(versions(owner, sPage).isEmpty());
    // The first save after the upgrade keeps the text from before it, with its author and time.
    QCOMPARE(save(editor, sPage, "<p>written after</p>", "Old note"), 0);
    const QJsonArray list = versions(owner, sPage);
    QCOMPARE(list.size(), 1);
    // The save was the editor's, yet the version must name the owner. With the history tables
    // dropped, that author and time can only come from what the older tables hold about the page.
    QCOMPARE(list.first().toObject().value("author").toObject().value("id").toString(), owner.id);
    QCOMPARE(list.first().toObject().value("created_at").toString(), sSavedAt);
    const QJsonObject first = owner.http->get("pages/" + sPage + "/versions/1").data();
    QCOMPARE(first.value("body").toString(), QStringLiteral("<p>written before the upgrade</p>"));
    QCOMPARE(first.value("title").toString(), QStringLiteral("Old note"));
    QVERIFY(service.stop());
}

// The test needs an event loop but no windows, so it runs on QCoreApplication. The .moc file is
// included because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstKXNoteServerVersions)
#include "tst_kxnoteserver_versions.moc"
