#include "host/ikxsingleton.h"
#include "common/kxcustomaction.h"
#include "tests/support/kxfakenoteservice.h"
#include "host/kxmeridian.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiletreemodel.h"
#include "views/kxnotelistview.h"
#include "frame/kxnotesearchedit.h"
#include "tree/kxnotetreeview.h"
#include "tree/kxnotetreewidget.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtestviews.h"
#include "views/kxtrashviewwidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

namespace {

QStringList eventNames()
{
    QStringList names;
    for (const KXUsageEvent& event : IKXSingleton<KxMeridian>::getInstance()->recentEvents())
        names << QString::number(event.page) + QLatin1Char(':') + event.name
                     + (event.flag ? QStringLiteral(":true") : QString());
    return names;
}

void clearEvents()
{
    IKXSingleton<KxMeridian>::getInstance()->clearRecent();
}

// The listings a selection can start, one per content view.
bool isListing(const QString& sLine)
{
    static const char* const kinds[] = {"GET documents?folder=", "GET pages/shares?start=",
                                        "GET pages/share-by-self?", "GET trashes?"};
    for (const char* kind : kinds) {
        if (sLine.startsWith(QLatin1String(kind)))
            return true;
    }
    return false;
}

} // namespace

// The frame's actions with the real panel and views against a small scripted note
// service: navigation by area, folder history and Return, sorting, the New menu, the
// drops, the keyboard commands, and the usage events in their order.
class tst_KXNoteCoreFrameActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeNodeCases_data();
    void treeNodeCases();
    void returnWalksUpOneLevelPerClick();
    void folderOpenedInTheListIsListedOnce_data();
    void folderOpenedInTheListIsListedOnce();
    void sortReachesEveryView();
    void newFolderNeedsATreeRow();
    void dropsMoveThroughMyNotes();
    void keyboardCommands();

private:
    // A frame logged in as alice with the whole folder tree loaded.
    void openFrame();
    void select(const QString& sID);
    QStringList listings() const;

    KXFakeNoteService m_service;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
    QStringList m_questions;
};

void tst_KXNoteCoreFrameActions::initTestCase()
{
    QVERIFY(m_service.start());
    m_service.useSettings();
    KXQMessageBox::setResponder([this](const QString& text, const QString&) {
        m_questions << text;
        return KXOk;
    });
}

void tst_KXNoteCoreFrameActions::init()
{
    m_questions.clear();
    m_service.server().clearRequests();
    if (auto notes = KXNoteDataBase::instance()->getTable(QStringLiteral("notes")))
        notes->clear();
}

void tst_KXNoteCoreFrameActions::cleanup()
{
    m_frame.reset();
    d = nullptr;
}

void tst_KXNoteCoreFrameActions::openFrame()
{
    m_frame.reset(new KXNoteCoreFrame);
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    QVERIFY(d);
    m_frame->resize(1000, 600);
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);
    // The walk ends with folder B below A below the root, and My Notes current.
    auto* model = qobject_cast<KXNoteFileTreeModel*>(m_frame->findChild<KXNoteTreeView*>()->model());
    QTRY_VERIFY(model->findIndex(model->index(0, 0), QStringLiteral("B")).isValid());
    QTRY_COMPARE(d->treeWidget->currentFolderId(), QString());
    QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET documents?folder=R")) >= 1);
}

void tst_KXNoteCoreFrameActions::select(const QString& sID)
{
    auto* tree = m_frame->findChild<KXNoteTreeView*>();
    auto* model = qobject_cast<KXNoteFileTreeModel*>(tree->model());
    static const QStringList areaRoots{QStringLiteral("R"), QStringLiteral("sharedRoot"),
                                       QStringLiteral("myShareRoot"), QStringLiteral("trashRoot")};
    const int nRoot = areaRoots.indexOf(sID);
    const QModelIndex index = nRoot >= 0 ? model->index(nRoot, 0) : model->findIndex(model->index(0, 0), sID);
    QVERIFY2(index.isValid(), qPrintable(sID));
    tree->setCurrentIndex(index);
}

QStringList tst_KXNoteCoreFrameActions::listings() const
{
    QStringList out;
    for (const QString& line : m_service.requestLines()) {
        if (isListing(line))
            out << line.section(QLatin1Char('&'), 0, 0);
    }
    return out;
}

void tst_KXNoteCoreFrameActions::treeNodeCases_data()
{
    QTest::addColumn<QStringList>("path");          // selected in this order; the last one is checked
    QTest::addColumn<int>("centre");                // current content view
    QTest::addColumn<QString>("notePage");          // right-hand page; empty: not checked
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<bool>("returnEnabled");
    QTest::addColumn<bool>("searchKept");
    QTest::addColumn<QStringList>("events");        // sent by the last selection
    QTest::addColumn<QString>("listing");           // the one listing the last selection asks for

    QTest::newRow("folder below the root") << QStringList{"A"} << 0 << "" << QStringList{"R"} << true << true
        << QStringList{"14:mainEnter:true"} << "GET documents?folder=A";
    QTest::newRow("folder two levels down") << QStringList{"A", "B"} << 0 << "" << QStringList{"R", "A"} << true
        << true << QStringList{"14:mainEnter:true"} << "GET documents?folder=B";
    QTest::newRow("My Notes root") << QStringList{"A", "B", "R"} << 0 << "" << QStringList{} << false << false
        << QStringList{"14:mainEnter:true"} << "GET documents?folder=R";
    QTest::newRow("Shared To Me") << QStringList{"A", "sharedRoot"} << 1 << "pageFolder" << QStringList{} << false
        << false << QStringList{"15:ShareMeEnter:true"} << "GET pages/shares?start=0";
    QTest::newRow("My Share") << QStringList{"A", "myShareRoot"} << 2 << "pageFolder" << QStringList{} << false
        << false << QStringList{"16:myShareEnter:true"} << "GET pages/share-by-self?start=0";
    QTest::newRow("Recycle Bin") << QStringList{"A", "trashRoot"} << 3 << "pageRecycleBin" << QStringList{} << false
        << false << QStringList{"17:tarshEnter:true"} << "GET trashes?start=0";
}

void tst_KXNoteCoreFrameActions::treeNodeCases()
{
    QFETCH(QStringList, path);
    QFETCH(int, centre);
    QFETCH(QString, notePage);
    QFETCH(QStringList, history);
    QFETCH(bool, returnEnabled);
    QFETCH(bool, searchKept);
    QFETCH(QStringList, events);
    QFETCH(QString, listing);

    openFrame();
    const QString sLast = path.takeLast();
    for (const QString& sID : path) {
        select(sID);
        // Each folder's listing is out before the next selection is looked at.
        QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET documents?folder=") + sID) >= 1);
    }
    // A folder page on the right shows whether an area leaves it alone.
    QMetaObject::invokeMethod(d, "onNodeClicked", Q_ARG(QString, QString()), Q_ARG(QString, QStringLiteral("FOLDER")),
                              Q_ARG(bool, false));
    d->searchEdit->setText(QStringLiteral("plan"));
    clearEvents();
    m_service.server().clearRequests();

    select(sLast);
    QCOMPARE(eventNames(), events);
    QCOMPARE(d->KXCenterStackedWidget->currentIndex(), centre);
    if (!notePage.isEmpty())
        QCOMPARE(d->KXNoteStackedWidget->currentWidget()->objectName(), notePage);
    QCOMPARE(d->folderHistory, history);
    QCOMPARE(d->KXReturnPushButton->isEnabled(), returnEnabled);
    QCOMPARE(d->searchEdit->text(), searchKept ? QStringLiteral("plan") : QString());
    QTRY_COMPARE(listings(), QStringList{listing});
}

void tst_KXNoteCoreFrameActions::returnWalksUpOneLevelPerClick()
{
    openFrame();
    select(QStringLiteral("A"));
    select(QStringLiteral("B"));
    QCOMPARE(d->folderHistory, (QStringList{"R", "A"}));
    clearEvents();

    // Return takes A and selects it; A's selection pushes its parent again.
    d->KXReturnPushButton->click();
    QCOMPARE(d->treeWidget->currentFolderId(), QStringLiteral("A"));
    QCOMPARE(d->folderHistory, (QStringList{"R", "R"}));
    QVERIFY(d->KXReturnPushButton->isEnabled());
    d->KXReturnPushButton->click();
    QCOMPARE(d->treeWidget->currentFolderId(), QString());   // the root is no folder below it
    QCOMPARE(d->folderHistory, QStringList());
    QVERIFY(!d->KXReturnPushButton->isEnabled());
    QCOMPARE(eventNames(), (QStringList{"14:buttonReturn", "14:mainEnter:true", "14:buttonReturn",
                                        "14:mainEnter:true"}));

    // With an empty history Return reports itself and does nothing else.
    clearEvents();
    d->KXReturnPushButton->setEnabled(true);
    d->KXReturnPushButton->click();
    QCOMPARE(eventNames(), QStringList{"14:buttonReturn"});
    QVERIFY(!d->KXReturnPushButton->isEnabled() || d->folderHistory.isEmpty());
}

void tst_KXNoteCoreFrameActions::folderOpenedInTheListIsListedOnce_data()
{
    QTest::addColumn<QStringList>("path");      // opened in the list in this order
    QTest::addColumn<QStringList>("history");
    QTest::newRow("folder below the root") << QStringList{"A"} << QStringList{"R"};
    QTest::newRow("two levels down") << QStringList{"A", "B"} << QStringList{"R", "A"};
}

void tst_KXNoteCoreFrameActions::folderOpenedInTheListIsListedOnce()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, history);
    openFrame();
    for (const QString& sID : path) {
        KXNoteViewWidget* view = d->myNoteView;
        QModelIndex index;
        QTRY_VERIFY((index = view->proxy()->findRow(QStringLiteral("id"), sID)).isValid());
        QVERIFY(KXTestViews::settle(*view));
        m_service.server().clearRequests();
        clearEvents();
        emit view->listView()->doubleClicked(index);
        // The panel follows the list; it does not send the frame to the folder again.
        QCOMPARE(d->treeWidget->currentFolderId(), sID);
        QVERIFY(KXTestViews::settle(*view));
        QCOMPARE(listings(), QStringList{QStringLiteral("GET documents?folder=") + sID});
        QCOMPARE(eventNames(), QStringList{"14:mainEnter:true"});
    }
    QCOMPARE(d->folderHistory, history);
    QVERIFY(d->KXReturnPushButton->isEnabled());

    // Return still walks back through the panel, with one listing for the folder it selects.
    m_service.server().clearRequests();
    d->KXReturnPushButton->click();
    QCOMPARE(d->treeWidget->currentFolderId(), path.size() > 1 ? path.first() : QString());
    QVERIFY(KXTestViews::settle(*d->myNoteView));
    QCOMPARE(listings(), QStringList{QStringLiteral("GET documents?folder=") + history.last()});
}

void tst_KXNoteCoreFrameActions::sortReachesEveryView()
{
    openFrame();
    select(QStringLiteral("trashRoot"));
    clearEvents();
    d->actSortByName->trigger();
    QCOMPARE(eventNames(), QStringList{"17:actionNameSort"});
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(d->myNoteView),
                                   static_cast<KXNoteViewWidget*>(d->shareToMeView),
                                   static_cast<KXNoteViewWidget*>(d->myShareView),
                                   static_cast<KXNoteViewWidget*>(d->trashView)})
        QCOMPARE(view->sortType(), 2);
    d->actSortByTime->trigger();
    QCOMPARE(d->shareToMeView->sortType(), 1);
    QCOMPARE(eventNames(), (QStringList{"17:actionNameSort", "17:actionTimeSort"}));
}

void tst_KXNoteCoreFrameActions::newFolderNeedsATreeRow()
{
    // Before the tree is loaded there is no current row: the event and nothing else.
    KXNoteCoreFrame frame;
    auto* dp = frame.findChild<KXNoteCoreFramePrivate*>();
    clearEvents();
    dp->KXCenterStackedWidget->setCurrentIndex(3);
    dp->actNewFolder->trigger();
    QCOMPARE(eventNames().size(), 1);
    QVERIFY(eventNames().at(0).endsWith(QLatin1String(":newFolder")));
    QCOMPARE(dp->KXCenterStackedWidget->currentIndex(), 0);

    // With My Notes current the panel asks for the folder, which reports its own event.
    openFrame();
    clearEvents();
    d->actNewFolder->trigger();
    QCOMPARE(eventNames(), (QStringList{"14:newFolder", "14:treeRightNewFolder"}));
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("POST folders")), 1);
    QCOMPARE(m_service.countRequests(QStringLiteral("POST folders")), 1);
}

void tst_KXNoteCoreFrameActions::dropsMoveThroughMyNotes()
{
    openFrame();
    auto* tree = m_frame->findChild<KXNoteTreeWidget*>();
    clearEvents();
    emit tree->dropFromFile(QStringLiteral("N1"), QStringLiteral("A"));
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("PUT documents/N1/moveTo")), 1);
    emit tree->dropFromTree(QStringLiteral("B"), QStringLiteral("R"));
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("PUT folders/B/moveTo")), 1);
    // The views report their own drop events; the frame adds none.
    QCOMPARE(eventNames(), QStringList{"14:docListDrag"});
}

void tst_KXNoteCoreFrameActions::keyboardCommands()
{
    openFrame();
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    auto* tree = m_frame->findChild<KXNoteTreeView*>();
    select(QStringLiteral("A"));
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());

    // The keys are shown where the commands are offered.
    QCOMPARE(d->treeWidget->menuActions().at(3)->shortcut(), QKeySequence(Qt::Key_F2));
    QVERIFY(d->KXReturnPushButton->toolTip().contains(QKeySequence(Qt::Key_Backspace).toString(QKeySequence::NativeText)));

    QTest::keyClick(tree, Qt::Key_F2);
    auto editing = [tree]() {
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    };
    QTRY_VERIFY(editing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!editing());
    tree->setFocus();

    clearEvents();
    KXQOperationTip::clearLastText();
    // A holds B: the service deletes empty folders only, so Delete explains instead of asking.
    QTest::keyClick(tree, Qt::Key_Delete);
    QCOMPARE(m_questions.size(), 0);
    QCOMPARE(eventNames(), QStringList{"14:treeRightDelete"});
    QVERIFY(KXQOperationTip::lastText().contains(QLatin1String("only an empty folder")));
    QCOMPARE(m_service.countRequests(QStringLiteral("DELETE folders/A")), 0);

    QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier);
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("POST documents")), 1);

    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(d->searchEdit->hasFocus());
    QTest::keyClicks(d->searchEdit, QStringLiteral("abc"));
    QTest::keyClick(d->searchEdit, Qt::Key_Escape);
    QVERIFY(d->searchEdit->text().isEmpty());
    QVERIFY(!d->searchEdit->hasFocus());
    // The list lists everything again and takes the keys once it is back.
    QTRY_VERIFY(d->myNoteView->listView()->hasFocus());

    // Backspace goes back a folder.
    select(QStringLiteral("B"));
    tree->setFocus();
    clearEvents();
    QTest::keyClick(tree, Qt::Key_Backspace);
    QCOMPARE(eventNames().value(0), QStringLiteral("14:buttonReturn"));
    QCOMPARE(d->treeWidget->currentFolderId(), QStringLiteral("A"));
}

QTEST_MAIN(tst_KXNoteCoreFrameActions)
#include "tst_kxnotecoreframeactions.moc"
