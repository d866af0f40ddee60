/*
 * Runs the command worker against a scripted HTTP server and compares what it sends with what it
 * reports. A case adds its answers to the server, queues commands on a new worker, waits until the
 * log has collected the reports, and then checks result codes, request order and table contents.
 * The signed-in user is shared by all workers, so it is cleared around each case and the first
 * command has to fetch a token. The server and the in-memory database live for the whole run,
 * which is why rules, requests and rows are reset where a case depends on them.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "store/kxnotedatabase.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxrecord.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestfinishedlog.h"
#include "tests/support/kxtestsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>
#include <atomic>

using Srv = KXScriptedHttpServer;
using Worker = KXNoteViewWidgetPrivate;

// The command worker: order, token renewal, codes reaching the view, stopping.
class tst_KXNoteViewWidgetPrivate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runsInOrder();
    void requeuedRunsBeforeLater();
    void refusedTokenStorm();
    void codesReachTheView_data();
    void codesReachTheView();
    void refusedConnectionReachesTheView();
    void idleWorkerStartsAtOnce();
    void recordComesAheadOfReport_data();
    void recordComesAheadOfReport();
    void unexecutedTypesAreDropped();
    void stopWhileHanging();
    void stopWhileIdle();
    void logLinesCarryNoToken();
    void paging_data();
    void paging();
    void pagingStopsAtTheBound_data();
    void pagingStopsAtTheBound();
    void listingAndCreateFillTheTable();
    void resetUserInfoFetchesAtOnce();

private:
    // Declared to hand over ownership: dropping the pointer ends the worker, which
    // stopWhileHanging uses on purpose.
    std::unique_ptr<Worker> makeWorker();
    static std::shared_ptr<_KXNoteCommandNodeImp> cmd(int type, const QString& sText1, const QString& sText2 = QString());
    int countOf(const QByteArray& method, const QString& prefix) const;

    Srv m_server;
    KXTestFinishedLog m_log;
    // Token requests answered since init(). The number is part of the token, so "tok-2" on a
    // request proves exactly one renewal before it.
    std::atomic<int> m_tokens{0};
    // Answers list pages: (start, length) -> (total, rows); rows < 0 answers 500.
    std::function<QPair<int, int>(int, int)> m_pages;
};

void tst_KXNoteViewWidgetPrivate::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

void tst_KXNoteViewWidgetPrivate::init()
{
    m_server.clearRules();
    m_server.clearRequests();
    m_log.items.clear();
    m_tokens = 0;
    // Without a user the first command must fetch a token, which makes "tok-1" the expected first
    // token of a case.
    Worker::setCurrentUser(nullptr);
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    // Set again for each case, because refusedConnectionReachesTheView points it at a closed port.
    info->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    info->setAppInfo(kxAppInfo::AppCode, "app-1");
    info->setAppInfo(kxAppInfo::SignKey, "test-signing-value");
    info->setAppInfo(kxAppInfo::RequestTimeout, "20");
    // Every token request gets a new token, so renewals can be told apart.
    m_server.setHandler([this](const Srv::Request& r, Srv::Reply& reply) {
        // While a case has set m_pages, it answers every GET outside the token path. Returning
        // true means the reply is complete; false leaves the request to the rules of the case.
        if (m_pages && r.method == "GET" && !r.path().startsWith("/velSpace/")) {
            const QMap<QString, QString> q = r.queryItems();
            const QPair<int, int> page = m_pages(q.value("start").toInt(), q.value("length").toInt());
            if (page.second < 0) {
                reply.status = 500;
                return true;
            }
            // The same rows go out under all three keys, so one handler serves the trash, the
            // shared and the own-shares listing. Ids are built from start and position, such as
            // "r20-3", so rows of different pages do not collide.
            QJsonArray list;
            for (int i = 0; i < page.second; ++i)
                list.append(QJsonObject{{"id", QString("r%1-%2").arg(q.value("start")).arg(i)}, {"title", "t"}});
            const QJsonObject data{{"total", page.first}, {"shares", list}, {"pages", list}, {"trashes", list}};
            reply.body = QJsonDocument(QJsonObject{{"status", "SUCCESS"}, {"data", data}}).toJson(QJsonDocument::Compact);
            return true;
        }
        if (!r.path().startsWith("/velSpace/getAccessTokenV2"))
            return false;
        // Counted up before use, so the first token is "tok-1". The user fields are the ones
        // resetUserInfoFetchesAtOnce reads back.
        reply.body = QStringLiteral(R"({"status":"SUCCESS","id":"u1","name":"A","token":"tok-%1","app_folder_id":"root"})")
                         .arg(++m_tokens).toUtf8();
        return true;
    });
}

// Drops the page script too, as it would otherwise answer the GET of a later case ahead of that
// case's own rules.
void tst_KXNoteViewWidgetPrivate::cleanup()
{
    Worker::setCurrentUser(nullptr);
    m_pages = nullptr;
}

// The log watches the worker before any command is queued, so no report is missed. The thread is
// not started here; queuing a command does that.
std::unique_ptr<Worker> tst_KXNoteViewWidgetPrivate::makeWorker()
{
    auto worker = std::make_unique<Worker>(nullptr);
    worker->setUserName("alice");
    m_log.watch(worker.get());
    return worker;
}

// The id goes into the field its command type reads: deleting folder "f1" takes it from sText1 and
// requests /folders/f1, deleting note "n1" takes it from sText2 and requests /documents/n1.
std::shared_ptr<_KXNoteCommandNodeImp> tst_KXNoteViewWidgetPrivate::cmd(int type, const QString& sText1, const QString& sText2)
{
    auto c = makeCommand(type);
    c->sText1 = sText1;
    c->sText2 = sText2;
    return c;
}

// Counts requests by method and by the start of their path, which includes the leading slash.
int tst_KXNoteViewWidgetPrivate::countOf(const QByteArray& method, const QString& prefix) const
{
    int n = 0;
    for (const Srv::Request& r : m_server.requests())
        n += (r.method == method && r.path().startsWith(prefix)) ? 1 : 0;
    return n;
}

void tst_KXNoteViewWidgetPrivate::runsInOrder()
{
    // The empty path lets this one rule answer every DELETE, for notes and folders alike.
    m_server.addJson("DELETE", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    const QStringList ids = {"n1", "n2", "n3", "n4"};
    for (const QString& id : ids)
        worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), id));
    worker->enqueue(cmd(Worker::CmdDeleteFolder, "f1"));
    QTRY_COMPARE(m_log.items.size(), 5);
    QStringList seen;
    for (const KXTestFinished& f : m_log.items)
        seen << f.var.toString();
    // Checks the order of the reports; the paths below check the order on the wire. Both are
    // needed, since either could be right without the other.
    QCOMPARE(seen, ids + QStringList{"f1"});
    QCOMPARE(m_log.items.last().cmdType, int(Worker::CmdDeleteFolder));
    QStringList paths;
    for (const Srv::Request& r : m_server.requests())
        if (r.method == "DELETE")
            paths << r.path();
    QCOMPARE(paths, QStringList({"/documents/n1", "/documents/n2", "/documents/n3", "/documents/n4", "/folders/f1"}));
    // The fifth command still carries the first token, so a token is fetched once and then reused.
    QCOMPARE(m_server.lastRequest().header("token"), QByteArray("tok-1"));
}

void tst_KXNoteViewWidgetPrivate::requeuedRunsBeforeLater()
{
    Srv::Reply refused;
    refused.status = 401;
    // The last argument limits the refusal to one use; the repeated request then falls through to
    // the success rule below.
    m_server.addRule("DELETE", "documents/a", refused, 1);
    m_server.addJson("DELETE", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    // The repeated command is the record that was queued: its context comes back with it.
    QList<std::shared_ptr<_KXNoteCommandNodeImp>> records;
    // The queued connection runs the lambda on the test's thread, so the worker never touches the
    // list.
    connect(worker.get(), &Worker::commandFinished, this,
            [&records](std::shared_ptr<_KXNoteCommandNodeImp> c, int, QVariant) { records << c; },
            Qt::QueuedConnection);
    const auto first = cmd(Worker::CmdDeleteNote, QString(), "a");
    first->context = {{"row", 1}};
    worker->enqueue(first);
    worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), "b"));
    QTRY_COMPARE(m_log.items.size(), 2);
    QCOMPARE(m_log.items[0].var.toString(), QString("a"));
    QCOMPARE(m_log.items[0].res, 0);
    QCOMPARE(m_log.items[1].var.toString(), QString("b"));
    // These records arrive through a separate queued connection, so a full log does not yet mean
    // that they are all here.
    QTRY_COMPARE(records.size(), 2);
    // Compares pointers: the repeat must use the queued object itself, so that its context and its
    // retry count survive.
    QCOMPARE(records[0], first);
    QCOMPARE(records[0]->retries, 1);
    QCOMPARE(records[0]->context.value("row").toInt(), 1);
    QVERIFY(records[1]->context.isEmpty());
    QStringList order;
    for (const Srv::Request& r : m_server.requests())
        order << QString::fromLatin1(r.method) + ' ' + r.path() + ' ' + QString::fromLatin1(r.header("token"));
    // The whole exchange: fetch, refused "a", renewal, "a" again with the new token, and only then
    // "b". Token requests carry no token header, hence the blank at the end of their entries.
    QCOMPARE(order, QStringList({"POST /velSpace/getAccessTokenV2 ", "DELETE /documents/a tok-1",
                                 "POST /velSpace/getAccessTokenV2 ", "DELETE /documents/a tok-2",
                                 "DELETE /documents/b tok-2"}));
    // Request 2, counted from 0, is the renewal. It has to ask for a forced refresh.
    QCOMPARE(m_server.requests()[2].form().value("forceRefresh"), QString("TRUE"));
}

void tst_KXNoteViewWidgetPrivate::refusedTokenStorm()
{
    Srv::Reply refused;
    refused.status = 401;
    // Without a limit, each note deletion is refused, however new its token is.
    m_server.addRule("DELETE", "documents/", refused);
    m_server.addJson("DELETE", "folders/", Srv::envelope("{}"));
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), "a"));
    worker->enqueue(cmd(Worker::CmdDeleteFolder, "after"));
    // Two reports for two commands: the repeats of the first stay silent until it is given up with
    // 401, and the command behind it still runs.
    QTRY_COMPARE(m_log.items.size(), 2);
    QCOMPARE(m_log.items[0].cmdType, int(Worker::CmdDeleteNote));
    QCOMPARE(m_log.items[0].res, 401);
    QCOMPARE(m_log.items[1].var.toString(), QString("after"));
    // One attempt and three repeats make four. The fetch count below is one higher because the
    // last refusal also renews the token, though the command is not sent again.
    QCOMPARE(countOf("DELETE", "/documents/"), 4);
    QCOMPARE(countOf("POST", "/velSpace/"), 5);   // the first fetch and one after each refusal
}

// One int carries results from several sources: an HTTP error keeps its status, an answer that
// cannot be used gives -1, a failed envelope gives its own code, and a broken connection gives -6.
void tst_KXNoteViewWidgetPrivate::codesReachTheView_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");
    QTest::newRow("success") << 200 << int(Srv::Answer) << Srv::envelope("{}") << 0;
    QTest::newRow("500") << 500 << int(Srv::Answer) << QByteArray("oops") << 500;
    QTest::newRow("malformed json") << 200 << int(Srv::Answer) << QByteArray("{\"status\":") << -1;
    QTest::newRow("not an object") << 200 << int(Srv::Answer) << QByteArray("[1]") << -1;
    QTest::newRow("failed 40005") << 200 << int(Srv::Answer) << Srv::failed(40005) << 40005;
    QTest::newRow("failed without code") << 200 << int(Srv::Answer) << QByteArray(R"({"status":"failed"})") << -1;
    QTest::newRow("dropped") << 200 << int(Srv::Drop) << QByteArray() << -6;
    QTest::newRow("garbage") << 200 << int(Srv::Garbage) << QByteArray() << -6;
}

void tst_KXNoteViewWidgetPrivate::codesReachTheView()
{
    QFETCH(int, status);
    QFETCH(int, action);
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    Srv::Reply reply;
    reply.status = status;
    // The action travels through the test table as an int and is turned back into the enum here.
    reply.action = Srv::Action(action);
    reply.body = body;
    m_server.addRule("DELETE", "folders/", reply);
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdDeleteFolder, "f1"));
    QTRY_COMPARE(m_log.items.size(), 1);
    QCOMPARE(m_log.items[0].res, expected);
    // The id comes back with failures as well, so the receiver can tell which item the code
    // belongs to.
    QCOMPARE(m_log.items[0].var.toString(), QString("f1"));
}

void tst_KXNoteViewWidgetPrivate::refusedConnectionReachesTheView()
{
    // Listening on port 0 gets a free port from the system. Once the probe is closed nothing
    // listens there, so a connection is refused at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, closed);
    // With a user in place the worker goes straight to the restore request; otherwise its first
    // request would be the token fetch.
    auto user = KXRecord::create({"id", "token"});
    user->setValue("token", "tok-x", 0);
    Worker::setCurrentUser(user);
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdRestoreTrash, QString(), "7"));
    QTRY_COMPARE(m_log.items.size(), 1);
    // A connection that was never made gives -2, unlike the -6 of one that breaks off after it was
    // accepted.
    QCOMPARE(m_log.items[0].res, -2);
    QCOMPARE(m_log.items[0].var.toString(), QString("7"));
}

void tst_KXNoteViewWidgetPrivate::idleWorkerStartsAtOnce()
{
    m_server.addJson("DELETE", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdDeleteTrash, QString(), "1"));
    QTRY_COMPARE(m_log.items.size(), 1);
    // The worker is idle now; a new command must not wait out a sleep.
    for (int i = 2; i <= 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        worker->enqueue(cmd(Worker::CmdDeleteTrash, QString(), QString::number(i)));
        // The wait is longer than the limit checked below, so a slow start fails with the measured
        // time instead of a bare timeout. The index doubles as the expected number of reports, as
        // one came in before the loop.
        QTRY_COMPARE_WITH_TIMEOUT(m_log.items.size(), i, 2000);
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
    }
}

// A listener of commandFinished gets each record on the interface thread before the
// queued cmdFinished of the same command arrives; without one, nothing is held back
// for a hand-over and the worker still counts as idle.
void tst_KXNoteViewWidgetPrivate::recordComesAheadOfReport_data()
{
    QTest::addColumn<bool>("bRecords");
    QTest::newRow("records and reports") << true;
    QTest::newRow("reports only") << false;
}

void tst_KXNoteViewWidgetPrivate::recordComesAheadOfReport()
{
    QFETCH(bool, bRecords);
    m_server.addJson("DELETE", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    QStringList seen;
    if (bRecords) {
        connect(worker.get(), &Worker::commandFinished, this,
                [&seen](std::shared_ptr<_KXNoteCommandNodeImp> c, int, QVariant) {
                    // The direct connection runs this in the thread that emits, so the check
                    // proves where the signal is raised. A queued connection would move the call
                    // to this thread and hide a wrong one.
                    QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                    seen << "record " + c->sText2;
                },
                Qt::DirectConnection);
    }
    connect(worker.get(), &Worker::cmdFinished, this,
            [&seen](int, int, QVariant var) { seen << "report " + var.toString(); }, Qt::QueuedConnection);
    for (const char* id : {"a", "b", "c"})
        worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), id));
    QTRY_COMPARE(m_log.items.size(), 3);
    // Polled because the last report can arrive before the worker has settled. It must also become
    // idle with no listener for records.
    QTRY_VERIFY(worker->isIdle());
    const QStringList reports = {"report a", "report b", "report c"};
    if (!bRecords) {
        QCOMPARE(seen, reports);
        return;
    }
    // Three records and three reports. Only the order within a command is fixed: "record b" may
    // well come before "report a".
    QCOMPARE(seen.size(), 6);
    for (const char* id : {"a", "b", "c"}) {
        QVERIFY2(seen.indexOf(QStringLiteral("record ") + id) < seen.indexOf(QStringLiteral("report ") + id),
                 qPrintable(seen.join(", ")));
    }
    QCOMPARE(seen.filter("report"), reports);
}

void tst_KXNoteViewWidgetPrivate::unexecutedTypesAreDropped()
{
    // Any request would be answered, so a type that wrongly reached the network would show up as a
    // report and in the request count.
    m_server.addJson("", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    for (int type : {5, 11, 13, 0, 99, -1})
        worker->enqueue(cmd(type, "x", "y"));
    // Queued last, so its report shows that the worker has already gone past all the types before
    // it. Its being the single report means that those were dropped silently.
    worker->enqueue(cmd(Worker::CmdEmptyTrash, QString()));
    QTRY_COMPARE(m_log.items.size(), 1);
    QCOMPARE(m_log.items[0].cmdType, int(Worker::CmdEmptyTrash));
    QCOMPARE(m_log.items[0].res, 0);
    QCOMPARE(m_server.requestCount(), 2);   // the token and "trashes/empty"
    QCOMPARE(m_server.lastRequest().path(), QString("/trashes/empty"));
}

void tst_KXNoteViewWidgetPrivate::stopWhileHanging()
{
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("DELETE", "", hang);
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), "n1"));
    worker->enqueue(cmd(Worker::CmdDeleteNote, QString(), "n2"));
    // Waits until the request is held open by the server, so the stop really meets a worker in the
    // middle of a request.
    QTRY_COMPARE(m_server.pendingCount(), 1);
    QElapsedTimer clock;
    clock.start();
    worker.reset();   // the destructor stops the thread and waits for it
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // Delivers whatever was still queued for this thread; without it, an empty log would prove
    // nothing.
    QCoreApplication::processEvents();
    QCOMPARE(m_log.items.size(), 0);
    // The second command was still waiting and must not be sent during the stop.
    QCOMPARE(countOf("DELETE", "/documents/n2"), 0);
}

void tst_KXNoteViewWidgetPrivate::stopWhileIdle()
{
    m_server.addJson("", "", Srv::envelope("{}"));
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdEmptyTrash, QString()));
    QTRY_COMPARE(m_log.items.size(), 1);
    QElapsedTimer clock;
    clock.start();
    worker->stop();
    // Checked without polling: stop() returns after the thread has ended.
    QVERIFY(worker->isFinished());
    QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
    // A stopped worker takes no more commands.
    worker->enqueue(cmd(Worker::CmdEmptyTrash, QString()));
    // Queuing a command normally starts the thread, so this shows that a stopped worker is not
    // started again.
    QVERIFY(worker->isFinished());
}

void tst_KXNoteViewWidgetPrivate::logLinesCarryNoToken()
{
    Srv::Reply refused;
    refused.status = 401;
    // One refusal makes the worker fetch a token twice, first normally and then as a renewal, so
    // the log lines of both kinds are covered.
    m_server.addRule("DELETE", "", refused, 1);
    m_server.addJson("DELETE", "", Srv::envelope("{}"));
    // Recent lines are shared across the run, and the exact counts below need a clean start.
    KXLog::clearRecent();
    auto worker = makeWorker();
    worker->enqueue(cmd(Worker::CmdEmptyTrash, QString()));
    QTRY_COMPARE(m_log.items.size(), 1);
    const QStringList lines = KXLog::recentLines();
    QVERIFY(lines.filter("Get User Info PRE-TOKEN- TYPE-0").size() == 1);
    QVERIFY(lines.filter("Get User Info PRE-TOKEN- TYPE-1").size() == 1);
    QVERIFY(lines.filter("Get User Info NEW-TOKEN-").size() == 2);
    // "tok-" starts every token the handler gives out, so one pattern covers both. The search is
    // case-sensitive and does not match the "TOKEN-" of the log text itself.
    for (const QString& line : lines)
        QVERIFY2(!line.contains("tok-") && !line.contains("test-signing-value"), qPrintable(line));
}

// The fetch runs in the calling thread, so the user can be read on the next line without waiting
// and the worker thread is never started. A second call fetches again even though a token is
// present.
void tst_KXNoteViewWidgetPrivate::resetUserInfoFetchesAtOnce()
{
    auto worker = makeWorker();
    worker->resetUserInfo();
    QCOMPARE(Worker::currentToken(), QString("tok-1"));
    QCOMPARE(Worker::currentUser()->stringValue("app_folder_id"), QString("root"));
    QCOMPARE(m_server.lastRequest().form().value("forceRefresh"), QString("TRUE"));
    QCOMPARE(m_server.lastRequest().form().value("userErp"), QString("alice"));
    worker->resetUserInfo();
    QCOMPARE(Worker::currentToken(), QString("tok-2"));
    QVERIFY(!worker->isRunning());
}

// A full listing reports the total the service named, and a failed one reports the error code.
// With 45 rows in pages of 20 the starts are 0, 20 and 40, and the last page brings 5.
void tst_KXNoteViewWidgetPrivate::paging_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("script");   // "honest", "empty third", "growing", "fails second"
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<int>("expectedRes");
    QTest::addColumn<int>("expectedRows");
    QTest::newRow("trash, 45 in pages of 20") << int(Worker::CmdListTrash) << "notetrash" << "honest"
        << QStringList{"0", "20", "40"} << 45 << 45;
    QTest::newRow("shared, 25 in pages of 10") << int(Worker::CmdListShared) << "noteshared" << "honest"
        << QStringList{"0", "10", "20"} << 25 << 25;
    QTest::newRow("my shares, one short page") << int(Worker::CmdListMyShares) << "myshare" << "one"
        << QStringList{"0"} << 3 << 3;
    // An empty page ends the listing whatever the total says, so the result is 1000000 with 40
    // rows stored.
    QTest::newRow("total lies, an empty page stops") << int(Worker::CmdListTrash) << "notetrash" << "empty third"
        << QStringList{"0", "20", "40"} << 1000000 << 40;
    // The rows of the first page stay in the table although the result is the code of the second.
    QTest::newRow("a failing page ends with its code") << int(Worker::CmdListMyShares) << "myshare" << "fails second"
        << QStringList{"0", "20"} << 500 << 20;
}

void tst_KXNoteViewWidgetPrivate::paging()
{
    QFETCH(int, type);
    QFETCH(QString, tableName);
    QFETCH(QString, script);
    QFETCH(QStringList, starts);
    QFETCH(int, expectedRes);
    QFETCH(int, expectedRows);
    auto table = KXNoteDataBase::instance()->getTable(tableName);
    // A row from before the listing. It must be gone afterwards, because a listing replaces the
    // table's contents and does not add to them.
    auto stale = table->newRecord();
    stale->setValue("id", "stale", 0);
    QVERIFY(table->appendRecord(stale));
    m_pages = [script](int start, int length) -> QPair<int, int> {
        if (script == "honest") {
            // The page length tells the lists apart: the shared list asks for 10 at a time and has
            // 25 rows, the trash asks for 20 and has 45. At start 40 the minimum of 20 and 45 - 40
            // gives 5.
            const int total = length == 10 ? 25 : 45;
            return {total, qMin(length, total - start)};
        }
        if (script == "one")
            return {3, 3};
        if (script == "empty third")
            return {1000000, start >= 40 ? 0 : length};
        // The page at start 20 returns -1 rows, which the handler turns into a 500.
        return {100, start >= 20 ? -1 : length};
    };
    auto worker = makeWorker();
    worker->setTable(table);
    worker->enqueue(makeCommand(type));
    QTRY_COMPARE(m_log.items.size(), 1);
    QCOMPARE(m_log.items[0].cmdType, type);
    QCOMPARE(m_log.items[0].res, expectedRes);
    QStringList seen;
    for (const Srv::Request& r : m_server.requests())
        if (r.method == "GET")
            seen << r.queryItems().value("start");
    QCOMPARE(seen, starts);
    QCOMPARE(table->recordsCount(), expectedRows);
    QVERIFY(!table->getFirstRecord("id", "stale"));
}

// Two separate limits end an endless listing: a number of pages, and a number of items, where 100
// items in pages of 20 make 5 pages.
void tst_KXNoteViewWidgetPrivate::pagingStopsAtTheBound_data()
{
    QTest::addColumn<QString>("maxItems");
    QTest::addColumn<int>("pages");
    QTest::newRow("500 pages") << QString() << 500;
    QTest::newRow("items of one listing") << QStringLiteral("100") << 5;
}

void tst_KXNoteViewWidgetPrivate::pagingStopsAtTheBound()
{
    QFETCH(QString, maxItems);
    QFETCH(int, pages);
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::MaxListItems, maxItems);
    // Every page is full and the total always promises one more.
    m_pages = [](int start, int length) { return QPair<int, int>(start + 2 * length, length); };
    auto table = KXNoteDataBase::instance()->getTable("notetrash");
    auto worker = makeWorker();
    worker->setTable(table);
    worker->enqueue(makeCommand(Worker::CmdListTrash));
    // Up to 500 requests run one after another here, hence the longer wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_log.items.size(), 1, 30000);
    // Put back before the checks, since a failing check leaves the function and init() does not
    // reset this setting.
    info->setAppInfo(kxAppInfo::MaxListItems, QString());
    QCOMPARE(countOf("GET", "/trashes"), pages);
    // The view hears that the service sent more than it takes; what came stays.
    QCOMPARE(m_log.items[0].res, -8);
    // Each page that was taken is stored in full: 500 pages make 10000 rows, 5 pages make 100.
    QCOMPARE(table->recordsCount(), pages * 20);
}

void tst_KXNoteViewWidgetPrivate::listingAndCreateFillTheTable()
{
    auto notes = KXNoteDataBase::instance()->getTable("notes");
    // The table belongs to the shared database, so rows of other cases would spoil the count at
    // the end.
    notes->clear();
    m_server.addJson("GET", "documents", KXTestSupport::readFixture("folder_listing.json"));
    m_server.addJson("POST", "folders", Srv::envelope(R"({"id":"F99","parent":"F1","name":"R&D"})"));
    auto worker = makeWorker();
    worker->setTable(notes);
    worker->enqueue(cmd(Worker::CmdListFolder, "F1"));
    auto create = cmd(Worker::CmdCreateFolder, "F1");
    // The ampersand separates fields in a form body. If the name were sent unescaped, the server
    // would read just "R".
    create->sText3 = "R&D";
    worker->enqueue(create);
    QTRY_COMPARE(m_log.items.size(), 2);
    QCOMPARE(m_log.items[0].res, 0);
    // A listing reports the folder it was asked for, a create the id the service gave the new
    // folder.
    QCOMPARE(m_log.items[0].var.toString(), QString("F1"));
    QCOMPARE(m_log.items[1].res, 0);
    QCOMPARE(m_log.items[1].var.toString(), QString("F99"));
    QCOMPARE(notes->getRecordList("parent", "F1").size(), 5);
    QCOMPARE(m_server.lastRequest().form().value("name"), QString("R&D"));
}

// The worker needs an event loop for its queued signals but no widgets, so the case runs without a
// display.
QTEST_GUILESS_MAIN(tst_KXNoteViewWidgetPrivate)
#include "tst_kxnoteviewwidgetprivate.moc"
