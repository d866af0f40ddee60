/*
 * Runs the My Notes view against a scripted HTTP server and compares the requests sent, the rows
 * and page shown, the records in the notes table and the signals meant for the folder tree and the
 * note pane. A test first queues the server's answers, then acts on the view, then waits with the
 * QTRY_ macros or waitForRequest(), because answers arrive through the event loop. init() resets
 * the server and opens a new view for each test or data row, and cleanup() destroys it. Many tests
 * start from the list that openStandardFolder() builds, and KXHeldResultsView changes the order in
 * which results are handled.
 */
#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "views/kxmynoteviewwidget.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotedraglistview.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "host/kxqtablelineedit.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestviews.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

// The view has to hand this token on as the second argument of nodeClicked when it opens a note.
const char kToken[] = "tok-view-1";

// Builds a folder as the service lists it. The day is padded to two digits, so 3 becomes "03"; a
// higher day makes a newer row, which is how tests control the time order.
QJsonObject folder(const QString& id, const QString& name, const QString& parent, int day = 1)
{
    return {{"id", id}, {"name", name}, {"parent", parent},
            {"updated_at", QStringLiteral("2024-01-%1T10:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))}};
}

// The page id is derived from the note's id, N1 giving P-N1, so a test can tell which of the two a
// signal carries.
QJsonObject note(const QString& id, const QString& title, const QString& parent, int day = 1)
{
    return {{"id", id}, {"title", title}, {"folder_id", parent}, {"page_id", QStringLiteral("P-") + id},
            {"updated_at", QStringLiteral("2024-01-%1T10:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))}};
}

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Folders and notes of one folder come in a single answer, with the parent naming the folder
// listed.
QByteArray listing(const QString& parent, const QJsonArray& folders, const QJsonArray& documents)
{
    return Srv::envelope(json({{"folders", folders}, {"documents", documents}, {"parent", QJsonObject{{"id", parent}}}}));
}

// The total equals the number of hits given, so the view has no further page to ask for. Tests
// that need a different total build the answer themselves.
QByteArray hits(const QJsonArray& pages)
{
    return Srv::envelope(json({{"pages", pages}, {"total", pages.size()}}));
}

// A My Notes view that holds its worker's results back while told to and then takes
// them in newest first: answers that came back in the other order.
class KXHeldResultsView : public KXMyNoteViewWidget
{
public:
    // Swaps the view's own handling of finished commands for one that can wait. The existing
    // connection has to go first, or a result would be handled twice. The queued connection
    // delivers results through the event loop of the view's thread.
    KXHeldResultsView()
    {
        disconnect(m_worker, &KXNoteViewWidgetPrivate::commandFinished, this, nullptr);
        connect(m_worker, &KXNoteViewWidgetPrivate::commandFinished, this,
                [this](std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, QVariant var) {
                    if (m_holding)
                        m_held.append({cmd, res, var});
                    else
                        onCommandFinished(cmd, res, var);
                },
                Qt::QueuedConnection);
    }
    void hold() { m_holding = true; }
    int heldCount() const { return m_held.size(); }
    // Holding ends before the loop, so results that arrive from now on are handled at once. With
    // F2 and F3 held in that order, F3 is taken in first. The handler is called directly, so the
    // view has dealt with both when this returns.
    void releaseNewestFirst()
    {
        m_holding = false;
        while (!m_held.isEmpty()) {
            const Held held = m_held.takeLast();
            onCommandFinished(held.cmd, held.res, held.var);
        }
    }

private:
    // The three arguments of commandFinished, kept whole so the handler can be called later as if
    // the signal had just come. The shared pointer keeps the command alive meanwhile.
    struct Held
    {
        std::shared_ptr<_KXNoteCommandNodeImp> cmd;
        int res;
        QVariant var;
    };
    bool m_holding = false;
    QList<Held> m_held;
};

} // namespace

// The My Notes view against a scripted note service: listing, creating, renaming,
// moving, deleting and searching, and that failed changes leave everything as it was.
class tst_KXMyNoteViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFolder_data();
    void openFolder();
    void createNoteOpensIt();
    void createFolderEditsThenRenames_data();
    void createFolderEditsThenRenames();
    void renameFailureKeepsTheOldName();
    void moveByDrop_data();
    void moveByDrop();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void failedChangeLeavesTheList_data();
    void failedChangeLeavesTheList();
    void searchShowsOnlyHits();
    void searchTotalAndFailureStayApart_data();
    void searchTotalAndFailureStayApart();
    void searchFailureSaysWhy_data();
    void searchFailureSaysWhy();
    void hostileIdsAndKeys_data();
    void hostileIdsAndKeys();
    void clicks();
    void keyboardOpensTheRowItSettlesOn_data();
    void keyboardOpensTheRowItSettlesOn();
    void enterOpensFolderOrGoesToThePage_data();
    void enterOpensFolderOrGoesToThePage();
    void sortDirectionAndTies_data();
    void sortDirectionAndTies();
    void noteRowsKeepTheirPreview();
    void dragPictures();
    void destroyWhileARequestHangs();
    void answersInTheOtherOrderKeepTheirContext_data();
    void answersInTheOtherOrderKeepTheirContext();

private:
    // Opens folder F1 holding folders F2, F3 and notes N1 (newest), N2.
    void openStandardFolder();
    QStringList listIds() const { return KXTestViews::listIds(*m_view); }
    QString shownName(const QString& id) const;
    bool listShown() const;
    QRect rowRect(const QString& id) const;
    void drop(const QByteArray& format, const QString& id, const QString& targetId);
    Srv::Request waitForRequest(const QByteArray& method, const QString& pathPrefix);

    // Declared before m_view and therefore destroyed after it, so a view that is still alive at
    // the end does not outlive its server.
    Srv m_server;
    std::unique_ptr<KXMyNoteViewWidget> m_view;
    // The texts of the message boxes asked since init(), in order.
    QStringList m_questions;
    // What the responder returns to the next question. A test may change it after init(), since it
    // is read when the question is asked.
    KXStandardButton m_answer = KXOk;
};

void tst_KXMyNoteViewWidget::initTestCase()
{
    QVERIFY(KXTestViews::setUp(m_server, kToken, "ROOT"));
    // Answers message boxes in code, so no dialog waits for a click. It is installed once for the
    // whole run and captures this object, which outlives the tests.
    KXQMessageBox::setResponder([this](const QString& text, const QString&) {
        m_questions << text;
        return m_answer;
    });
}

// The view is opened last, when the previous test's answers and questions are gone.
// createFolderEditsThenRenames() relies on the request count starting from zero after this.
void tst_KXMyNoteViewWidget::init()
{
    KXTestViews::reset(m_server, "notes");
    m_questions.clear();
    m_answer = KXOk;
    QVERIFY(KXTestViews::openView(m_view));
}

void tst_KXMyNoteViewWidget::cleanup()
{
    m_view.reset();
    // The chooser is static and would otherwise stay in place for the tests that follow.
    KXMyNoteViewWidget::setFolderChooser(nullptr);
}

void tst_KXMyNoteViewWidget::openStandardFolder()
{
    m_server.addJson("GET", "documents",
                     listing("F1", {folder("F2", "beta", "F1", 2), folder("F3", "alpha", "F1", 3)},
                             {note("N1", "newest", "F1", 9), note("N2", "older", "F1", 4)}), 200, 1);
    m_view->openFolder("F1");
    QTRY_VERIFY(listShown());
    // Folders come before notes, and the newest comes first within each group: F3 (day 3), F2 (day
    // 2), then N1 (day 9), N2 (day 4). Tests that move through the list by keyboard depend on this
    // order.
    QCOMPARE(listIds(), (QStringList{"F3", "F2", "N1", "N2"}));
}

// An invalid index has no data, so an id without a row reads as an empty name.
QString tst_KXMyNoteViewWidget::shownName(const QString& id) const
{
    return m_view->proxy()->findRow("id", id).data(Qt::DisplayRole).toString();
}

bool tst_KXMyNoteViewWidget::listShown() const
{
    return m_view->pageStack()->currentWidget() == m_view->listView();
}

QRect tst_KXMyNoteViewWidget::rowRect(const QString& id) const
{
    return m_view->listView()->visualRect(m_view->proxy()->findRow("id", id));
}

// Acts out a drag by sending the events to the viewport, which is where an item view receives
// them. The dragged id travels as the data of the given format. Without a target the drop point
// lies 5 pixels above the bottom edge, below the rows of a short list.
void tst_KXMyNoteViewWidget::drop(const QByteArray& format, const QString& id, const QString& targetId)
{
    QMimeData mime;
    mime.setData(QString::fromLatin1(format), id.toUtf8());
    const QPoint at = targetId.isEmpty() ? QPoint(10, m_view->listView()->viewport()->height() - 5)
                                         : rowRect(targetId).center();
    // As a real drag does: the drop goes to the widget that accepted the drag's entry.
    QWidget* viewport = m_view->listView()->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns only after the event is handled, so the events and the mime data can
    // live on the stack.
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Returns the first recorded request that fits, including those that arrived before the call. If
// none comes within 5 seconds it warns and returns an empty request, so a caller's comparison of
// its contents fails.
Srv::Request tst_KXMyNoteViewWidget::waitForRequest(const QByteArray& method, const QString& pathPrefix)
{
    Srv::Request found;
    auto match = [&] {
        for (const Srv::Request& r : m_server.requests()) {
            // mid(1) drops the leading slash: "/folders/F9/rename" fits the prefix "folders/F9" as
            // well as the full path.
            if (r.method == method && r.path().mid(1).startsWith(pathPrefix)) {
                found = r;
                return true;
            }
        }
        return false;
    };
    // qWaitFor() keeps the event loop running between tries, so requests and answers can go on
    // arriving.
    if (!QTest::qWaitFor(match, 5000))
        qWarning("no %s request to %s arrived", method.constData(), qPrintable(pathPrefix));
    return found;
}

void tst_KXMyNoteViewWidget::openFolder_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("page");
    // A page id when a note opens, "DOC" when the note pane is cleared for an empty folder, and
    // empty when no signal may come at all.
    QTest::addColumn<QString>("opened");
    // N1 is newer but listed after N2 and below a folder, so opening P-N1 shows that the view
    // picks the first note of the sorted list and not the first row or the first one received.
    QTest::newRow("rows: first note opens")
        << listing("F1", {folder("F2", "f", "F1")}, {note("N2", "old", "F1", 2), note("N1", "new", "F1", 5)})
        << "list" << "P-N1";
    QTest::newRow("no rows") << listing("F1", {}, {}) << "empty" << "DOC";
    QTest::newRow("service refuses") << Srv::failed(40004) << "error" << "";
}

void tst_KXMyNoteViewWidget::openFolder()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, page);
    QFETCH(QString, opened);
    m_server.addJson("GET", "documents", answer);
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->openFolder("F1");
    // Checked before the event loop runs again, so no answer can have replaced the loading page
    // yet.
    QCOMPARE(m_view->pageStack()->currentWidget(), m_view->loadingPage());
    QWidget* expected = page == "list" ? static_cast<QWidget*>(m_view->listView())
                      : page == "empty" ? m_view->emptyPage() : m_view->errorPage();
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), expected);
    QCOMPARE(waitForRequest("GET", "documents").queryItems().value("folder"), QStringLiteral("F1"));
    if (opened.isEmpty()) {
        QCOMPARE(clicked.count(), 0);
        return;
    }
    QCOMPARE(clicked.count(), 1);
    if (opened == "DOC") {
        // The second argument is the kind "DOC" when there is no page to show, and the user's
        // token when there is one.
        QCOMPARE(clicked.first(), (QVariantList{QString(), QStringLiteral("DOC"), false}));
        QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Content"));
    } else {
        QCOMPARE(clicked.first(), (QVariantList{opened, QString::fromLatin1(kToken), false}));
        // The opened note must also be the current row, or the keyboard would continue from
        // somewhere else.
        QCOMPARE(m_view->proxy()->fieldText(m_view->listView()->currentIndex(), "page_id"), opened);
    }
}

void tst_KXMyNoteViewWidget::createNoteOpensIt()
{
    openStandardFolder();
    // The service returns the new note with an empty title, which the list has to show as "No
    // Title" rather than as a blank row.
    m_server.addJson("POST", "documents", Srv::envelope(json(note("N9", "", "F1", 1))), 200, 1);
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->onActionNewDoc();
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first(), (QVariantList{QStringLiteral("P-N9"), QString::fromLatin1(kToken), false}));
    QCOMPARE(m_view->proxy()->fieldText(m_view->listView()->currentIndex(), "id"), QStringLiteral("N9"));
    QCOMPARE(shownName("N9"), QStringLiteral("No Title"));
    // The note is created in the folder being shown, although the action is given no folder.
    QCOMPARE(waitForRequest("POST", "documents").form().value("folder_id"), QStringLiteral("F1"));
    QCOMPARE(IKXSingleton<KxMeridian>::getInstance()->recentEvents().last().name, QStringLiteral("rightCreateDoc"));
}

void tst_KXMyNoteViewWidget::createFolderEditsThenRenames_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("renamed with Return") << true;
    QTest::newRow("left with Escape") << false;
}

// The folder is first created on the service under its default name, and only then does its row
// open an editor. Return sends a second request with the typed name; Escape leaves the created
// folder as it is.
void tst_KXMyNoteViewWidget::createFolderEditsThenRenames()
{
    QFETCH(bool, commit);
    openStandardFolder();
    m_server.addJson("POST", "folders", Srv::envelope(json(folder("F9", "New Folder", "F1"))), 200, 1);
    // Queued for Escape as well, where it must stay unused; the request count below shows that it
    // does.
    m_server.addJson("PUT", "folders/F9/rename", Srv::envelope("{}"), 200, 1);
    QSignalSpy treeFolder(m_view.get(), &KXMyNoteViewWidget::notifyTreeFolder);
    QSignalSpy treeName(m_view.get(), &KXMyNoteViewWidget::notifyTree);
    m_view->onActionNewFolder();
    QCOMPARE(waitForRequest("POST", "folders").form().value("name"), QStringLiteral("New Folder"));

    KXQTableLineEdit* editor = nullptr;
    // The search for the editor is repeated on each try, because the row and its editor appear
    // only after the answer to the creation. Once the check passes, the pointer is set.
    QTRY_VERIFY((editor = m_view->listView()->viewport()->findChild<KXQTableLineEdit*>()) && editor->isVisible());
    QCOMPARE(m_view->proxy()->fieldText(m_view->listView()->currentIndex(), "id"), QStringLiteral("F9"));
    QCOMPARE(editor->text(), QStringLiteral("New Folder"));
    QCOMPARE(treeFolder.count(), 0); // the tree hears of the folder when its first edit ends
    editor->setText("Plans");
    // The delegate commits (or reverts) on the next event loop pass.
    QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
    QTRY_COMPARE(treeFolder.count(), 1);
    QCOMPARE(treeFolder.first(), (QVariantList{QStringLiteral("F9"), false}));
    if (!commit) {
        // Gives a wrongly sent rename the time to arrive before the requests are counted.
        QVERIFY(KXTestViews::settle(*m_view));
        QCOMPARE(treeFolder.count(), 1);
        QCOMPARE(m_server.requestCount(), 2); // the listing and the creation only
        QCOMPARE(shownName("F9"), QStringLiteral("New Folder"));
        return;
    }
    QCOMPARE(waitForRequest("PUT", "folders/F9/rename").form().value("name"), QStringLiteral("Plans"));
    QTRY_COMPARE(treeName.count(), 1);
    QCOMPARE(treeName.first(), (QVariantList{QStringLiteral("F9"), QStringLiteral("Plans")}));
    QCOMPARE(shownName("F9"), QStringLiteral("Plans"));
    // The new name must be in the table as well as on the screen, since the rows are built from
    // its records.
    QCOMPARE(KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", "F9")->stringValue("name"),
             QStringLiteral("Plans"));
}

void tst_KXMyNoteViewWidget::renameFailureKeepsTheOldName()
{
    openStandardFolder();
    m_server.addJson("PUT", "folders/F2/rename", Srv::failed(40009), 200, 1);
    QSignalSpy treeName(m_view.get(), &KXMyNoteViewWidget::notifyTree);
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", "F2"));
    m_view->onActionRename();
    // Renaming a listed row opens its editor at once, so unlike after a creation there is nothing
    // to wait for.
    auto* editor = m_view->listView()->viewport()->findChild<KXQTableLineEdit*>();
    QVERIFY(editor);
    editor->setText("Refused");
    QTest::keyClick(editor, Qt::Key_Return);
    // The message appears once the refusal has been handled, so the checks below do not run too
    // early.
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Folder naming exception."));
    QCOMPARE(shownName("F2"), QStringLiteral("beta"));
    QCOMPARE(KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", "F2")->stringValue("name"),
             QStringLiteral("beta"));
    // The tree, whose editor may show the refused name, is given the kept one.
    QCOMPARE(treeName.count(), 1);
    // takeFirst() also empties the spy, so the count further down covers only the two renames that
    // follow.
    QCOMPARE(treeName.takeFirst(), (QVariantList{QStringLiteral("F2"), QStringLiteral("beta")}));

    // Two renames on their way: the first is accepted, the second refused. The folder
    // keeps the accepted name; the refused one is never shown.
    m_server.addJson("PUT", "folders/F2/rename", Srv::envelope("{}"), 200, 1);
    // Both answers fit the same request; they are used in the order added, one request each.
    m_server.addJson("PUT", "folders/F2/rename", Srv::failed(40000), 200, 1);
    m_view->renameFolder("F2", "First");
    // Called before the event loop can bring the first answer, so the folder is still called
    // "beta" when the second rename starts.
    m_view->renameFolder("F2", "Second");
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("File name error."));
    QCOMPARE(treeName.count(), 2);
    QCOMPARE(treeName.first(), (QVariantList{QStringLiteral("F2"), QStringLiteral("First")}));
    // The refusal falls back to the name accepted in between. Falling back to the name from when
    // the rename was started would give "beta" and undo the first rename.
    QCOMPARE(treeName.last(), (QVariantList{QStringLiteral("F2"), QStringLiteral("First")}));
    QCOMPARE(shownName("F2"), QStringLiteral("First"));
    QCOMPARE(KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", "F2")->stringValue("name"),
             QStringLiteral("First"));
}

void tst_KXMyNoteViewWidget::moveByDrop_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path"); // empty: nothing may be sent
    QTest::newRow("note onto folder row") << QByteArray("PlainText/FileMove") << "N1" << "F2" << "documents/N1/moveTo";
    QTest::newRow("folder onto folder row") << QByteArray("PlainText/FileMove") << "F3" << "F2" << "folders/F3/moveTo";
    // A note cannot take other items, so no drag signal and no request may follow.
    QTest::newRow("onto a note row") << QByteArray("PlainText/FileMove") << "N2" << "N1" << "";
    QTest::newRow("folder onto itself") << QByteArray("PlainText/FileMove") << "F2" << "F2" << "";
    // The item and target are the same as in the accepted folder move; the format alone makes the
    // list turn the drop down.
    QTest::newRow("tree drag is not the list's") << QByteArray("PlainText/TreeMove") << "F3" << "F2" << "";
}

void tst_KXMyNoteViewWidget::moveByDrop()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, item);
    QFETCH(QString, target);
    QFETCH(QString, path);
    openStandardFolder();
    // Notes and folders both have an answer ready, so a request of the wrong kind is told apart by
    // its path and not by a failure.
    m_server.addJson("PUT", "documents/", Srv::envelope("{}"), 200, 1);
    m_server.addJson("PUT", "folders/", Srv::envelope("{}"), 200, 1);
    QSignalSpy dragged(m_view->listView(), &KXNoteListView::dragFileEvent);
    QSignalSpy treeMove(m_view.get(), &KXMyNoteViewWidget::notifyTreeMove);
    const int before = m_server.requestCount();
    drop(format, item, target);
    if (path.isEmpty()) {
        QCOMPARE(dragged.count(), 0);
        QVERIFY(KXTestViews::settle(*m_view)); // a stray request would have been sent by now
        QCOMPARE(m_server.requestCount(), before);
        return;
    }
    QCOMPARE(dragged.count(), 1);
    QCOMPARE(dragged.first(), (QVariantList{item, target}));
    const QList<KXUsageEvent> events = IKXSingleton<KxMeridian>::getInstance()->recentEvents();
    QVERIFY(events.size() >= 2);
    // The meridian is shared and may hold earlier events, so positions are counted from the end:
    // the list's drag comes first, then the view's.
    QCOMPARE(events.at(events.size() - 2).name, QStringLiteral("docListDrag"));
    QCOMPARE(events.last().name, QStringLiteral("viewDrag"));
    QCOMPARE(waitForRequest("PUT", path).form().value("folderId"), target);
    QTRY_VERIFY(!listIds().contains(item));
    // Folder ids in these tests start with F. Moving a folder informs the tree, while moving a
    // note shows a message and leaves the tree alone.
    if (item.startsWith('F')) {
        QTRY_COMPARE(treeMove.count(), 1);
        QCOMPARE(treeMove.first(), (QVariantList{item, true}));
    } else {
        QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Move success"));
        QCOMPARE(treeMove.count(), 0);
    }
}

void tst_KXMyNoteViewWidget::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("item");
    // Kept as an int, which a test column can hold without the button type being registered with
    // Qt's meta-type system.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("path");
    QTest::newRow("note, confirmed") << "N2" << int(KXOk) << "documents/N2";
    QTest::newRow("folder, confirmed") << "F2" << int(KXOk) << "folders/F2";
    QTest::newRow("note, cancelled") << "N2" << int(KXCancel) << "";
}

void tst_KXMyNoteViewWidget::deleteAsksFirst()
{
    QFETCH(QString, item);
    QFETCH(int, answer);
    QFETCH(QString, path);
    openStandardFolder();
    // The empty path fits a note as well as a folder, so one answer serves both kinds of deletion.
    m_server.addJson("DELETE", "", Srv::envelope("{}"), 200, 1);
    m_answer = KXStandardButton(answer);
    QSignalSpy removed(m_view.get(), &KXMyNoteViewWidget::pageRemoved);
    QSignalSpy treeRemove(m_view.get(), &KXMyNoteViewWidget::notifyTreeRemove);
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", item));
    // Read before the deletion, because the row and its page id are gone afterwards. For N2 this
    // is P-N2.
    const QString page = m_view->proxy()->fieldText(m_view->proxy()->findRow("id", item), QStringLiteral("page_id"));
    const int before = m_server.requestCount();
    m_view->onActionRemove();
    // The question is asked exactly once, whether it is then confirmed or cancelled.
    QCOMPARE(m_questions, QStringList{"Do you want to delete the selected file(s)?"});
    if (path.isEmpty()) {
        QVERIFY(KXTestViews::settle(*m_view));
        QCOMPARE(m_server.requestCount(), before);
        QVERIFY(listIds().contains(item));
        return;
    }
    waitForRequest("DELETE", path);
    QTRY_VERIFY(!listIds().contains(item));
    // The record must leave the table too, or the row would come back when the list is next built
    // from it.
    QVERIFY(!KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", item));
    if (item.startsWith('F')) {
        QCOMPARE(treeRemove.count(), 1);
        // The second value is the flag the deletion was started with: false from the list here,
        // while answersInTheOtherOrderKeepTheirContext() passes true and expects true back.
        QCOMPARE(treeRemove.first(), (QVariantList{item, false}));
    } else {
        // The frame clears the note pane when that page is the one shown.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first(), (QVariantList{page}));
    }
}

void tst_KXMyNoteViewWidget::failedChangeLeavesTheList_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::newRow("create note") << "createNote" << 40004;
    QTest::newRow("create folder") << "createFolder" << 40000;
    QTest::newRow("move note") << "moveNote" << 40004;
    QTest::newRow("move folder") << "moveFolder" << 40009;
    QTest::newRow("delete note") << "deleteNote" << 40004;
    QTest::newRow("delete folder") << "deleteFolder" << 40005;
}

void tst_KXMyNoteViewWidget::failedChangeLeavesTheList()
{
    QFETCH(QString, action);
    QFETCH(int, code);
    openStandardFolder();
    // Empty method and path fit any request, so whatever the action sends from here on is refused.
    // The listing had to be fetched before this rule was added.
    m_server.addJson("", "", Srv::failed(code));
    QSignalSpy tree1(m_view.get(), &KXMyNoteViewWidget::notifyTree);
    QSignalSpy tree2(m_view.get(), &KXMyNoteViewWidget::notifyTreeFolder);
    QSignalSpy tree3(m_view.get(), &KXMyNoteViewWidget::notifyTreeRemove);
    QSignalSpy tree4(m_view.get(), &KXMyNoteViewWidget::notifyTreeMove);
    const QStringList before = listIds();
    // The row list alone would miss a record added to the table but not shown, so the records are
    // counted as well.
    const int records = KXNoteDataBase::instance()->getTable("notes")->recordsCount();
    // Stands in for the folder dialog of onActionMove(), which would otherwise wait for a user.
    KXMyNoteViewWidget::setFolderChooser([](QWidget*, const QString&) { return QStringLiteral("F2"); });
    auto select = [&](const QString& id) { m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", id)); };
    if (action == "createNote") {
        m_view->createNote(QString());
    } else if (action == "createFolder") {
        m_view->createFolder(QString());
    } else if (action == "moveNote") {
        select("N1");
        m_view->onActionMove();
    } else if (action == "moveFolder") {
        m_view->dropFolderOnFolder("F3", "F2");
    } else if (action == "deleteNote") {
        select("N1");
        m_view->onActionRemove();
    } else {
        m_view->deleteFolder("F3", true);
    }
    // Waiting for the message makes sure the refusal has been handled; comparing earlier would
    // find the list unchanged simply because nothing had happened yet.
    QTRY_COMPARE(KXQOperationTip::lastText(), KXNoteViewWidget::resultMessage(code));
    QCOMPARE(listIds(), before);
    QCOMPARE(KXNoteDataBase::instance()->getTable("notes")->recordsCount(), records);
    // None of the four may fire: the tree would otherwise show a change that the service refused.
    QCOMPARE(tree1.count() + tree2.count() + tree3.count() + tree4.count(), 0);
    QVERIFY(listShown());
}

void tst_KXMyNoteViewWidget::searchShowsOnlyHits()
{
    openStandardFolder();
    // The service marks the matching words with em tags. They must not show in the row, whose name
    // is expected to be "Plan A".
    QJsonObject hit = note("D1", "<em>Plan</em> A", "F7");
    hit["document_id"] = "D1";
    m_server.addJson("POST", "search/document", hits({hit}), 200, 1);
    m_view->search("plan");
    // The folder's rows have to leave the list even though the search was started from within that
    // folder.
    QTRY_COMPARE(listIds(), QStringList{"D1"});
    QVERIFY(m_view->isSearching());
    QCOMPARE(shownName("D1"), QStringLiteral("Plan A"));
    QCOMPARE(waitForRequest("POST", "search/document").form().value("search"), QStringLiteral("plan"));

    // A second search shows its own hits only, not those of the first.
    QJsonObject other = note("D2", "Budget", "F1");
    other["document_id"] = "D2";
    m_server.addJson("POST", "search/document", hits({other}), 200, 1);
    m_view->search("budget");
    QTRY_COMPARE(listIds(), QStringList{"D2"});

    m_server.addJson("POST", "search/document", hits({}), 200, 1);
    m_view->search("nothing");
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), m_view->emptyPage());
    // The same empty page is used for a folder without rows, where it says "No Content", so its
    // text has to follow the kind of listing.
    QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Search Data"));

    // Leaving the search lists the folder again.
    m_server.addJson("GET", "documents", listing("F1", {}, {note("N1", "newest", "F1")}), 200, 1);
    // An empty search text ends the search and requests F1 again, the folder that was open before
    // the first search.
    m_view->search(QString());
    QTRY_COMPARE(listIds(), QStringList{"N1"});
    QVERIFY(!m_view->isSearching());
}

void tst_KXMyNoteViewWidget::searchTotalAndFailureStayApart_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("counted"); // empty: the search failed
    QJsonObject hit = note("D1", "<em>Plan</em> A", "F7");
    hit["document_id"] = "D1";
    // The page always holds one hit while the total varies, so a total of 6 must read "1 of 6".
    const auto answer = [&hit](int nTotal) {
        return Srv::envelope(json({{"pages", QJsonArray{hit}}, {"total", nTotal}}));
    };
    // Totals that are also codes the view knows as failures.
    QTest::newRow("6 hits in all") << answer(6) << "1 of 6";
    QTest::newRow("401 hits in all") << answer(401) << "1 of 401";
    QTest::newRow("one hit") << answer(1) << "1 of 1";
    // Codes that look like totals.
    QTest::newRow("not found") << Srv::failed(40004) << "";
    QTest::newRow("service failure") << Srv::failed(50000) << "";
}

void tst_KXMyNoteViewWidget::searchTotalAndFailureStayApart()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, counted);
    openStandardFolder();
    m_server.addJson("POST", "search/document", answer, 200, 1);
    m_view->search("plan");
    if (counted.isEmpty()) {
        QTRY_COMPARE(m_view->pageStack()->currentWidget(), m_view->errorPage());
        // isHidden() looks at the label's own state, whereas isVisible() would also be false
        // merely because a parent is not shown.
        QVERIFY(m_view->hitCountLabel()->isHidden());
        QVERIFY(KXTestViews::settle(*m_view));
        // A code is no total: no further page of hits is asked for.
        int nSearches = 0;
        // A failure code taken for a total, such as 40004, would look like many hits still to come
        // and cause a second search request.
        for (const Srv::Request& r : m_server.requests())
            nSearches += r.path() == QLatin1String("/search/document") ? 1 : 0;
        QCOMPARE(nSearches, 1);
        return;
    }
    QTRY_COMPARE(listIds(), QStringList{"D1"});
    QCOMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
    QCOMPARE(m_view->hitCountLabel()->text(), counted);
}

void tst_KXMyNoteViewWidget::searchFailureSaysWhy_data()
{
    // A search answers with its total, so a failure must not be read as a number of hits.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    // The answer is readable JSON, but its status is not one the view knows, so it counts as a
    // failure even with HTTP status 200.
    QTest::newRow("unknown status") << 200 << int(Srv::Answer) << QByteArray(R"({"status":"ok"})")
                                    << "Unknown error, Code-6";
    // An empty array is valid JSON but not the object that an answer has to be.
    QTest::newRow("unreadable answer") << 200 << int(Srv::Answer) << QByteArray("[]")
                                       << "The note service's answer could not be read.";
    QTest::newRow("connection dropped") << 200 << int(Srv::Drop) << QByteArray()
                                        << "The note service cannot be reached.";
    QTest::newRow("refused by the service") << 200 << int(Srv::Answer) << Srv::failed(40001)
                                            << "User authentication failed, Code-40001";
    QTest::newRow("token refused on every try") << 401 << int(Srv::Answer) << QByteArray()
                                                << "The note service refused the sign-in.";
}

void tst_KXMyNoteViewWidget::searchFailureSaysWhy()
{
    QFETCH(int, status);
    QFETCH(int, action);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    openStandardFolder();
    Srv::Reply reply;
    reply.status = status;
    reply.action = Srv::Action(action);
    reply.body = body;
    // The rule is not limited to one request, so a repeated try meets the same failure. The 401
    // row needs this, as it is about a token refused again and again.
    m_server.addRule("POST", "search/document", reply);
    // The current user is shared by the views, and what a refused token does to it would carry
    // over into later tests, so it is kept here and put back at the end.
    const std::shared_ptr<IKXRecord> user = KXNoteViewWidgetPrivate::currentUser();
    m_view->search("plan");
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), m_view->errorPage());
    // The label is found by its object name, so renaming it in the error page breaks this test.
    auto* shown = m_view->errorPage()->findChild<QLabel*>("KXErrorReasonLabel");
    QVERIFY(shown);
    QCOMPARE(shown->text(), reason);
    QVERIFY(!m_view->hitCountLabel()->isVisible());
    // A refused token is renewed (here: without a service to renew it) before it counts.
    KXNoteViewWidgetPrivate::setCurrentUser(user);
}

void tst_KXMyNoteViewWidget::hostileIdsAndKeys_data()
{
    QTest::addColumn<QString>("folderId");
    QTest::addColumn<QString>("key");
    QTest::newRow("quotes") << "a'b\"c" << "it's";
    QTest::newRow("injection") << "' OR 1=1 --" << "' OR 1=1 --";
    // The text %20 belongs to the id itself. It has to reach the service as these three
    // characters, which works only if the percent sign is encoded once more in the address.
    QTest::newRow("url characters") << "x/y?z&w#v%20" << "50% & a_b?#";
    QTest::newRow("like wildcards") << "%_%" << "%";
}

void tst_KXMyNoteViewWidget::hostileIdsAndKeys()
{
    QFETCH(QString, folderId);
    QFETCH(QString, key);
    openStandardFolder();
    m_server.addJson("GET", "documents", listing(folderId, {}, {note("H1", "inside", folderId)}), 200, 1);
    m_view->openFolder(folderId);
    // The rows of F1 are still in the table. Used as a LIKE pattern, "%_%" would fit the parent
    // "F1" as well and bring N1 and N2 into this list, so ids must be compared as plain text.
    QTRY_COMPARE(listIds(), QStringList{"H1"});
    const Srv::Request listed = m_server.lastRequest();
    // queryItems() gives the decoded values, so this compares the id exactly as the service would
    // understand it.
    QCOMPARE(listed.queryItems().value("folder"), folderId);
    // The other folder's rows are still in the table, but not in this listing.
    QVERIFY(KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", "N1"));

    QJsonObject hit = note("D1", "hit", "F7");
    hit["document_id"] = "D1";
    m_server.addJson("POST", "search/document", hits({hit}), 200, 1);
    m_view->search(key);
    QTRY_COMPARE(listIds(), QStringList{"D1"});
    QCOMPARE(m_server.lastRequest().form().value("search"), key);
}

void tst_KXMyNoteViewWidget::clicks()
{
    openStandardFolder();
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    QSignalSpy opened(m_view.get(), &KXNoteViewWidget::folderClicked);
    m_view->onNodeClicked(m_view->proxy()->findRow("id", "N2"));
    m_view->onNodeClicked(m_view->proxy()->findRow("id", "F2"));
    // An invalid index is what a click beside the rows gives. It must be ignored, so the count
    // stays at 2.
    m_view->onNodeClicked(QModelIndex());
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(0), (QVariantList{QStringLiteral("P-N2"), QString::fromLatin1(kToken), false}));
    // A folder has no page, so the page id is empty and "FOLDER" takes the place of the token.
    QCOMPARE(clicked.at(1), (QVariantList{QString(), QStringLiteral("FOLDER"), false}));

    m_view->onNodeDBClicked(m_view->proxy()->findRow("id", "N2")); // notes do not open as folders
    QCOMPARE(opened.count(), 0);
    m_server.addJson("GET", "documents", listing("F2", {}, {note("N5", "inner", "F2")}), 200, 1);
    m_view->onNodeDBClicked(m_view->proxy()->findRow("id", "F2"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toString(), QStringLiteral("F2"));
    // Opening by double click replaces the list with the folder's contents, and the current folder
    // moves along with it.
    QTRY_COMPARE(listIds(), QStringList{"N5"});
    QCOMPARE(m_view->currentFolderId(), QStringLiteral("F2"));
}

// Keys move the current row at once; its note opens only once the row has stayed
// SettleMs, so rows passed on the way cost nothing.
void tst_KXMyNoteViewWidget::keyboardOpensTheRowItSettlesOn_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("opened");
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << "P-N2";
    // The rows are F3, F2, N1, N2. Home goes to F3 and the two steps down pass F2 and end on N1,
    // the row that was current at the start; it still has to open again.
    QTest::newRow("home, then down twice past notes") << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Down}
                                                       << "P-N1";
    QTest::newRow("end") << QList<int>{Qt::Key_End} << "P-N2";
    // The four rows fit in the window, so one page up from N1 reaches the first row, F3, which has
    // no page to open.
    QTest::newRow("page up lands on a folder") << QList<int>{Qt::Key_PageUp} << "";
}

void tst_KXMyNoteViewWidget::keyboardOpensTheRowItSettlesOn()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, opened);
    openStandardFolder();
    m_view->resize(300, 400);
    m_view->show();
    // Page Up depends on the height of the list, so the window has to be laid out before keys are
    // sent.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->listView()->setFocus();
    QCOMPARE(m_view->listView()->currentIndex(), m_view->proxy()->findRow("id", "N1"));
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    QElapsedTimer sinceKeys;
    sinceKeys.start();
    for (int key : keys)
        QTest::keyClick(m_view->listView(), Qt::Key(key));
    // On a slow machine the keys alone can take longer than SettleMs, and a signal is then
    // correct. The check is made only while the row cannot have settled yet.
    if (sinceKeys.elapsed() < KXNoteViewWidget::SettleMs)
        QCOMPARE(clicked.count(), 0);
    // Exactly one signal may come in the end; a second would mean that a row passed on the way was
    // opened too.
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(0).toString(), opened);
    QCOMPARE(clicked.first().at(1).toString(), opened.isEmpty() ? QString("FOLDER") : QString(kToken));
    // The clock starts before the first key and the wait starts at the last one, so the measured
    // time cannot be shorter than SettleMs.
    QVERIFY(sinceKeys.elapsed() >= KXNoteViewWidget::SettleMs);
}

void tst_KXMyNoteViewWidget::enterOpensFolderOrGoesToThePage_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder") << "F2" << true;
    QTest::newRow("note") << "N2" << false;
}

void tst_KXMyNoteViewWidget::enterOpensFolderOrGoesToThePage()
{
    QFETCH(QString, row);
    QFETCH(bool, folder);
    openStandardFolder();
    m_view->show();
    m_view->listView()->setFocus();
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", row));
    QSignalSpy opened(m_view.get(), &KXNoteViewWidget::folderClicked);
    QSignalSpy toPage(m_view.get(), &KXNoteViewWidget::focusPageRequested);
    // Queued for both rows, but only the folder fetches it; on a note, Return just asks for the
    // focus to go to the page.
    m_server.addJson("GET", "documents", listing(row, {}, {note("N9", "inner", row)}), 200, 1);
    QTest::keyClick(m_view->listView(), Qt::Key_Return);
    QCOMPARE(opened.count(), folder ? 1 : 0);
    QCOMPARE(toPage.count(), folder ? 0 : 1);
    if (folder)
        QTRY_COMPARE(listIds(), QStringList{"N9"});
}

// Folders first, then the time or name order in either direction; rows of one time
// by name, rows of one name by id, so the order never depends on the table's.
void tst_KXMyNoteViewWidget::sortDirectionAndTies_data()
{
    QTest::addColumn<int>("sortType");
    // A value of -1 leaves the direction to the sort type: newest first for time, A to Z for name.
    // Qt's own values are 0 for ascending and 1 for descending, so anything from 0 up is a chosen
    // direction.
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Fa (day 3) precedes Fb (day 2) and N4 (day 8) leads the notes. N3, N1 and N2 share day 5:
    // "aa" comes before "same", and the two called "same" go by id.
    QTest::newRow("time, newest first") << 1 << -1 << QStringList{"Fa", "Fb", "N4", "N3", "N1", "N2"};
    // Only the time is reversed. N3, N1 and N2 still stand in the same order among themselves, so
    // the tie rules do not follow the direction.
    QTest::newRow("time, oldest first") << 1 << int(Qt::AscendingOrder) << QStringList{"Fb", "Fa", "N3", "N1", "N2", "N4"};
    QTest::newRow("name, A to Z") << 2 << -1 << QStringList{"Fa", "Fb", "N3", "N1", "N2", "N4"};
    // N1 stays before N2 here as well: the names run from "zz" down to "aa", but equal names keep
    // rising ids.
    QTest::newRow("name, Z to A") << 2 << int(Qt::DescendingOrder) << QStringList{"Fb", "Fa", "N4", "N1", "N2", "N3"};
}

void tst_KXMyNoteViewWidget::sortDirectionAndTies()
{
    QFETCH(int, sortType);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    // N1 and N2 share name and time; N3 shares N1's time with a smaller name.
    m_server.addJson("GET", "documents",
                     listing("F1", {folder("Fb", "b", "F1", 2), folder("Fa", "a", "F1", 3)},
                             {note("N2", "same", "F1", 5), note("N4", "zz", "F1", 8), note("N1", "same", "F1", 5),
                              note("N3", "aa", "F1", 5)}), 200, 1);
    // Type and direction are set before the folder opens, so the order is checked on the first
    // listing and not after sorting it again.
    m_view->setSortType(sortType);
    m_view->setSortOrder(order);
    m_view->openFolder("F1");
    QTRY_VERIFY(listShown());
    QCOMPARE(listIds(), expected);
    QCOMPARE(m_view->effectiveSortOrder(),
             order >= 0 ? Qt::SortOrder(order) : (sortType == 1 ? Qt::DescendingOrder : Qt::AscendingOrder));
}

void tst_KXMyNoteViewWidget::noteRowsKeepTheirPreview()
{
    QJsonObject withPreview = note("N1", "first", "F1");
    withPreview.insert("preview", "Milk, eggs and flour for Sunday");
    m_server.addJson("GET", "documents", listing("F1", {folder("F2", "f", "F1")}, {withPreview}), 200, 1);
    m_view->openFolder("F1");
    QTRY_VERIFY(listShown());
    // The service's "preview" is kept in the record's field "reserved5", so code that needs the
    // text has to read that field.
    QCOMPARE(m_view->proxy()->fieldText(m_view->proxy()->findRow("id", "N1"), "reserved5"),
             QStringLiteral("Milk, eggs and flour for Sunday"));
    QCOMPARE(m_view->listView()->property("kxPreviewRows").toBool(), true);
}

void tst_KXMyNoteViewWidget::dragPictures()
{
    openStandardFolder();
    auto* list = qobject_cast<KXNoteDragListView*>(m_view->listView());
    QVERIFY(list);
    // This must be the format that moveByDrop() sees accepted, or rows dragged from the list could
    // not be dropped on it.
    QCOMPARE(list->dragFormat(), QStringLiteral("PlainText/FileMove"));
    // The picture depends on the kind of row: 30 by 30 for a folder, 40 by 40 for a note.
    QCOMPARE(list->dragPixmap(m_view->proxy()->findRow("id", "F2")).size(), QSize(30, 30));
    QCOMPARE(list->dragPixmap(m_view->proxy()->findRow("id", "N1")).size(), QSize(40, 40));
}

void tst_KXMyNoteViewWidget::destroyWhileARequestHangs()
{
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("GET", "documents", hang);
    m_view->openFolder("F1");
    // Waits until the request has reached the server and stays unanswered; destroying the view any
    // earlier might not meet a request in progress.
    QTRY_COMPARE(m_server.pendingCount(), 1);
    QElapsedTimer timer;
    timer.start();
    // Destroys the view while its request is open. cleanup() resets the pointer again, which does
    // nothing once it is empty.
    m_view.reset();
    // The answer never comes, so a destructor that waited for it would not return; 3 seconds leave
    // room for a slow machine.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    m_server.clearRules();
}

void tst_KXMyNoteViewWidget::answersInTheOtherOrderKeepTheirContext_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QByteArray>("laterAnswer");   // for F3, queued second
    QTest::addColumn<QVariantList>("laterSignal"); // what the tree hears of F3 (taken in first)
    QTest::addColumn<QVariantList>("earlierSignal");
    const QByteArray ok = Srv::envelope("{}");
    QTest::newRow("two renames") << false << ok << QVariantList{"F3", "Three"} << QVariantList{"F2", "Two"};
    // F3's refusal is taken in while F2's rename is still open. It must restore "alpha" on F3 and
    // leave F2 to become "Two"; a view that remembered just one open rename would mix them up.
    QTest::newRow("two renames, the later refused")
        << false << Srv::failed(40009) << QVariantList{"F3", "alpha"} << QVariantList{"F2", "Two"};
    QTest::newRow("two deletions, the earlier selecting in the tree")
        << true << ok << QVariantList{"F3", false} << QVariantList{"F2", true};
}

void tst_KXMyNoteViewWidget::answersInTheOtherOrderKeepTheirContext()
{
    QFETCH(bool, deleting);
    QFETCH(QByteArray, laterAnswer);
    QFETCH(QVariantList, laterSignal);
    QFETCH(QVariantList, earlierSignal);
    auto* view = new KXHeldResultsView;
    // Destroys the view that init() opened and takes ownership of this one, while the plain
    // pointer stays for calling hold() and releaseNewestFirst().
    m_view.reset(view);
    // This view is created directly, so it has to be initialised, sized and shown here.
    view->initView();
    view->resize(400, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Has to come before hold(), or the listing's result would be held back and the list would
    // never appear.
    openStandardFolder();
    const QByteArray method = deleting ? "DELETE" : "PUT";
    // A path is matched by its beginning, so "folders/F2" serves the deletion as well as
    // "folders/F2/rename".
    m_server.addJson(method, "folders/F2", Srv::envelope("{}"), 200, 1);
    m_server.addJson(method, "folders/F3", laterAnswer, 200, 1);
    QSignalSpy removed(view, &KXMyNoteViewWidget::notifyTreeRemove);
    QSignalSpy named(view, &KXMyNoteViewWidget::notifyTree);
    QSignalSpy& tree = deleting ? removed : named;
    view->hold();
    if (deleting) {
        view->deleteFolder("F2", true);
        view->deleteFolder("F3", false);
    } else {
        view->renameFolder("F2", "Two");
        view->renameFolder("F3", "Three");
    }
    // Both results have to be waiting before the release. With only one held, the other would be
    // handled on arrival and the order would not be turned round.
    QTRY_COMPARE(view->heldCount(), 2);
    view->releaseNewestFirst();
    // No waiting is needed here, because the release calls the handler directly and the signals
    // have been sent by the time it returns.
    QCOMPARE(tree.count(), 2);
    QCOMPARE(tree.at(0), laterSignal);
    QCOMPARE(tree.at(1), earlierSignal);
    if (deleting) {
        // Both folders are gone, so each deletion removed its own row although the answers were
        // handled in the other order.
        QCOMPARE(listIds(), (QStringList{"N1", "N2"}));
        return;
    }
    std::shared_ptr<KXTable> notes = KXNoteDataBase::instance()->getTable("notes");
    QCOMPARE(notes->getFirstRecord("id", "F2")->stringValue("name"), QStringLiteral("Two"));
    // The second value of the signal is the name F3 should end up with: "Three" when accepted,
    // "alpha" when refused.
    QCOMPARE(notes->getFirstRecord("id", "F3")->stringValue("name"), laterSignal.at(1).toString());
    QCOMPARE(shownName("F2"), QStringLiteral("Two"));
    QCOMPARE(shownName("F3"), laterSignal.at(1).toString());
}

// Widgets need a QApplication, which QTEST_MAIN creates when Qt Widgets is in use.
QTEST_MAIN(tst_KXMyNoteViewWidget)
#include "tst_kxmynoteviewwidget.moc"
