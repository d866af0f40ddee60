/*
 * Runs commands one at a time through a single Worker against a locally started kxnote-server,
 * then checks the logged result code and the rows in the in-memory tables. QtTest calls the slots
 * in the order they are declared, and that order matters: logIn stores the root folder id in
 * m_vars, and the two slots after it stop at once without it. Ids gained in one step are kept in
 * m_vars under short names and filled into the texts of later steps.
 */
#include "tests/support/kxlocalnoteservice.h"
#include "store/kxnotedatabase.h"
#include "service/kxnoterecords.h"
#include "service/kxnotetoken.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxrecord.h"
#include "tests/support/kxtestfinishedlog.h"

#include <QtTest>
#include <functional>

using Worker = KXNoteViewWidgetPrivate;

namespace {

// Lies far below the result codes the steps expect, so it can mark a step whose total is not
// fixed; such a step passes with a result of 0 or more.
const int kTotalAtLeast = -1000;   // "expected": a reported total of at least minTotal

std::shared_ptr<KXTable> table(const QString& name)
{
    return KXNoteDataBase::instance()->getTable(name);
}

} // namespace

// The module against the local note service, as the views drive it: log in, list,
// create, rename, move, delete, recycle bin, restore, shares, search, renewal.
class tst_KXNoteEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void logIn();
    void commandsInTurn();
    void refusedTokenIsRenewed();

private:
    QString expand(const char* text) const;
    std::shared_ptr<IKXRecord> row(const QString& tableName, const QString& id) const;

    KXLocalNoteService m_service;
    // Built in initTestCase rather than with the test object, because the settings and the memory
    // database have to be in place first.
    std::unique_ptr<Worker> m_worker;
    KXTestFinishedLog m_log;
    // Maps a placeholder name without its braces to an id, for example "F" to the id of the first
    // folder created.
    QHash<QString, QString> m_vars;
};

void tst_KXNoteEndToEnd::initTestCase()
{
    // A skip here in initTestCase skips the test slots too, so a build without the server reports
    // no failures.
    if (KXLocalNoteService::serverBinary().isEmpty())
        QSKIP("kxnote-server is not built");
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    m_service.setModuleSettings();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    m_worker = std::make_unique<Worker>(nullptr);
    m_worker->setUserName("alice");
    // The log is attached before the first command is queued, so no finished result can be missed.
    m_log.watch(m_worker.get());
}

void tst_KXNoteEndToEnd::cleanupTestCase()
{
    // The worker goes before the service it talks to. Resetting an empty pointer does nothing, so
    // this also holds when initTestCase left early.
    m_worker.reset();
    m_service.stop();
}

// Replaces each known {name} in the text with its stored value. A name not stored yet stays as it
// is, braces included, and an empty text stays empty.
QString tst_KXNoteEndToEnd::expand(const char* text) const
{
    QString s = QString::fromUtf8(text);
    for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it)
        s.replace('{' + it.key() + '}', it.value());
    return s;
}

// Looks in the local table, not at the service, so a check sees what the commands have brought
// into that table.
std::shared_ptr<IKXRecord> tst_KXNoteEndToEnd::row(const QString& tableName, const QString& id) const
{
    return table(tableName)->getFirstRecord("id", id);
}

void tst_KXNoteEndToEnd::logIn()
{
    const auto user = KXNoteRequest::requestAccessToken(table("user"), "alice", false);
    QVERIFY(user);
    QVERIFY(!user->stringValue("token").isEmpty());
    QCOMPARE(user->stringValue("username"), QString("alice"));
    QVERIFY(!user->stringValue("app_folder_id").isEmpty());
    QVERIFY(user->value("expired_time").toLongLong() > QDateTime::currentMSecsSinceEpoch());
    // The worker's own view of the user must agree with the record just fetched, which the next
    // comparison checks through the folder id.
    m_worker->resetUserInfo();
    QCOMPARE(Worker::currentUser()->stringValue("app_folder_id"), user->stringValue("app_folder_id"));
    m_vars.insert("root", user->stringValue("app_folder_id"));
}

void tst_KXNoteEndToEnd::commandsInTurn()
{
    QVERIFY(m_vars.contains("root"));
    struct Step {
        const char* label;
        int type;
        const char* tableName;
        const char* t1;
        const char* t2;
        const char* t3;
        const char* t4;
        const char* t5;
        int expected;
        const char* saveAs;   // var.toString() is kept under this name
        // Runs after saveAs has been stored, so the check of "create folder" can already look up
        // F. An empty function means no check.
        std::function<void()> check;
    };
    const Step steps[] = {
        {"list root", 2, "notes", "{root}", "", "", "", "", 0, nullptr, [&] {
             QVERIFY(table("notes")->getRecordList("parent", m_vars["root"]).size() >= 2);
         }},
        {"create folder", 7, "notes", "{root}", "", "E2E & Co 100%", "", "", 0, "F", [&] {
             // The space, ampersand and percent sign must come back unchanged from the request.
             QCOMPARE(row("notes", m_vars["F"])->stringValue("name"), QString("E2E & Co 100%"));
         }},
        {"rename folder", 8, "notes", "{F}", "", "Renamed #1 & ?", "", "", 0, nullptr, nullptr},
        {"name the service refuses", 8, "notes", "{F}", "", "a/b", "", "", 40000, nullptr, nullptr},
        {"list root shows the name", 2, "notes", "{root}", "", "", "", "", 0, nullptr, [&] {
             // Also shows that the refused name "a/b" left the earlier rename in place.
             QCOMPARE(row("notes", m_vars["F"])->stringValue("name"), QString("Renamed #1 & ?"));
         }},
        {"create a second folder", 7, "notes", "{root}", "", "Target", "", "", 0, "G", nullptr},
        {"create note", 1, "notes", "{F}", "", "", "", "", 0, "N", [&] {
             QCOMPARE(row("notes", m_vars["N"])->stringValue("parent"), m_vars["F"]);
         }},
        {"move note", 3, "notes", "{G}", "{N}", "", "", "", 0, nullptr, [&] {
             // For a note, the first text is the target folder and the second the note. The folder
             // move below instead takes the moved folder first and its new parent fourth.
             QCOMPARE(row("notes", m_vars["N"])->stringValue("parent"), m_vars["G"]);
         }},
        {"list the target", 2, "notes", "{G}", "", "", "", "", 0, nullptr, [&] {
             QCOMPARE(table("notes")->getRecordList("parent", m_vars["G"]).size(), 1);
         }},
        {"move folder", 9, "notes", "{G}", "", "", "{F}", "", 0, nullptr, [&] {
             // From here F holds G and G holds N, which is why deleting F in the next step must
             // give 40005.
             QCOMPARE(row("notes", m_vars["G"])->stringValue("parent"), m_vars["F"]);
         }},
        {"a folder that is not empty stays", 10, "notes", "{F}", "", "", "", "", 40005, nullptr, nullptr},
        {"an id that is not there", 8, "notes", "no/such?id&x#y%z", "", "x", "", "", 40004, nullptr, nullptr},
        {"delete note", 4, "notes", "", "{N}", "", "", "", 0, nullptr, nullptr},
        {"recycle bin", 18, "notetrash", "", "", "", "", "", kTotalAtLeast, nullptr, [&] {
             const auto entries = table("notetrash")->getRecordList("origin_id", m_vars["N"]);
             QCOMPARE(entries.size(), 1);
             // A bin entry has an id of its own, found through origin_id, and restore takes that
             // id rather than the note's.
             m_vars.insert("T", entries.first()->stringValue("id"));
         }},
        {"restore", 20, "notetrash", "", "{T}", "", "", "", 0, nullptr, nullptr},
        {"restored note is back", 2, "notes", "{G}", "", "", "", "", 0, nullptr, [&] {
             QVERIFY(row("notes", m_vars["N"]));
         }},
        {"shared to me", 6, "noteshared", "", "", "", "", "", kTotalAtLeast, nullptr, [&] {
             const auto shares = table("noteshared")->getRecordList();
             QVERIFY(!shares.isEmpty());
             const auto sharer = KXNoteRecords::findUser(shares.first()->stringValue("share_by"));
             QVERIFY(sharer);
             QVERIFY(!sharer->stringValue("name").isEmpty());
             // Kept for the next step, which copies this page into G.
             m_vars.insert("P", shares.first()->stringValue("page_id"));
         }},
        {"copy a shared note", 14, "notes", "{G}", "{P}", "", "", "", 0, nullptr, nullptr},
        {"my shares", 17, "myshare", "", "", "", "", "", kTotalAtLeast, nullptr, nullptr},
        {"unread state", 15, "noteshared", "", "", "", "", "", kTotalAtLeast, nullptr, nullptr},
        {"search", 12, "notes", "", "", "", "", "Welcome", kTotalAtLeast, nullptr, [&] {
             // Search hits are picked out of the notes table by reserved1 being "1", and their
             // names must carry no highlighting tags.
             const auto hits = table("notes")->getRecordList("reserved1", "1");
             QVERIFY(!hits.isEmpty());
             QVERIFY(!hits.first()->stringValue("name").contains("<em>"));
         }},
        {"delete the moved folder's note first", 4, "notes", "", "{N}", "", "", "", 0, nullptr, nullptr},
        {"empty recycle bin", 21, "notetrash", "", "", "", "", "", 0, nullptr, nullptr},
        {"recycle bin is empty", 18, "notetrash", "", "", "", "", "", 0, nullptr, [&] {
             QCOMPARE(table("notetrash")->recordsCount(), 0);
         }},
    };
    for (const Step& step : steps) {
        auto cmd = makeCommand(step.type);
        // Expanded just before the command runs, not when the table is built, since most ids
        // become known only through earlier steps.
        cmd->sText1 = expand(step.t1);
        cmd->sText2 = expand(step.t2);
        cmd->sText3 = expand(step.t3);
        cmd->sText4 = expand(step.t4);
        cmd->sText5 = expand(step.t5);
        cmd->nStart = 0;
        cmd->nLength = 20;
        m_worker->setTable(table(QString::fromLatin1(step.tableName)));
        // Must come before enqueue: an entry left from the previous step would satisfy the wait
        // below at once.
        m_log.items.clear();
        m_worker->enqueue(cmd);
        // Keeps the event loop running while waiting, for at most 20 seconds, so that the result
        // can be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(m_log.items.size(), 1, 20000);
        const KXTestFinished f = m_log.items.first();
        QCOMPARE(f.cmdType, step.type);
        // A step with -1000 accepts a total of 0 or 7 alike, while one with 40005 accepts exactly
        // 40005.
        if (step.expected <= kTotalAtLeast)
            QVERIFY2(f.res >= 0, step.label);
        else
            QVERIFY2(f.res == step.expected, qPrintable(QStringLiteral("%1: %2").arg(step.label).arg(f.res)));
        if (step.saveAs)
            m_vars.insert(step.saveAs, f.var.toString());
        if (step.check)
            step.check();
        // A failed QCOMPARE inside a check returns from the lambda alone, so the failure is looked
        // up here to stop the loop and name the step.
        if (QTest::currentTestFailed())
            QFAIL(step.label);
    }
}

void tst_KXNoteEndToEnd::refusedTokenIsRenewed()
{
    QVERIFY(m_vars.contains("root"));
    // Just the token is set in this record, so the folder to list is taken from m_vars and not
    // from the current user.
    auto stale = KXRecord::create(KXNoteRecords::userKeys());
    stale->setValue("token", "not-a-token", 0);
    Worker::setCurrentUser(stale);
    m_worker->setTable(table("notes"));
    m_log.items.clear();
    auto cmd = makeCommand(Worker::CmdListFolder);
    cmd->sText1 = m_vars["root"];
    m_worker->enqueue(cmd);
    QTRY_COMPARE_WITH_TIMEOUT(m_log.items.size(), 1, 20000);
    QCOMPARE(m_log.items.first().res, 0);
    // Both checks are needed, as an empty token would also differ from the stale one.
    QVERIFY(Worker::currentToken() != "not-a-token");
    QVERIFY(!Worker::currentToken().isEmpty());
}

QTEST_GUILESS_MAIN(tst_KXNoteEndToEnd)
#include "tst_kxnoteendtoend.moc"
