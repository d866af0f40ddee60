/*
 * Drives the folder navigation panel against a scripted HTTP server and an in-memory "notes"
 * table, and checks its tree model, view, signals and stored rows. The table and the server live
 * for the whole run, while init() builds a fresh panel for each test and cleanup() deletes it.
 * Most tests first call loadPanel(), which returns once the background loader has ended, and only
 * then attach signal spies, so the signals of the load itself are not counted. User actions are
 * imitated by mouse clicks, by emitting the view's signals, by triggering menu actions or by
 * calling the panel's slots.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotetreenode.h"
#include "tree/kxnotetreeview.h"
#include "tree/kxnotetreewidget.h"
#include "tree/kxnoteupdatethread.h"
#include "host/kxqlineedit.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestfolders.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

using KXTestFolders::requestedFolders;
using KXTestFolders::serveFolderTree;

namespace {
// Marks every text of the panel, so a language change is visible.
class KXMarkingTranslator : public QTranslator
{
public:
    // A null QString means "no translation here", so Qt goes on to the source text. Only the
    // KXNoteTreeWidget context gets the mark: "Move" becomes "T:Move".
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QLatin1String(context) == QLatin1String("KXNoteTreeWidget") ? "T:" + QString::fromUtf8(sourceText)
                                                                            : QString();
    }
    // A QTranslator without loaded data counts as empty, and Qt sends no LanguageChange event when
    // an empty one is installed. Without this override the panel would never hear of the change.
    bool isEmpty() const override { return false; }
};
} // namespace

// The navigation panel, loaded from a scripted service:
//   root ─ A ─ A1
//        └ B
class tst_KXNoteTreeWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void areaRootsThenFolders();
    void rootWithoutFolders();
    void progressWhileTheTreeArrives();
    void areaSelection_data();
    void areaSelection();
    void contextMenu_data();
    void contextMenu();
    void contextActions();
    void badge_data();
    void badge();
    void treeDropIntoOwnSubtreeRefused_data();
    void treeDropIntoOwnSubtreeRefused();
    void notifications();
    void selectNodeById();
    void languageChange();

private:
    void loadPanel(const QMap<QString, QStringList>& tree);
    void waitForLoader();
    QModelIndex row(const QString& sID) const;
    // Opens the context menu on sID's row; the visible entries, empty when no menu showed.
    QStringList openMenuOn(const QString& sID);
    QAction* action(const QString& text) const;
    void addFolderRow(const QString& sID, const QString& sParent);

    // Started once in initTestCase(). Its request log is emptied before each test, because
    // loadPanel() counts requests from zero.
    KXScriptedHttpServer m_server;
    KXNoteTreeWidget* m_panel = nullptr;
    // Borrowed from m_panel, like m_model below: both are looked up again in init() and must not
    // be used after cleanup().
    KXNoteTreeView* m_view = nullptr;
    KXNoteFileTreeModel* m_model = nullptr;
};

void tst_KXNoteTreeWidget::initTestCase()
{
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QVERIFY(m_server.start());
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    info->setAppInfo(kxAppInfo::LoaderPause, "0");
    info->setAppInfo(kxAppInfo::Language, "EN");
}

// Table and request log outlive a test, so leftovers would spoil the counts in loadPanel(). A
// failed check here makes Qt Test skip the test function, so no test runs with a null view or
// model.
void tst_KXNoteTreeWidget::init()
{
    KXNoteDataBase::instance()->getTable("notes")->clear();
    m_server.clearRequests();
    m_panel = new KXNoteTreeWidget;
    m_panel->resize(260, 600);
    m_panel->show();
    m_view = m_panel->findChild<KXNoteTreeView*>("KXNoteTreeView");
    QVERIFY(m_view);
    m_model = qobject_cast<KXNoteFileTreeModel*>(m_view->model());
    QVERIFY(m_model);
}

void tst_KXNoteTreeWidget::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

// Loads the tree and returns only when the root has been reported, every folder is stored and the
// loader has ended. The map gives the children of each folder: {root: A, B; A: A1} makes expected
// 2 + 1 = 3.
void tst_KXNoteTreeWidget::loadPanel(const QMap<QString, QStringList>& tree)
{
    serveFolderTree(m_server, tree);
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    m_panel->initTreeData("tok", "root");
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QString("root"));
    int expected = 0;
    for (const QStringList& children : tree)
        expected += children.size();
    QTRY_COMPARE(KXNoteDataBase::instance()->getTable("notes")->recordsCount(), expected);
    waitForLoader();
    // The loader here walks folder by folder and asks for leaves too, so there is one listing per
    // folder plus one for the root: 3 folders give 4 requests. A folder asked for twice would show
    // up here.
    QCOMPARE(requestedFolders(m_server).size(), expected + 1);
    // visualRect() is empty for a row under a collapsed parent, so nested rows such as A1 could
    // not be clicked or given a menu without this.
    m_view->expandAll();
}

// Until the loader has ended and its finished() has reached the panel.
void tst_KXNoteTreeWidget::waitForLoader()
{
    // Looked up as a child of the panel, so initTreeData() has to come first.
    auto* loader = m_panel->findChild<KXNoteUpdateThread*>();
    QVERIFY(loader);
    QTRY_VERIFY(loader->isFinished());
    // isFinished() can turn true while signals queued by the loader still wait in this thread's
    // event queue. This pass delivers them before the caller looks at the panel.
    QCoreApplication::processEvents();
}

// Searches below each area root in turn, the root itself included, so "sharedRoot" is found as
// well as "A1". The index is looked up afresh on each call, which lets tests use it after rows
// have moved. An absent id gives an invalid index.
QModelIndex tst_KXNoteTreeWidget::row(const QString& sID) const
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex hit = m_model->findIndex(m_model->index(i, 0), sID);
        if (hit.isValid())
            return hit;
    }
    return QModelIndex();
}

QStringList tst_KXNoteTreeWidget::openMenuOn(const QString& sID)
{
    QMenu* menu = m_panel->findChild<QMenu*>("KXSortMenu");
    QStringList shown;
    bool opened = false;
    bool looked = false;
    // Runs inside the menu's own loop when it opens, else at the next turn of this one.
    QTimer::singleShot(0, menu, [&] {
        // Visibility has to be read before close(), which also ends the menu's own loop and lets
        // the emit below return. No entry is chosen, so no action fires.
        opened = menu->isVisible();
        looked = true;
        menu->close();
    });
    // The signal is emitted directly, with a position in viewport coordinates. No mouse press
    // takes part, so a changed current row would be the panel's own doing.
    emit m_view->customContextMenuRequested(m_view->visualRect(row(sID)).center());
    // If the menu ran its loop, looked is already true and this returns at once. Otherwise the
    // wait lets the timer fire while the locals it captured by reference still exist.
    if (!QTest::qWaitFor([&looked] { return looked; }, 1000) || !opened)
        return shown;
    for (QAction* a : menu->actions()) {
        if (a->isVisible())
            shown << a->text();
    }
    return shown;
}

// Matches the text as currently shown, whether or not the entry is visible. Under the marking
// translator the texts would need their "T:" prefix.
QAction* tst_KXNoteTreeWidget::action(const QString& text) const
{
    for (QAction* a : m_panel->findChild<QMenu*>("KXSortMenu")->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Writes the table only. The tree learns of the folder when the caller reports it through
// onNotifyTreeFolder().
void tst_KXNoteTreeWidget::addFolderRow(const QString& sID, const QString& sParent)
{
    auto table = KXNoteDataBase::instance()->getTable("notes");
    auto record = table->newRecord();
    record->setValue("id", sID);
    record->setValue("name", "Folder " + sID);
    record->setValue("type", 1);
    record->setValue("parent", sParent);
    QVERIFY(table->appendRecord(record));
}

// Does not use loadPanel(), because the model must be inspected straight after initTreeData(),
// before the event loop has run and any answer could arrive.
void tst_KXNoteTreeWidget::areaRootsThenFolders()
{
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"A1"}}});
    // Attached before the load so that row insertions are checked as they happen. In Fatal mode an
    // inconsistent model aborts the test program.
    QAbstractItemModelTester tester(m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    m_panel->initTreeData("tok", "root");

    // The area roots are there before any folder arrives.
    const QStringList names{"My Notes", "Shared To Me", "My Share", "Recycle Bin"};
    const QStringList ids{"root", "sharedRoot", "myShareRoot", "trashRoot"};
    QCOMPARE(m_model->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_model->index(i, 0).data().toString(), names.at(i));
        QCOMPARE(m_model->nodeId(m_model->nodeOf(m_model->index(i, 0))), ids.at(i));
    }
    QCOMPARE(m_panel->getMyNotesRootId(), QString("root"));

    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QString("root"));
    QCOMPARE(m_view->currentIndex(), m_model->index(0, 0));
    QTRY_VERIFY(m_view->isExpanded(m_model->index(0, 0)));
    QTRY_VERIFY(row("A1").isValid());
    QCOMPARE(row("A1").parent(), row("A"));
    QCOMPARE(row("B").parent(), m_model->index(0, 0));
    // Waited for separately, since a folder visible in the tree need not be in the table yet.
    QTRY_COMPARE(KXNoteDataBase::instance()->getTable("notes")->recordsCount(), 3);
    QCOMPARE(KXNoteDataBase::instance()->getTable("notes")->getFirstRecord("id", "A1")->stringValue("parent"),
             QString("A"));
    // Folders arriving after the root was selected must not report it again.
    QCOMPARE(clicked.count(), 1);
}

// With an empty answer the root must still become current and be reported once, after the single
// request for its own children.
void tst_KXNoteTreeWidget::rootWithoutFolders()
{
    serveFolderTree(m_server, {});
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    m_panel->initTreeData("tok", "root");
    waitForLoader();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QString("root"));
    QCOMPARE(m_view->currentIndex(), m_model->index(0, 0));
    QCOMPARE(requestedFolders(m_server).size(), 1);
}

// 1,500 folders from the tree endpoint, the second page slow: the first thousand are
// in the tree and My Notes is open while the panel shows how far the load has come;
// the line goes when the last page is in.
void tst_KXNoteTreeWidget::progressWhileTheTreeArrives()
{
    QMap<QString, QStringList> tree;
    for (int i = 0; i < 1500; ++i)
        tree["root"].append(QString("f%1").arg(i, 4, 10, QChar('0')));
    // Flat list of all folders below root, cut into pages by the handler. The handler is written
    // here instead of using serveFolderTree() so that the second page can be delayed.
    const QJsonArray all = KXTestFolders::folderTreeBelow(tree, "root");
    m_server.setHandler([all](const KXScriptedHttpServer::Request& request, KXScriptedHttpServer::Reply& reply) {
        if (request.path() != "/folders/root/tree")
            return false;
        const int start = request.queryItems().value("start").toInt();
        QJsonArray page;
        // Pages hold up to 1,000 entries whatever length was asked for: start 0 gives entries 0 to
        // 999, start 1000 the remaining 500.
        for (int i = start; i < all.size() && i < start + 1000; ++i)
            page.append(all.at(i));
        reply.body = KXScriptedHttpServer::envelope(
            QJsonDocument(QJsonObject{{"folders", page}, {"total", all.size()}}).toJson(QJsonDocument::Compact));
        // Keeps the half-loaded state on screen long enough for the checks below. It must stay
        // well under the default 5 seconds of QTRY_VERIFY, which waits for the label to go.
        reply.delayMs = start > 0 ? 1500 : 0;
        return true;
    });
    auto* progress = m_panel->findChild<QLabel*>("KXTreeProgressLabel");
    QVERIFY(progress);
    QVERIFY(progress->isHidden());
    m_panel->initTreeData("tok", "root");
    QTRY_COMPARE(progress->text(), QString::fromUtf8("Loading folders\u2026 1,000 of 1,500"));
    QVERIFY(progress->isVisible());
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1000);
    QCOMPARE(m_view->currentIndex(), m_model->index(0, 0));
    QTRY_VERIFY(progress->isHidden());
    waitForLoader();
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1500);
    // The tree endpoint answered, so no folder may have been listed one by one.
    QVERIFY(requestedFolders(m_server).isEmpty());
}

// My Notes is left out because it is already current after loading, and a click on the current row
// reports nothing.
void tst_KXNoteTreeWidget::areaSelection_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("Shared To Me") << "sharedRoot";
    QTest::newRow("My Share") << "myShareRoot";
    QTest::newRow("Recycle Bin") << "trashRoot";
    QTest::newRow("a folder") << "A1";
}

void tst_KXNoteTreeWidget::areaSelection()
{
    QFETCH(QString, id);
    loadPanel({{"root", {"A"}}, {"A", {"A1"}}});
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    const QPoint centre = m_view->visualRect(row(id)).center();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), id);
    // Clicking the current row again reports nothing.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(clicked.count(), 1);
}

// An empty list stands for "no menu". The My Notes root accepts new content but cannot be renamed,
// moved or removed.
void tst_KXNoteTreeWidget::contextMenu_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("entries");
    const QStringList all{"New Note", "New Folder", "Rename", "Move", "Remove"};
    QTest::newRow("My Notes root") << "root" << QStringList{"New Note", "New Folder"};
    QTest::newRow("Shared To Me") << "sharedRoot" << QStringList();
    QTest::newRow("My Share") << "myShareRoot" << QStringList();
    QTest::newRow("Recycle Bin") << "trashRoot" << QStringList();
    QTest::newRow("folder") << "A" << all;
    QTest::newRow("nested folder") << "A1" << all;
}

void tst_KXNoteTreeWidget::contextMenu()
{
    QFETCH(QString, id);
    QFETCH(QStringList, entries);
    loadPanel({{"root", {"A"}}, {"A", {"A1"}}});
    // Opening a menu and closing it without a choice must leave the current row alone, even when
    // the menu belongs to another row.
    const QModelIndex current = m_view->currentIndex();
    QCOMPARE(openMenuOn(id), entries);
    QCOMPARE(m_view->currentIndex(), current);
}

// The panel has to remember the row a menu was opened on, because the actions are triggered after
// openMenuOn() has closed it again.
void tst_KXNoteTreeWidget::contextActions()
{
    loadPanel({{"root", {"A", "B"}}, {"A", {"A1"}}});
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    QSignalSpy newDoc(m_panel, &KXNoteTreeWidget::createNewDoc);
    QSignalSpy newFolder(m_panel, &KXNoteTreeWidget::createNewFolder);
    QSignalSpy moved(m_panel, &KXNoteTreeWidget::moveFolder);
    QSignalSpy removed(m_panel, &KXNoteTreeWidget::removeFolder);

    openMenuOn("A1");
    action("New Note")->trigger();
    QCOMPARE(newDoc.count(), 1);
    QCOMPARE(newDoc.at(0).at(0).toString(), QString("A1"));
    // Choosing an entry, unlike opening the menu, makes its row current, which counts as one
    // click.
    QCOMPARE(m_view->currentIndex(), row("A1"));
    QCOMPARE(clicked.count(), 1);
    action("Move")->trigger();
    // Move reports the folder together with its present parent.
    QCOMPARE(moved.at(0), QVariantList({"A1", "A"}));
    action("Remove")->trigger();
    QCOMPARE(removed.at(0).at(0).toString(), QString("A1"));

    openMenuOn("B");
    action("New Folder")->trigger();
    QCOMPARE(newFolder.at(0).at(0).toString(), QString("B"));
    QCOMPARE(m_view->currentIndex(), row("B"));
    // Works on the current row, which is B since the action above made it so.
    m_panel->createFolderAtCurrent();
    QCOMPARE(newFolder.count(), 2);
    QCOMPARE(newFolder.at(1).at(0).toString(), QString("B"));

    // The menu is not reopened, so Rename still applies to B.
    action("Rename")->trigger();
    KXQLineEdit* editor = m_view->findChild<KXQLineEdit*>();
    QVERIFY(editor);
    QVERIFY(editor->maximumHeight() <= 28);
    QSignalSpy names(m_panel, &KXNoteTreeWidget::beginSetName);
    // Blanks around the name must be cut off: "  Plans " is reported as "Plans".
    editor->setText("  Plans ");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(names.count(), 1);
    QCOMPARE(names.at(0), QVariantList({"B", "Plans"}));
}

// Zero and negative numbers hide the badge, 1 to 99 show as digits, and from 100 on a fixed "---"
// replaces the number.
void tst_KXNoteTreeWidget::badge_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << false << "";
    QTest::newRow("negative") << -3 << false << "";
    QTest::newRow("one") << 1 << true << "1";
    QTest::newRow("five") << 5 << true << "5";
    QTest::newRow("ninety-nine") << 99 << true << "99";
    QTest::newRow("a hundred") << 100 << true << "---";
    QTest::newRow("many") << 12345 << true << "---";
}

void tst_KXNoteTreeWidget::badge()
{
    QFETCH(int, num);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    loadPanel({});
    auto* badge = m_panel->findChild<QPushButton*>("KXUnreadButton");
    QVERIFY(badge && badge->isHidden());
    m_panel->onUpdateUnRead(num);
    // isHidden() tells whether the badge itself was hidden, independent of the state of its
    // parents.
    QCOMPARE(!badge->isHidden(), shown);
    if (!shown)
        return;
    QCOMPARE(badge->text(), text);
    QCOMPARE(badge->size(), QSize(12, 12));
    // Row 1 is Shared To Me. Its top left corner is mapped from viewport to panel coordinates, as
    // the badge is placed in the panel: a row at (0, 40) puts the badge at (120, 48).
    const QPoint shared = m_view->viewport()->mapTo(m_panel, m_view->visualRect(m_model->index(1, 0)).topLeft());
    QCOMPARE(badge->pos(), shared + QPoint(120, 8));
    m_panel->onUpdateUnRead(0);
    QVERIFY(badge->isHidden());
}

// A tree row dropped on itself or below itself, or an area root dropped anywhere,
// never leaves the panel; other drops are passed on.
void tst_KXNoteTreeWidget::treeDropIntoOwnSubtreeRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("passed");
    QTest::newRow("folder on a sibling") << "A" << "B" << true;
    QTest::newRow("nested folder on the root") << "A11" << "root" << true;
    QTest::newRow("folder on itself") << "A" << "A" << false;
    QTest::newRow("folder on its child") << "A" << "A1" << false;
    QTest::newRow("folder on a grandchild") << "A" << "A11" << false;
    QTest::newRow("My Notes root on a folder") << "root" << "B" << false;
    QTest::newRow("area root on a folder") << "sharedRoot" << "B" << false;
}

void tst_KXNoteTreeWidget::treeDropIntoOwnSubtreeRefused()
{
    QFETCH(QString, id);
    QFETCH(QString, target);
    QFETCH(bool, passed);
    loadPanel({{"root", {"A", "B"}}, {"A", {"A1"}}, {"A1", {"A11"}}});
    QSignalSpy drops(m_panel, &KXNoteTreeWidget::dropFromTree);
    // Emitted on the view as if a drag had ended. The panel forwards or swallows it during the
    // emit, so the count can be compared at once.
    emit m_view->dropFromTree(id, target);
    QCOMPARE(drops.count(), passed ? 1 : 0);
    if (passed)
        QCOMPARE(drops.at(0), QVariantList({id, target}));

    // Files and shares are no tree rows and cannot form a cycle, so they pass for every target,
    // including those refused above.
    QSignalSpy files(m_panel, &KXNoteTreeWidget::dropFromFile);
    QSignalSpy shares(m_panel, &KXNoteTreeWidget::dropFromShare);
    emit m_view->dropFromFile("n1", target);
    emit m_view->dropFromShare("s1", target);
    QCOMPARE(files.count(), 1);
    QCOMPARE(shares.count(), 1);
}

// Created, renamed, moved and removed folders reported by the My Notes view.
void tst_KXNoteTreeWidget::notifications()
{
    loadPanel({{"root", {"A", "B"}}, {"A", {"A1"}}});
    // Watches the insertions, moves and removals below, which must each leave the model
    // consistent.
    QAbstractItemModelTester tester(m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // A folder made from A's menu becomes A's last row, current, with its editor open.
    openMenuOn("A");
    addFolderRow("N", "A");
    m_panel->onNotifyTreeFolder("N", true);
    QCOMPARE(row("N").parent(), row("A"));
    // A1 holds row 0, so the new folder lands at row 1.
    QCOMPARE(row("N").row(), 1);
    QCOMPARE(m_view->currentIndex(), row("N"));
    QVERIFY(m_view->findChild<KXQLineEdit*>());
    m_view->closePersistentEditor(row("N"));
    // Reports about ids the tree does not hold must be ignored, here and for rename and removal
    // below.
    m_panel->onNotifyTreeFolder("unknown", true);

    m_panel->onNotifyTree("N", "Renamed");
    QCOMPARE(row("N").data().toString(), QString("Renamed"));
    m_panel->onNotifyTree("unknown", "x");

    // The table already holds the new parent when the move is reported.
    auto table = KXNoteDataBase::instance()->getTable("notes");
    QVERIFY(table->setFieldValue(table->getFirstRecord("id", "A"), "parent", "B"));
    // A moves with its children: the tree is now root, B, A, with A1 and N below A.
    m_panel->onNotifyTreeMove("A", false);
    QCOMPARE(row("A").parent(), row("B"));
    QVERIFY(m_view->isExpanded(row("B")));
    // A1 is A's own child, so this parent would close a cycle. The panel must leave A under B
    // although the table says otherwise.
    QVERIFY(table->setFieldValue(table->getFirstRecord("id", "A"), "parent", "A1"));
    m_panel->onNotifyTreeMove("A", false);
    QCOMPARE(row("A").parent(), row("B"));

    // Takes the whole subtree, A1 and N included. The current row ends up on B, the parent of the
    // removed folder.
    m_panel->onNotifyTreeRemove("A", true);
    QVERIFY(!row("A").isValid());
    QVERIFY(!row("A1").isValid());
    QCOMPARE(m_view->currentIndex(), row("B"));
    m_panel->onNotifyTreeRemove("unknown", true);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1);
}

void tst_KXNoteTreeWidget::selectNodeById()
{
    loadPanel({{"root", {"A"}}, {"A", {"A1"}}});
    QSignalSpy clicked(m_panel, &KXNoteTreeWidget::treeNodeClicked);
    // The root is already current, so selecting it again reports nothing.
    m_panel->selectNodeById("root");
    m_panel->selectNodeById("unknown");
    m_panel->selectNodeById("sharedRoot"); // not below My Notes
    QCOMPARE(clicked.count(), 0);
    m_panel->selectNodeById("A1");
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(m_view->currentIndex(), row("A1"));
}

void tst_KXNoteTreeWidget::languageChange()
{
    loadPanel({{"root", {"A"}}});
    KXMarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // QApplication passes a language change on to top-level widgets as posted events, so the panel
    // sees it only once events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(m_model->index(0, 0).data().toString(), QString("T:My Notes"));
    QCOMPARE(m_model->index(3, 0).data().toString(), QString("T:Recycle Bin"));
    QCOMPARE(openMenuOn("A"), QStringList({"T:New Note", "T:New Folder", "T:Rename", "T:Move", "T:Remove"}));
    // Folder names are user data and stay unmarked.
    QCOMPARE(row("A").data().toString(), QString("Folder A"));
    // Removal is a language change too: the panel must return to the source texts, and later tests
    // rely on unmarked ones.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::processEvents();
    QCOMPARE(m_model->index(1, 0).data().toString(), QString("Shared To Me"));
}

// Supplies main() with an application object. The .moc include after it is needed because a
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_KXNoteTreeWidget)
#include "tst_kxnotetreewidget.moc"
