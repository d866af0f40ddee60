/*
 * Runs the Recycle Bin view against a scripted HTTP server that plays the note service, and checks
 * rows, visible page, tips, signals and sent requests. One server serves the whole run, while each
 * data row gets a new view, a model tester and a reset question log. Questions are answered by a
 * responder that records the text and returns the button held in m_answer, so no dialog waits for
 * a user. The tests first load a scripted listing, then act on the view and compare the outcome
 * with the server's request log. Replies arrive through the event loop, so results that depend on
 * them are awaited with the QTRY macros.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxmeridian.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestviews.h"
#include "views/kxtrashviewwidget.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

const char kToken[] = "tok-trash-1";

// Builds one bin row as the service would send it. The day is padded to two digits, so day 5 gives
// 2024-02-05T08:00:00.000Z; the id also yields the origin id, so 101 comes from O101.
QJsonObject entry(int id, const QString& title, int originType, const QString& pathIds, int day)
{
    return {{"id", id}, {"origin_id", QStringLiteral("O%1").arg(id)}, {"title", title}, {"origin_type", originType},
            {"path_ids", pathIds}, {"path_names", "My Notes"}, {"deleted_by", "u1"}, {"status", 1},
            {"created_at", QStringLiteral("2024-02-%1T08:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))}};
}

// A negative total means the real row count. Passing another total lets a test promise more rows
// than the page carries, as with 20 rows and a total of 5000.
QByteArray trashes(const QJsonArray& rows, int total = -1)
{
    const QJsonObject data{{"trashes", rows}, {"total", total < 0 ? rows.size() : total}};
    return Srv::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// The success answer for restore, delete and empty, which carries no data.
const QByteArray kOk = Srv::envelope("null");

} // namespace

// The Recycle Bin view against a scripted note service: listing, restore, delete for
// good and empty, each behind its question, and that a refused change loses nothing.
class tst_KXTrashViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listingPages_data();
    void listingPages();
    void contextMenuEntries();
    void actions_data();
    void actions();
    void restoreSignalsTheOrigin_data();
    void restoreSignalsTheOrigin();
    void search_data();
    void search();

private:
    void listStandardBin();
    QStringList listIds() const { return KXTestViews::listIds(*m_view); }
    // Counts the logged requests whose method and path both match exactly; the path is given
    // without its leading slash. A call for "trashes" therefore leaves out "trashes/102".
    int requestsTo(const QByteArray& method, const QString& path) const;

    // Shared by all tests of the run, so handlers set on it must be taken off again.
    Srv m_server;
    std::unique_ptr<KXTrashViewWidget> m_view;
    // Declared after the view, so it is also destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Each question asked since init, as "title: text", in the order asked.
    QStringList m_questions;
    KXStandardButton m_answer = KXOk;
};

void tst_KXTrashViewWidget::initTestCase()
{
    QVERIFY(KXTestViews::setUp(m_server, kToken));
    // The button is read when the question comes up, so a test can change m_answer at any time
    // before it triggers an action.
    KXQMessageBox::setResponder([this](const QString& text, const QString& title) {
        m_questions << title + ": " + text;
        return m_answer;
    });
}

void tst_KXTrashViewWidget::init()
{
    KXTestViews::reset(m_server, "notetrash");
    m_questions.clear();
    // A cancelled row leaves KXCancel behind in this shared object, so the default answer is put
    // back for each row.
    m_answer = KXOk;
    QVERIFY(KXTestViews::openView(m_view, &m_tester));
}

void tst_KXTrashViewWidget::cleanup()
{
    // The tester watches a model of the view, so it has to go first.
    m_tester.reset();
    m_view.reset();
}

// 101 a folder deleted from F1, 102 a note deleted from the root, 103 a note.
void tst_KXTrashViewWidget::listStandardBin()
{
    // The last part of each path is the folder the entry came from: F1 for 101, ROOT for 102 and
    // F2 for 103. The restore test relies on these paths.
    m_server.addJson("GET", "trashes",
                     trashes({entry(101, "Old folder", 8, "ROOT/F1", 9), entry(102, "Old note", 2, "ROOT", 5),
                              entry(103, "Draft", 2, "ROOT/F1/F2", 3)}),
                     200, 1);
    m_view->loadArea(nullptr, QString());
    // The listing arrives later, so the ids are read only after the list page is showing.
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
    QCOMPARE(listIds(), (QStringList{"101", "102", "103"}));
}

int tst_KXTrashViewWidget::requestsTo(const QByteArray& method, const QString& path) const
{
    int n = 0;
    for (const Srv::Request& r : m_server.requests())
        n += r.method == method && r.path().mid(1) == path ? 1 : 0;
    return n;
}

void tst_KXTrashViewWidget::listingPages_data()
{
    QTest::addColumn<QList<QByteArray>>("answers"); // by page of 20, the last one repeats
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("maxItems");  // service/maxListItems, empty: the default
    QTest::addColumn<QString>("tip");
    QJsonArray twenty;
    // Exactly one full page, ids 200 to 219, so the view cannot tell from the row count alone that
    // the listing has ended.
    for (int i = 0; i < 20; ++i)
        twenty.append(entry(200 + i, QStringLiteral("t%1").arg(i), 2, "ROOT", i + 1));
    // The first page is full and the second is empty, so two requests and 20 rows are expected in
    // spite of the total of 5000.
    QTest::newRow("a total that promises more ends at the empty page")
        << QList<QByteArray>{trashes(twenty, 5000), trashes({}, 5000)} << "list" << 20 << 2 << QString() << QString();
    QTest::newRow("empty bin") << QList<QByteArray>{trashes({}, 0)} << "empty" << 0 << 1 << QString() << QString();
    QTest::newRow("service refuses: not shown as an empty bin")
        << QList<QByteArray>{Srv::failed(40004)} << "error" << 0 << 1 << QString() << QString();
    // A bin of 25 whose second page fails is not shown as a bin of 20.
    QTest::newRow("a later page fails: what came stays, and the user is told")
        << QList<QByteArray>{trashes(twenty, 25), Srv::failed(40004)} << "list" << 20 << 2 << QString()
        << QStringLiteral("Only part of the list could be loaded. %1 Open the list again to load the rest.")
               .arg(KXNoteViewWidget::failureReason(40004));
    // An endless bin stops at the bound: the rows that came stay, and the user is told.
    QTest::newRow("more than a listing takes")
        << QList<QByteArray>{trashes(twenty, 1000000)} << "list" << 20 << 2 << QStringLiteral("40")
        << QStringLiteral("The service sent more than this list can hold; it shows what came first.");
}

void tst_KXTrashViewWidget::listingPages()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, page);
    QFETCH(int, rows);
    QFETCH(int, requests);
    QFETCH(QString, maxItems);
    QFETCH(QString, tip);
    // Set before loadArea so that the limit applies to this listing. With a limit of 40, two pages
    // of 20 reach it; both carry the same ids 200 to 219, so 20 rows are expected, not 40.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::MaxListItems, maxItems);
    KXQOperationTip::clearLastText();
    m_server.setHandler([answers](const Srv::Request& r, Srv::Reply& reply) {
        if (r.path() != "/trashes")
            return false;
        // Turns the start offset into a page number: start 0 takes answer 0 and start 20 takes
        // answer 1. Past the end the last answer is used again, which is how one entry makes an
        // endless bin.
        reply.body = answers.value(qMin(r.queryItems().value("start").toInt() / 20, answers.size() - 1));
        return true;
    });
    m_view->loadArea(nullptr, QString());
    // The cast gives both branches of the conditional the common type QWidget*.
    QWidget* expected = page == "list" ? static_cast<QWidget*>(m_view->listView())
                      : page == "empty" ? m_view->emptyPage() : m_view->errorPage();
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), expected);
    QCOMPARE(m_view->proxy()->rowCount(), rows);
    // An extra request would mean that the listing ran on after an empty page, a refusal or the
    // limit.
    QCOMPARE(requestsTo("GET", "trashes"), requests);
    if (page == "empty")
        QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Content"));
    if (!tip.isEmpty())
        QTRY_COMPARE(KXQOperationTip::lastText(), tip);
    // The setting lives in a singleton and the handler on the shared server, so both are put back
    // for the tests that follow.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::MaxListItems, QString());
    m_server.setHandler(nullptr);
}

void tst_KXTrashViewWidget::contextMenuEntries()
{
    listStandardBin();
    // Compares the order of the entries as well as their presence.
    QCOMPARE(m_view->contextMenu()->actions(),
             (QList<QAction*>{m_view->restoreAction(), m_view->removeAction(), m_view->clearAction()}));
    m_view->prepareContextMenu(m_view->proxy()->index(0, 0));
    QVERIFY(m_view->restoreAction()->isEnabled() && m_view->removeAction()->isEnabled());
    QVERIFY(m_view->clearAction()->isEnabled());
    // An invalid index stands for a click beside the rows: restore and remove need an entry and
    // are disabled, while emptying the bin does not.
    m_view->prepareContextMenu(QModelIndex());
    QVERIFY(!m_view->restoreAction()->isEnabled() && !m_view->removeAction()->isEnabled());
    QVERIFY(m_view->clearAction()->isEnabled());

    // Clicks open nothing in the bin.
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->onNodeClicked(m_view->proxy()->index(0, 0));
    m_view->onNodeDBClicked(m_view->proxy()->index(0, 0));
    QCOMPARE(clicked.count(), 0);
}

void tst_KXTrashViewWidget::actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::addColumn<QString>("tip");

    const QStringList all{"101", "102", "103"};
    const QStringList without102{"101", "103"};
    QTest::newRow("restore") << "restore" << int(KXOk) << 200 << kOk << without102 << "Document restored successfully";
    QTest::newRow("remove") << "remove" << int(KXOk) << 200 << kOk << without102 << "Document deleted successfully";
    QTest::newRow("clear") << "clear" << int(KXOk) << 200 << kOk << QStringList{} << "Clear success";
    QTest::newRow("restore cancelled") << "restore" << int(KXCancel) << 200 << kOk << all << "";
    QTest::newRow("remove cancelled") << "remove" << int(KXCancel) << 200 << kOk << all << "";
    QTest::newRow("clear cancelled") << "clear" << int(KXCancel) << 200 << kOk << all << "";
    // The refusal comes inside an envelope with HTTP status 200, so the view has to read the body
    // to notice it.
    QTest::newRow("restore refused") << "restore" << int(KXOk) << 200 << Srv::failed(40009) << all
                                     << "Folder naming exception.";
    QTest::newRow("remove: entry gone") << "remove" << int(KXOk) << 200 << Srv::failed(40004) << all
                                        << "Data not exist";
    // Here the HTTP status itself reports the failure, and the body is not JSON.
    QTest::newRow("clear: server error") << "clear" << int(KXOk) << 500 << QByteArray("down") << all
                                         << "Unknown error, Code-500";
    QTest::newRow("restore: answer is not an envelope") << "restore" << int(KXOk) << 200 << QByteArray("[1]")
                                                        << all << "The note service's answer could not be read.";
}

void tst_KXTrashViewWidget::actions()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, idsAfter);
    QFETCH(QString, tip);
    listStandardBin();
    // Entry 102 is found by its id, so the choice does not depend on the sort order. The clear
    // rows ignore this selection.
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", "102"));
    m_answer = KXStandardButton(answer);

    struct Step { QByteArray method; QString path; QString question; const char* event; QAction* act; };
    // Built inside the test because the action pointers belong to the view that init has just
    // opened.
    const QMap<QString, Step> steps{
        {"restore", {"PUT", "trashes/102/restore", "Restore: Do you want to restore the selected file(s) ?",
                     "rightRestore", m_view->restoreAction()}},
        {"remove", {"DELETE", "trashes/102", "Remove: Do you want to delete the selected file(s) ?", "rightDelete",
                    m_view->removeAction()}},
        {"clear", {"DELETE", "trashes/empty", "Clear: ClearRecycleBin confirm", "rightClear", m_view->clearAction()}}};
    const Step step = steps.value(action);
    m_server.addRule(step.method, step.path, Srv::Reply{status, reply, 0, Srv::Answer, "application/json", {}}, 1);
    KXQOperationTip::clearLastText();
    // The question is answered within this call, so the event and the question can be checked
    // right after it without waiting.
    step.act->trigger();
    // The event is expected in the cancelled rows too, so it must be recorded whatever the answer
    // is.
    QCOMPARE(IKXSingleton<KxMeridian>::getInstance()->recentEvents().last().name, QString::fromLatin1(step.event));
    QCOMPARE(m_questions, QStringList{step.question});

    if (answer != KXOk) {
        // Cancel sends nothing and shows nothing.
        QVERIFY(KXTestViews::settle(*m_view));
        // The one request is the GET of listStandardBin.
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(KXQOperationTip::lastText(), QString());
    } else {
        // The reply cannot be handled before the event loop runs again, so the waiting tip is
        // still the last one here.
        QCOMPARE(KXQOperationTip::lastText(), QStringLiteral("Please wait later..."));
        QTRY_COMPARE(KXQOperationTip::lastText(), tip);
        QCOMPARE(requestsTo(step.method, step.path), 1);
        QCOMPARE(m_server.lastRequest().header("token"), QByteArray(kToken));
    }
    // Read without waiting, so the list must already be up to date when the final tip appears.
    QCOMPARE(listIds(), idsAfter);
    // The table holds what the list shows: a refused change removed nothing.
    QCOMPARE(KXNoteDataBase::instance()->getTable("notetrash")->recordsCount(), idsAfter.size());
    QCOMPARE(m_view->pageStack()->currentWidget(), idsAfter.isEmpty() ? m_view->emptyPage()
                                                                      : static_cast<QWidget*>(m_view->listView()));
}

void tst_KXTrashViewWidget::restoreSignalsTheOrigin_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("originId");
    QTest::addColumn<int>("originType");
    QTest::addColumn<QString>("folderId");
    // The expected folder is the last part of path_ids: "ROOT/F1" gives F1, "ROOT" gives ROOT and
    // "ROOT/F1/F2" gives F2.
    QTest::newRow("folder") << "101" << "O101" << 8 << "F1";
    QTest::newRow("note in the root") << "102" << "O102" << 2 << "ROOT";
    QTest::newRow("note deep down") << "103" << "O103" << 2 << "F2";
}

void tst_KXTrashViewWidget::restoreSignalsTheOrigin()
{
    QFETCH(QString, id);
    QFETCH(QString, originId);
    QFETCH(int, originType);
    QFETCH(QString, folderId);
    listStandardBin();
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", id));
    m_server.addJson("PUT", "trashes/" + id + "/restore", kOk, 200, 1);
    QSignalSpy restored(m_view.get(), &KXTrashViewWidget::restored);
    m_view->onActionRestore();
    QTRY_COMPARE(restored.count(), 1);
    // The arguments are origin id, origin type and folder id, and not the id of the bin entry.
    QCOMPARE(restored.first(), (QVariantList{originId, originType, folderId}));
    QVERIFY(!listIds().contains(id));

    // Deleting for good tells nobody: nothing came back.
    m_view->listView()->setCurrentIndex(m_view->proxy()->index(0, 0));
    // The first row left depends on what was restored: 102 after restoring 101, otherwise 101.
    const QString other = listIds().first();
    m_server.addJson("DELETE", "trashes/" + other, kOk, 200, 1);
    m_view->onActionRemove();
    QTRY_VERIFY(!listIds().contains(other));
    QCOMPARE(restored.count(), 1);
}

void tst_KXTrashViewWidget::search_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("word") << "note" << QStringList{"102"};
    // The percent sign must be matched as a plain character. As an SQL wildcard it would also find
    // 106, "Budget 25 2024".
    QTest::newRow("percent") << "5%" << QStringList{"104"};
    QTest::newRow("quote") << "Bob's" << QStringList{"105"};
    // If the quote ended the literal, the condition 1=1 would match all five rows; no hit is
    // expected.
    QTest::newRow("quote that would end the literal") << "x' OR 1=1 --" << QStringList{};
    QTest::newRow("no hits") << "nothing" << QStringList{};
}

void tst_KXTrashViewWidget::search()
{
    QFETCH(QString, key);
    QFETCH(QStringList, ids);
    m_server.addJson("GET", "trashes",
                     trashes({entry(101, "Old folder", 8, "ROOT", 9), entry(102, "Old note", 2, "ROOT", 8),
                              entry(104, "Budget +5% 2024", 2, "ROOT", 7), entry(105, "Bob's list", 2, "ROOT", 6),
                              entry(106, "Budget 25 2024", 2, "ROOT", 5)}),
                     200, 1);
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(m_view->proxy()->rowCount(), 5);
    m_view->search(key);
    // Compared at once, so search must update the list before it returns.
    QCOMPARE(listIds(), ids);
    QCOMPARE(m_view->pageStack()->currentWidget(), ids.isEmpty() ? m_view->emptyPage()
                                                                 : static_cast<QWidget*>(m_view->listView()));
    QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Content"));
    // Sorting keeps the search: the name order runs from Z to A.
    m_view->setSortType(2);
    // Only the number of hits is compared here; the order is checked below, once the search is
    // cleared.
    QCOMPARE(listIds().size(), ids.size());
    m_view->search(QString());
    // Clearing the search brings back all rows and keeps the name order: Old note, Old folder,
    // Budget 25 2024, Budget +5% 2024, Bob's list. The digit 2 sorts after the plus sign, so 106
    // precedes 104 in this descending order.
    QCOMPARE(listIds(), (QStringList{"102", "101", "106", "104", "105"}));
}

QTEST_MAIN(tst_KXTrashViewWidget)
#include "tst_kxtrashviewwidget.moc"
