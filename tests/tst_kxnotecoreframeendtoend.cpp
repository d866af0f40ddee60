/*
 * Drives the note workspace with synthesized clicks, key presses and drop events while a local
 * service holds the data, then compares the models behind the widgets with what the service
 * answers to separate requests. The settings must be in the application info before the frame is
 * built, so the set-up starts the service first and copies its address and keys. The frame is
 * created in the first test and kept for the second, which makes the order of the two slots
 * matter. Requests finish later than the event that started them, so their effects are polled for;
 * plain checks mark what must already hold at that moment.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "common/kxcustomaction.h"
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "common/kxnotedragformats.h"
#include "tree/kxnotefiletreemodel.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "tree/kxnotetreeview.h"
#include "tree/kxnotetreewidget.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtesthttpclient.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

#include <QAction>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#ifdef KX_TEST_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace {

// Takes its list by value, so the caller's copy keeps its order. Both sides of a comparison pass
// through here, which leaves row order out of the test.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// An entry without the key gives an empty string instead of being skipped, so three entries yield
// three names and a malformed reply shows up in the comparison.
QStringList namesIn(const QJsonArray& array, const char* sKey)
{
    QStringList names;
    for (const QJsonValue& value : array)
        names << value.toObject().value(QLatin1String(sKey)).toString();
    return sorted(names);
}

} // namespace

// The whole workspace against the local note service with its demo data, as a user
// drives it: log in, browse, open a note, create, rename, move by drop, delete and
// restore; afterwards the service's data and what the workspace shows agree.
class tst_KXNoteCoreFrameEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void workspaceRoundTrip();
    // Qt Test runs the slots in declaration order; this one needs the frame and the login that
    // workspaceRoundTrip leaves behind.
    void stoppedShareLeavesWhenOpened();

private:
    QModelIndex treeRow(const QString& sName, const QModelIndex& parent = QModelIndex()) const;
    QModelIndex listRow(KXNoteViewWidget* view, const QString& sName) const;
    void clickTree(const QModelIndex& index);
    QStringList treeChildren(const QModelIndex& parent) const;
    QStringList listNames(KXNoteViewWidget* view) const;
    QString pageText() const;
    void dropOnTree(const char* sFormat, const QString& sId, const QModelIndex& target);
    QString rootListingPath() const;
    // The data of a GET as the service answers it now.
    QJsonObject serviceData(const QString& sPath);

    // Declared before the client and the frame, so it is destroyed after both of them.
    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_rootId;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    // This pointer and the two below are borrowed from m_frame: workspaceRoundTrip sets them, and
    // they dangle once the frame is reset.
    KXNoteCoreFramePrivate* d = nullptr;
    KXNoteTreeView* m_tree = nullptr;
    KXNoteFileTreeModel* m_model = nullptr;
    // Texts of the questions the workspace asked, in order. A test clears the list before it
    // counts.
    QStringList m_questions;
};

void tst_KXNoteCoreFrameEndToEnd::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_rootId = alice.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_rootId.isEmpty());
    m_http.reset(new KXTestHttpClient(m_service.baseUrl(), alice.value(QStringLiteral("token")).toString()));
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_service.baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, m_service.baseUrl() + QStringLiteral("page/"));
    info->setAppInfo(kxAppInfo::AppCode, m_service.appCode());
    info->setAppInfo(kxAppInfo::SignKey, m_service.signKey());
    // Answers each question with KXOk, so a deletion goes ahead unattended, and keeps the text as
    // proof that the question was asked.
    KXQMessageBox::setResponder([this](const QString& text, const QString&) {
        m_questions << text;
        return KXOk;
    });
}

void tst_KXNoteCoreFrameEndToEnd::cleanupTestCase()
{
    // The frame goes first, while the responder can still answer it; then the responder is
    // removed, because its lambda holds this test object.
    m_frame.reset();
    KXQMessageBox::setResponder(nullptr);
}

// Looks at one level only and returns the first match, or an invalid index if there is none. An
// invalid parent stands for the top level, so in a nested call a folder that has not loaded yet
// turns the search to the top rows.
QModelIndex tst_KXNoteCoreFrameEndToEnd::treeRow(const QString& sName, const QModelIndex& parent) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (index.data(Qt::DisplayRole).toString() == sName)
            return index;
    }
    return QModelIndex();
}

QModelIndex tst_KXNoteCoreFrameEndToEnd::listRow(KXNoteViewWidget* view, const QString& sName) const
{
    QAbstractItemModel* model = view->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Rows of the bin are matched by "title", those of the other views by "name".
        const QString sField = view == d->trashView ? QStringLiteral("title") : QStringLiteral("name");
        if (view->proxy()->fieldText(index, sField) == sName)
            return index;
    }
    return QModelIndex();
}

void tst_KXNoteCoreFrameEndToEnd::clickTree(const QModelIndex& index)
{
    // A row outside the visible area has no usable rectangle there, so it is scrolled into view
    // before its centre is clicked. The click goes to the viewport, which is where item views
    // receive mouse events.
    m_tree->scrollTo(index);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, m_tree->visualRect(index).center());
}

QStringList tst_KXNoteCoreFrameEndToEnd::treeChildren(const QModelIndex& parent) const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(parent); ++row)
        names << m_model->index(row, 0, parent).data(Qt::DisplayRole).toString();
    return sorted(names);
}

QStringList tst_KXNoteCoreFrameEndToEnd::listNames(KXNoteViewWidget* view) const
{
    QStringList names;
    QAbstractItemModel* model = view->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << view->proxy()->fieldText(model->index(row, 0), QStringLiteral("name"));
    return sorted(names);
}

// What the note page shows: the editor's title field, or the preview's text.
QString tst_KXNoteCoreFrameEndToEnd::pageText() const
{
#ifdef KX_TEST_WEBENGINE
    if (QWebEngineView* engine = d->webView->findChild<QWebEngineView*>()) {
        // The script's result arrives through the event loop. The callback shares ownership of
        // both values because it may still run after the wait below has given up and this function
        // has returned.
        auto value = std::make_shared<QString>();
        auto done = std::make_shared<bool>(false);
        engine->page()->runJavaScript(QStringLiteral("document.getElementById('title').value"),
                                      [value, done](const QVariant& v) {
                                          *value = v.toString();
                                          *done = true;
                                      });
        // A timeout gives an empty string, which a polling caller takes as "not yet" and tries
        // again.
        return QTest::qWaitFor([done]() { return *done; }, 5000) ? *value : QString();
    }
#endif
    const QTextBrowser* preview = d->webView->findChild<QTextBrowser*>();
    return preview ? preview->toPlainText() : QString();
}

// Enter, move and drop as the drag manager delivers them over the tree.
void tst_KXNoteCoreFrameEndToEnd::dropOnTree(const char* sFormat, const QString& sId, const QModelIndex& target)
{
    // The events are sent synchronously and only point to this object, so it can live on the stack
    // but must outlast all three. The target row has to be in view already, as nothing scrolls to
    // it here.
    QMimeData mime;
    mime.setData(QString::fromLatin1(sFormat), sId.toUtf8());
    const QPoint at = m_tree->visualRect(target).center();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_tree->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_tree->viewport(), &drop);
}

// The reply to this path carries both a "folders" and a "documents" array; callers pick the one
// they need.
QString tst_KXNoteCoreFrameEndToEnd::rootListingPath() const
{
    return QStringLiteral("documents?folder=") + KXTestHttpClient::segment(m_rootId);
}

QJsonObject tst_KXNoteCoreFrameEndToEnd::serviceData(const QString& sPath)
{
    KXTestHttpReply reply = m_http->get(sPath);
    // The workspace renews alice's token as it goes, which retires the test's copy.
    if (reply.status == 401) {
        // The client keeps the new token for later calls. There is one retry per call, and a
        // second refusal is returned as it is.
        m_http->setToken(m_service.token(QStringLiteral("alice")));
        reply = m_http->get(sPath);
    }
    return reply.data();
}

void tst_KXNoteCoreFrameEndToEnd::workspaceRoundTrip()
{
    // Log in: the tree shows the demo folders, the list the root's contents.
    m_frame.reset(new KXNoteCoreFrame);
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    m_tree = m_frame->findChild<KXNoteTreeView*>();
    m_model = qobject_cast<KXNoteFileTreeModel*>(m_tree->model());
    m_frame->resize(1200, 760);
    m_frame->show();
    // Clicks are aimed by row rectangles, so the window has to be laid out and on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);
    // The top rows are addressed by position: 0 here, 1 for Shared To Me, 3 for the bin. This
    // index is reused to the end, which relies on row 0 staying in place.
    const QModelIndex myNotes = m_model->index(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(treeChildren(myNotes), (QStringList{"Personal", "Projects", "Recipes"}), 10000);
    // Three levels down, and the test expands nothing: the tree has to load the deeper folders by
    // itself.
    QTRY_VERIFY(treeRow(QStringLiteral("Drafts"), treeRow(QStringLiteral("Website"),
                                                          treeRow(QStringLiteral("Projects"), myNotes))).isValid());
    KXMyNoteViewWidget* notes = d->myNoteView;
    QTRY_VERIFY(listRow(notes, QStringLiteral("Welcome to kxNote")).isValid());

    // Open a note: the page shows its title.
    const QModelIndex welcome = listRow(notes, QStringLiteral("Welcome to kxNote"));
    QTest::mouseClick(notes->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      notes->listView()->visualRect(welcome).center());
    QTRY_COMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageNote);
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Welcome to kxNote")), 20000);

    // A folder from the New menu, named right away in the tree.
    clickTree(myNotes);
    d->actNewFolder->trigger();
    QLineEdit* editor = nullptr;
    // The lookup is part of the polled condition, so it is repeated until the editor exists and is
    // visible; a null result stops before isVisible().
    QTRY_VERIFY_WITH_TIMEOUT((editor = m_tree->viewport()->findChild<QLineEdit*>()) && editor->isVisible(), 10000);
    editor->selectAll();
    // The ampersand and the spaces have to survive the trip to the service and back unchanged.
    QTest::keyClicks(editor, QStringLiteral("Trip & plans"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(namesIn(serviceData(rootListingPath()).value("folders").toArray(), "name")
                                 .contains(QStringLiteral("Trip & plans")),
                             10000);
    QTRY_VERIFY(treeRow(QStringLiteral("Trip & plans"), myNotes).isValid());

    // A note in the root, moved by a drop onto the new folder in the tree.
    clickTree(myNotes);
    QTRY_VERIFY(listRow(notes, QStringLiteral("Welcome to kxNote")).isValid());
    auto rootNoteIds = [this]() {
        QStringList ids;
        for (const QJsonValue& value : serviceData(rootListingPath()).value("documents").toArray())
            ids << value.toObject().value("id").toString();
        return ids;
    };
    // The new note's id is found as a difference: if the root held A and B and now holds A, B and
    // C, the new note is C. The snapshot must therefore be taken before the action is triggered.
    const QStringList before = rootNoteIds();
    d->actNewNote->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rootNoteIds().size(), before.size() + 1, 10000);
    QString sNewNote;
    for (const QString& sId : rootNoteIds()) {
        if (!before.contains(sId))
            sNewNote = sId;
    }
    // The new note opens in the list and on the page.
    QTRY_COMPARE(notes->proxy()->fieldText(notes->listView()->currentIndex(), QStringLiteral("id")), sNewNote);
    const QModelIndex trip = treeRow(QStringLiteral("Trip & plans"), myNotes);
    // The id outlives the rename, the deletion and the restore, so the listing path built from it
    // serves to the end of the test, while the name does not.
    const QString sTripId = m_model->nodeId(m_model->nodeOf(trip));
    dropOnTree(KXNoteDragFormats::FileMove, sNewNote, trip);
    const QString sTripListing = QStringLiteral("documents?folder=") + KXTestHttpClient::segment(sTripId);
    QTRY_COMPARE_WITH_TIMEOUT(serviceData(sTripListing).value("documents").toArray().size(), 1, 10000);

    // Rename the folder in the tree, then delete it (it asks first) and restore it.
    m_tree->setFocus();
    clickTree(trip);
    QTest::keyClick(m_tree, Qt::Key_F2);
    // Looked up afresh, since item views delete an editor once it is closed.
    QTRY_VERIFY((editor = m_tree->viewport()->findChild<QLineEdit*>()) && editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Trips"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(treeRow(QStringLiteral("Trips"), myNotes).isValid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(namesIn(serviceData(rootListingPath()).value("folders").toArray(), "name")
                                 .contains(QStringLiteral("Trips")),
                             10000);

    // Delete the note in the list and then the emptied folder in the tree (each asks
    // first), then restore both from the bin: the folder first, the note into it.
    clickTree(treeRow(QStringLiteral("Trips"), myNotes));
    QModelIndex moved;
    // The folder holds just the dropped note, so row 0 must be that note; the id check below
    // confirms it.
    QTRY_VERIFY_WITH_TIMEOUT((moved = notes->listView()->model()->index(0, 0)).isValid(), 10000);
    QCOMPARE(notes->proxy()->fieldText(moved, QStringLiteral("id")), sNewNote);
    // Kept now because the bin is searched by this title after the row has gone.
    const QString sNoteTitle = notes->proxy()->fieldText(moved, QStringLiteral("name"));
    notes->listView()->setCurrentIndex(moved);
    notes->listView()->setFocus();
    // Counting starts here and runs on: one question after the note's deletion, two after the
    // folder's.
    m_questions.clear();
    QTest::keyClick(notes->listView(), Qt::Key_Delete);
    QCOMPARE(m_questions.size(), 1);
    // Waiting here makes sure the folder is empty at the service before it is deleted itself.
    QTRY_COMPARE_WITH_TIMEOUT(serviceData(sTripListing).value("documents").toArray().size(), 0, 10000);

    m_tree->setFocus();
    QTest::keyClick(m_tree, Qt::Key_Delete);
    QCOMPARE(m_questions.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!treeRow(QStringLiteral("Trips"), myNotes).isValid(), 10000);
    // Checked without waiting: once the row has left the tree, the service must already have
    // dropped the folder.
    QVERIFY(!namesIn(serviceData(rootListingPath()).value("folders").toArray(), "name")
                 .contains(QStringLiteral("Trips")));

    clickTree(m_model->index(3, 0));   // Recycle Bin
    QCOMPARE(d->KXCenterStackedWidget->currentWidget(), d->trashView);
    QCOMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageRecycleBin);
    for (const QString& sTitle : {QStringLiteral("Trips"), sNoteTitle}) {
        QModelIndex binned;
        // Searched again in each pass, because a restore removes a row and older indexes may no
        // longer fit.
        QTRY_VERIFY_WITH_TIMEOUT((binned = listRow(d->trashView, sTitle)).isValid(), 10000);
        d->trashView->listView()->setCurrentIndex(binned);
        d->trashView->restoreAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!listRow(d->trashView, sTitle).isValid(), 10000);
    }
    // Back without a restart: in the tree, with the note inside, on the service.
    QTRY_VERIFY_WITH_TIMEOUT(treeRow(QStringLiteral("Trips"), myNotes).isValid(), 10000);
    QCOMPARE(serviceData(sTripListing).value("documents").toArray().size(), 1);

    // The service and the workspace agree: the root's folders, and its listing.
    clickTree(myNotes);
    // Folders and notes are taken from one reply, so both halves of the comparison describe the
    // same moment.
    const QJsonObject root = serviceData(rootListingPath());
    const QStringList serviceFolders = namesIn(root.value("folders").toArray(), "name");
    QCOMPARE(treeChildren(myNotes), serviceFolders);
    // The list mixes folders and notes, and two sorted lists joined are not sorted: B followed by
    // A needs the second sort.
    const QStringList serviceRows = sorted(serviceFolders + namesIn(root.value("documents").toArray(), "title"));
    QTRY_COMPARE_WITH_TIMEOUT(listNames(notes), serviceRows, 10000);
    const QModelIndex trips = treeRow(QStringLiteral("Trips"), myNotes);
    clickTree(trips);
    // The root shows at least its folders, more than one row, so a single row means that the
    // listing of Trips has replaced it.
    QTRY_COMPARE_WITH_TIMEOUT(listNames(notes).size(), 1, 10000);
    QCOMPARE(listNames(notes), namesIn(serviceData(sTripListing).value("documents").toArray(), "title"));
}

// Bob stops sharing a note while it is in alice's Shared To Me: when she opens it, its
// page fails at the service, the row leaves the list and she is told why.
void tst_KXNoteCoreFrameEndToEnd::stoppedShareLeavesWhenOpened()
{
    QVERIFY(m_frame);
    // Bob works through his own client and token, so his changes reach the service without passing
    // through the workspace.
    KXTestHttpClient bob(m_service.baseUrl(), m_service.token(QStringLiteral("bob")));
    const QString sBobRoot = m_service.login(QStringLiteral("bob")).value("app_folder_id").toString();
    const QString sPage = bob.post("documents", KXTestHttpClient::form({{"folder_id", sBobRoot}, {"title", "Short-lived share"}}))
                              .data().value("page_id").toString();
    QVERIFY(!sPage.isEmpty());
    QCOMPARE(bob.post("pages/" + sPage + "/share", QByteArray("user=alice")).errCode(), 0);

    clickTree(m_model->index(1, 0));   // Shared To Me
    KXShareToMeViewWidget* shared = d->shareToMeView;
    QCOMPARE(d->KXCenterStackedWidget->currentWidget(), shared);
    // The row must be in the list before the share is withdrawn; otherwise the list could load
    // without it and there would be no outdated row to click.
    QTRY_VERIFY_WITH_TIMEOUT(shared->proxy()->findRow("page_id", sPage).isValid(), 10000);
    QCOMPARE(bob.del("pages/" + sPage + "/shares/alice").errCode(), 0);

    // Cleared so that the text awaited below can only come from this click.
    KXQOperationTip::clearLastText();
    const QModelIndex row = shared->proxy()->findRow("page_id", sPage);
    QTest::mouseClick(shared->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      shared->listView()->visualRect(row).center());
    QTRY_COMPARE_WITH_TIMEOUT(KXQOperationTip::lastText(),
                              QStringLiteral("This note is no longer shared with you, so it has left Shared To Me."), 20000);
    // No wait here: the row has to be gone by the time the message is shown.
    QVERIFY(!shared->proxy()->findRow("page_id", sPage).isValid());
}

QTEST_MAIN(tst_KXNoteCoreFrameEndToEnd)
#include "tst_kxnotecoreframeendtoend.moc"
