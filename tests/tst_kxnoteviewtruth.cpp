// The workspace shows what the local note service holds, driven as a user drives it:
// a refused rename does not stay on screen, a new note lands where the tree points, the
// unread badge stays on its row, the note pane follows deletes, restores and folders
// without notes, and the questions say what will happen.
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "common/kxcustomaction.h"
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiletreemodel.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "tree/kxnotetreeview.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtestframe.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtesttree.h"
#include "tests/support/kxtestviews.h"
#include "views/kxtrashviewwidget.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The name editor open in a view (an earlier one may still be on its way out).
QLineEdit* visibleEditor(QWidget* viewport)
{
    for (QLineEdit* editor : viewport->findChildren<QLineEdit*>()) {
        if (editor->isVisible())
            return editor;
    }
    // The rename case assigns this result inside QTRY_VERIFY, so null there means "ask again"
    // until the view has opened its editor.
    return nullptr;
}

} // namespace

// All cases share one service and one workspace signed in as alice, and they run in the order of
// the slots below. What a case creates, deletes or restores is still there for the next one, so a
// new case needs its own fixture or has to count relative to what it finds.
class tst_KXNoteViewTruth : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void refusedRenameShowsTheKeptName_data();
    void refusedRenameShowsTheKeptName();
    void newItemLandsWhereTheTreePoints_data();
    void newItemLandsWhereTheTreePoints();
    void badgeStaysOnSharedToMe();
    void noteDeletedClearsThePane();
    void restoreInTheBinKeepsTheBinPane();
    void folderWithoutNotesClearsThePane();
    void clearingTheBinSaysWhatHappens();
    void nonEmptyFolderIsNotOffered();

private:
    QModelIndex treeRow(const QString& sName, const QModelIndex& parent = QModelIndex()) const;
    // Looks the index up on each call, because a plain QModelIndex must not be kept across changes
    // of the model. The cases rely on fixed top-level rows: 0 here, 1 for Shared To Me and 3 for
    // the Recycle Bin.
    QModelIndex myNotes() const { return m_model->index(0, 0); }
    QStringList treeChildren(const QModelIndex& parent) const;
    QModelIndex listRow(const QString& sName) const;
    void clickTree(const QModelIndex& index);
    void clickList(const QModelIndex& index);
    void openRootNote(const QString& sTitle);
    // Asks the service directly, past the workspace, so that expected values do not come from the
    // views under test.
    QJsonObject serviceData(const QString& sPath);
    QStringList serviceFolders(const QString& sFolderId);
    QString makeNote(const QString& sFolderId, const QString& sTitle);
    QString makeFolder(const QString& sParentId, const QString& sName);

    // Declared first and therefore destroyed last, after the workspace and the client that talk to
    // it.
    KXLocalNoteService m_service;
    KXTestFrame m_workspace;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
    // Taken out of m_workspace, so this class decides when the frame dies. The raw pointers below
    // come from the same opened workspace and are not used after cleanupTestCase has reset it.
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
    KXNoteTreeView* m_tree = nullptr;
    KXNoteFileTreeModel* m_model = nullptr;
    KXMyNoteViewWidget* m_notes = nullptr;
    // The texts of the questions asked since init(), in order; the responder fills it.
    QStringList m_questions;
};

void tst_KXNoteViewTruth::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    // Fixtures of these cases, made before the workspace loads its tree.
    makeNote(m_root, QStringLiteral("Delete me"));
    makeNote(m_root, QStringLiteral("Restore me"));
    // makeFolder returns the new id, so the inner call makes "Only folders" first and the outer
    // one puts "Inner" into it. No note goes into either, which folderWithoutNotesClearsThePane
    // depends on.
    makeFolder(makeFolder(m_root, QStringLiteral("Only folders")), QStringLiteral("Inner"));
    makeNote(makeFolder(m_root, QStringLiteral("Holds a note")), QStringLiteral("Kept inside"));

    m_service.setModuleSettings();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    // Answers each question with OK in place of a user and keeps its text. A case that expects no
    // question must therefore check m_questions, since an unwanted one would be confirmed without
    // stopping the run.
    KXQMessageBox::setResponder([this](const QString& sText, const QString&) {
        m_questions << sText;
        return KXOk;
    });
    QVERIFY(m_workspace.open(QStringLiteral("alice")));
    m_frame = std::move(m_workspace.frame);
    d = m_workspace.d;
    m_tree = m_workspace.tree;
    m_model = m_workspace.model;
    m_notes = m_workspace.notes;
    // Waits for fixtures on both levels, so that no case starts on a half-loaded tree.
    QTRY_VERIFY_WITH_TIMEOUT(treeRow(QStringLiteral("Holds a note"), myNotes()).isValid()
                                 && treeRow(QStringLiteral("Inner"), treeRow(QStringLiteral("Only folders"), myNotes())).isValid(),
                             10000);
}

void tst_KXNoteViewTruth::cleanupTestCase()
{
    // The frame goes while the responder is still set and the service still lives. The responder
    // captures this object, so it is taken out before the object ends.
    m_frame.reset();
    KXQMessageBox::setResponder(nullptr);
}

// Runs before each case and each data row, so a question or tip found later belongs to the running
// case.
void tst_KXNoteViewTruth::init()
{
    m_questions.clear();
    KXQOperationTip::clearLastText();
}

QModelIndex tst_KXNoteViewTruth::treeRow(const QString& sName, const QModelIndex& parent) const
{
    return KXTestTree::row(*m_model, sName, parent);
}

// Names of the direct children, sorted so that they compare with serviceFolders() whatever order
// the tree shows. Duplicates are kept: a name shown twice makes the comparison fail.
QStringList tst_KXNoteViewTruth::treeChildren(const QModelIndex& parent) const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(parent); ++row)
        names << m_model->index(row, 0, parent).data(Qt::DisplayRole).toString();
    names.sort();
    return names;
}

// Finds the first row whose "name" field matches, read through the proxy. An invalid index means
// the name is not listed; cases poll on it both for a row to appear and for one to go.
QModelIndex tst_KXNoteViewTruth::listRow(const QString& sName) const
{
    QAbstractItemModel* model = m_notes->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (m_notes->proxy()->fieldText(model->index(row, 0), QStringLiteral("name")) == sName)
            return model->index(row, 0);
    }
    return QModelIndex();
}

void tst_KXNoteViewTruth::clickTree(const QModelIndex& index)
{
    KXTestTree::click(*m_tree, index);
}

// Sends a real mouse click to the middle of the row, in viewport coordinates. The row has to be
// listed already, so openRootNote() waits for it first.
void tst_KXNoteViewTruth::clickList(const QModelIndex& index)
{
    QTest::mouseClick(m_notes->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_notes->listView()->visualRect(index).center());
}

// Lists the root folder, clicks the note and waits for the note page. Callers thus start with a
// filled pane, and a later switch to the empty page is a real change.
void tst_KXNoteViewTruth::openRootNote(const QString& sTitle)
{
    clickTree(myNotes());
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(listRow(sTitle).isValid(), 10000);
    clickList(listRow(sTitle));
    QTRY_COMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageNote);
}

QJsonObject tst_KXNoteViewTruth::serviceData(const QString& sPath)
{
    KXTestHttpReply reply = m_http->get(sPath);
    // A refused token is replaced by the one the service gives for alice, and the request is
    // repeated once. Without this a long run could compare against the empty answer of a 401.
    if (reply.status == 401) {
        m_http->setToken(m_service.token(QStringLiteral("alice")));
        reply = m_http->get(sPath);
    }
    return reply.data();
}

// Sorted like treeChildren(), with duplicates kept, so the two lists can be compared directly.
QStringList tst_KXNoteViewTruth::serviceFolders(const QString& sFolderId)
{
    QStringList names;
    for (const QJsonValue& v : serviceData("documents?folder=" + KXTestHttpClient::segment(sFolderId)).value("folders").toArray())
        names << v.toObject().value("name").toString();
    names.sort();
    return names;
}

// Returns the id the service gave the note, or an empty string if the answer holds none.
QString tst_KXNoteViewTruth::makeNote(const QString& sFolderId, const QString& sTitle)
{
    return m_http->post("documents", KXTestHttpClient::form({{"folder_id", sFolderId}, {"title", sTitle}}))
        .data().value("id").toString();
}

QString tst_KXNoteViewTruth::makeFolder(const QString& sParentId, const QString& sName)
{
    return m_http->post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParentId}}))
        .data().value("id").toString();
}

void tst_KXNoteViewTruth::refusedRenameShowsTheKeptName_data()
{
    QTest::addColumn<bool>("inTree");
    QTest::newRow("rename in the list") << false;
    QTest::newRow("F2 in the tree") << true;
}

// Renames "Personal" to "Recipes", a name its sibling already has, so the service refuses with
// 40009. Service, tree and list must then agree on the old names. Nothing changes on the service,
// so the second data row starts from the same folders as the first.
void tst_KXNoteViewTruth::refusedRenameShowsTheKeptName()
{
    QFETCH(bool, inTree);
    clickTree(myNotes());
    m_notes->openFolder(m_root);
    // A model reset closes an open editor, so the list has to be at rest before the rename starts.
    QVERIFY(KXTestViews::settle(*m_notes, 10000));
    QVERIFY(listRow(QStringLiteral("Personal")).isValid());
    QLineEdit* editor = nullptr;
    if (inTree) {
        clickTree(treeRow(QStringLiteral("Personal"), myNotes()));
        m_tree->setFocus();
        QTest::keyClick(m_tree, Qt::Key_F2);
        // The assignment is repeated on each poll, and editor ends up holding the one that was
        // found.
        QTRY_VERIFY((editor = visibleEditor(m_tree->viewport())));
    } else {
        m_notes->listView()->setCurrentIndex(listRow(QStringLiteral("Personal")));
        m_notes->onActionRename();
        QTRY_VERIFY((editor = visibleEditor(m_notes->listView()->viewport())));
    }
    // Typing replaces the selected text. Without the selection the new name could become
    // "PersonalRecipes", which clashes with nothing and would not be refused.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Recipes"));
    QTest::keyClick(editor, Qt::Key_Return);
    // init() cleared the last tip, so this text can only come from the refused rename. It also
    // marks the moment when the answer has arrived and the views can be compared.
    QTRY_COMPARE_WITH_TIMEOUT(KXQOperationTip::lastText(), KXNoteViewWidget::resultMessage(40009), 10000);
    // Both show what the service keeps: one "Recipes", and "Personal" still there.
    const QStringList kept = serviceFolders(m_root);
    QCOMPARE(kept.count(QStringLiteral("Recipes")), 1);
    QTRY_COMPARE(treeChildren(myNotes()), kept);
    clickTree(myNotes());
    // The tree variant has clicked "Personal" and so left the root listing; the root is opened
    // again for both variants.
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(listRow(QStringLiteral("Personal")).isValid(), 10000);
    // Each match adds true as 1, so a refused name left on screen would give 2.
    int nRecipes = 0;
    for (int row = 0; row < m_notes->listView()->model()->rowCount(); ++row)
        nRecipes += m_notes->proxy()->fieldText(m_notes->listView()->model()->index(row, 0), QStringLiteral("name")) == QLatin1String("Recipes");
    QCOMPARE(nRecipes, 1);
}

void tst_KXNoteViewTruth::newItemLandsWhereTheTreePoints_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("New Note") << false;
    QTest::newRow("New Folder") << true;
}

// Selects Recipes, moves on to Shared To Me and only then triggers the action. The item must land
// in Recipes, the folder shown last, and the workspace must come back to it without another click.
void tst_KXNoteViewTruth::newItemLandsWhereTheTreePoints()
{
    QFETCH(bool, folder);
    clickTree(treeRow(QStringLiteral("Recipes"), myNotes()));
    QTRY_VERIFY_WITH_TIMEOUT(listRow(QStringLiteral("Pancakes")).isValid(), 10000);
    // Read after "Pancakes" is listed, so it is the id of Recipes and not of the folder shown
    // before.
    const QString sRecipes = m_notes->currentFolderId();
    clickTree(m_model->index(1, 0));   // Shared To Me
    QTRY_COMPARE(d->KXCenterStackedWidget->currentWidget(), static_cast<QWidget*>(d->shareToMeView));
    const QString sListing = "documents?folder=" + KXTestHttpClient::segment(sRecipes);
    const char* sKind = folder ? "folders" : "documents";
    // Counted on the service beforehand, so the check asks for one more item and does not depend
    // on what earlier cases left in the folder.
    const int nBefore = serviceData(sListing).value(QLatin1String(sKind)).toArray().size();
    (folder ? d->actNewFolder : d->actNewNote)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(serviceData(sListing).value(QLatin1String(sKind)).toArray().size(), nBefore + 1, 10000);
    // The tree points where the new item landed: its folder (a new folder: the folder
    // itself, below it), and My Notes shows it.
    const QModelIndex recipes = treeRow(QStringLiteral("Recipes"), myNotes());
    QCOMPARE(d->KXCenterStackedWidget->currentWidget(), static_cast<QWidget*>(m_notes));
    if (folder) {
        // A new folder becomes the current tree item itself, so it is its parent that must be
        // Recipes. For a new note, Recipes stays current, as checked further down.
        QTRY_COMPARE(m_tree->currentIndex().parent(), recipes);
        QCOMPARE(m_tree->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("New Folder"));
        return;
    }
    QCOMPARE(m_tree->currentIndex(), recipes);
    QCOMPARE(m_notes->currentFolderId(), sRecipes);
    // The list shows notes and subfolders together, so its rows must match the sum of both arrays.
    QTRY_COMPARE(m_notes->listView()->model()->rowCount(),
                 serviceData(sListing).value("documents").toArray().size() + serviceData(sListing).value("folders").toArray().size());
}

void tst_KXNoteViewTruth::badgeStaysOnSharedToMe()
{
    auto* badge = m_frame->findChild<QPushButton*>(QStringLiteral("KXUnreadButton"));
    QVERIFY(badge);
    // An unread share of bob's for alice, whatever earlier cases read; the count is asked at once.
    const QJsonObject bob = m_service.login(QStringLiteral("bob"));
    // Bob needs a client of his own, because m_http sends alice's token.
    KXTestHttpClient bobHttp(m_service.baseUrl(), bob.value("token").toString());
    const QString sPage = bobHttp.post("documents", KXTestHttpClient::form({{"folder_id", bob.value("app_folder_id").toString()},
                                                                             {"title", "For alice"}}))
                              .data().value("page_id").toString();
    // Checked here so that a refused share fails at once, and not as a badge that never appears.
    QCOMPARE(bobHttp.post("pages/" + sPage + "/share", KXTestHttpClient::form({{"user", "alice"}, {"permission", "read"}})).errCode(), 0);
    d->shareToMeView->startUnreadTimer();
    QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), 15000);
    // The row rectangle is in viewport coordinates and the badge geometry in those of its parent,
    // so the row is mapped to that parent first. Everything is read again on each call, which lets
    // the polls below follow a moving row.
    const auto onSharedRow = [&] {
        const QRect row = m_tree->visualRect(m_model->index(1, 0));
        const QPoint top = m_tree->viewport()->mapTo(badge->parentWidget(), row.topLeft());
        const QRect rowInPanel(top, row.size());
        return rowInPanel.contains(badge->geometry().center());
    };
    QVERIFY(onSharedRow());
    // A new folder below My Notes pushes Shared To Me down.
    clickTree(myNotes());
    d->actNewFolder->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(treeRow(QStringLiteral("New Folder"), myNotes()).isValid(), 10000);
    QTRY_VERIFY(onSharedRow());
    // Collapsing and expanding move the row without any change in the model, so the badge has to
    // follow the layout of the tree as well as inserted rows.
    m_tree->collapse(myNotes());
    QTRY_VERIFY(onSharedRow());
    m_tree->expand(myNotes());
    QTRY_VERIFY(onSharedRow());
}

void tst_KXNoteViewTruth::noteDeletedClearsThePane()
{
    openRootNote(QStringLiteral("Delete me"));
    m_notes->listView()->setCurrentIndex(listRow(QStringLiteral("Delete me")));
    m_notes->onActionRemove();
    // First the row has to leave the list, then the pane has to empty; the removal acts on the row
    // made current above.
    QTRY_VERIFY_WITH_TIMEOUT(!listRow(QStringLiteral("Delete me")).isValid(), 10000);
    QTRY_COMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageEmpty);
}

// Restoring from the bin makes My Notes list its folder again in the background. That reload must
// not bring My Notes to the front or take the note pane away from the bin.
void tst_KXNoteViewTruth::restoreInTheBinKeepsTheBinPane()
{
    openRootNote(QStringLiteral("Restore me"));
    m_notes->listView()->setCurrentIndex(listRow(QStringLiteral("Restore me")));
    m_notes->onActionRemove();
    QTRY_VERIFY_WITH_TIMEOUT(!listRow(QStringLiteral("Restore me")).isValid(), 10000);
    clickTree(m_model->index(3, 0));   // Recycle Bin
    KXTrashViewWidget* bin = d->trashView;
    QModelIndex entry;
    // The lambda runs on each poll and stores the row it finds in entry. Bin rows are matched by
    // "title", where listRow() uses "name".
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        QAbstractItemModel* model = bin->listView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (bin->proxy()->fieldText(model->index(row, 0), QStringLiteral("title")) == QLatin1String("Restore me")) {
                entry = model->index(row, 0);
                return true;
            }
        }
        return false;
    }(), 10000);
    // Confirmed before the restore, so the same check at the end shows that the page was kept.
    QCOMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageRecycleBin);
    bin->listView()->setCurrentIndex(entry);
    bin->restoreAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(listRow(QStringLiteral("Restore me")).isValid(), 10000);   // My Notes listed again
    QCOMPARE(d->KXCenterStackedWidget->currentWidget(), static_cast<QWidget*>(bin));
    QCOMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageRecycleBin);
}

void tst_KXNoteViewTruth::folderWithoutNotesClearsThePane()
{
    openRootNote(QStringLiteral("Welcome to kxNote"));
    clickTree(treeRow(QStringLiteral("Only folders"), myNotes()));
    // "Inner" in the list proves that the new folder is shown, so the pane is judged for that
    // folder and not for the previous one.
    QTRY_VERIFY_WITH_TIMEOUT(listRow(QStringLiteral("Inner")).isValid(), 10000);
    QTRY_COMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageEmpty);
}

void tst_KXNoteViewTruth::clearingTheBinSaysWhatHappens()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/kxnotecore_en.qm")));
    // The checks below look for English words. The translator is needed only while the question is
    // built, which happens inside trigger(), so it is removed straight after, before any check can
    // leave the function.
    QCoreApplication::installTranslator(&english);
    clickTree(m_model->index(3, 0));
    // There must be something to clear; the note removed in noteDeletedClearsThePane is still in
    // the bin.
    QTRY_VERIFY_WITH_TIMEOUT(d->trashView->listView()->model()->rowCount() > 0, 10000);
    d->trashView->clearAction()->trigger();
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.first().contains(QLatin1String("deleted for good")) && m_questions.first().contains(QLatin1String("cannot be restored")),
             qPrintable(m_questions.first()));
    QTRY_COMPARE_WITH_TIMEOUT(serviceData(QStringLiteral("trashes?start=0&length=20")).value("total").toInt(), 0, 10000);
}

void tst_KXNoteViewTruth::nonEmptyFolderIsNotOffered()
{
    const QModelIndex holder = treeRow(QStringLiteral("Holds a note"), myNotes());
    clickTree(holder);
    QTRY_VERIFY_WITH_TIMEOUT(listRow(QStringLiteral("Kept inside")).isValid(), 10000);
    m_tree->setFocus();
    QTest::keyClick(m_tree, Qt::Key_Delete);
    // Waiting for the tip gives the next line its meaning: the key has been handled, and still no
    // question was asked. The service and the tree must both keep the folder.
    QTRY_VERIFY(!KXQOperationTip::lastText().isEmpty());
    QVERIFY(m_questions.isEmpty());
    QVERIFY(KXQOperationTip::lastText().contains(QLatin1String("only an empty folder")));
    QVERIFY(serviceFolders(m_root).contains(QStringLiteral("Holds a note")));
    QVERIFY(treeRow(QStringLiteral("Holds a note"), myNotes()).isValid());
}

QTEST_MAIN(tst_KXNoteViewTruth)
#include "tst_kxnoteviewtruth.moc"
