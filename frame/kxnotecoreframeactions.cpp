// The frame's actions: the slots of KXNoteCoreFramePrivate that turn the toolbar, the
// menus, the search box and the panel's signals into calls on the views and the panel.
#include "kxnotecoreframe_p.h"

#include "ikxsingleton.h"
#include "kxmeridian.h"
#include "kxnoteeventcatalogue.h"
#include "kxnotesearchedit.h"

#include <QMenu>
#include <QPushButton>

namespace {

// Every report is made before the action it reports.
void sendEvent(const char* sName, bool bFlag = false)
{
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(sName), QString(), bFlag);
}

void enterArea(int nPage, const char* sName)
{
    IKXSingleton<KxMeridian>::getInstance()->setCurrentPage(nPage);
    sendEvent(sName, true);
}

} // namespace

// ---- Menus ----

void KXNoteCoreFramePrivate::onShowNewMenu()
{
    const QPoint point = newWidget->pos() + QPoint(30, 40);
    newMenu->exec(newWidget->mapToGlobal(point));
}

void KXNoteCoreFramePrivate::onShowSortMenu()
{
    const QPoint point = KXCenterToolwidget->pos() + QPoint(-80, 23);
    sortMenu->exec(KXOrderPushButton->mapToGlobal(point));
}

void KXNoteCoreFramePrivate::onLeftToolClicked(QAbstractButton* btn)
{
    Q_UNUSED(btn);
    folderHistory.clear();
    searchEdit->clear();
}

void KXNoteCoreFramePrivate::onSortChanged(QAction* action)
{
    int nSortType = 0;
    if (action == actSortByTime) {
        sendEvent(KXNoteEvent::actionTimeSort);
        nSortType = 1;
    } else if (action == actSortByName) {
        sendEvent(KXNoteEvent::actionNameSort);
        nSortType = 2;
    }
    // TODO(views): setSortType(nSortType) on myNoteView, shareToMeView, myShareView, trashView.
    Q_UNUSED(nSortType);
}

// ---- Back stack and navigation ----

void KXNoteCoreFramePrivate::leaveFolderHistory()
{
    folderHistory.clear();
    KXReturnPushButton->setEnabled(false);
    searchEdit->clear();
}

void KXNoteCoreFramePrivate::showMyNoteView()
{
    KXCenterStackedWidget->setCurrentWidget(myNoteView);
}

void KXNoteCoreFramePrivate::onReturnClicked()
{
    sendEvent(KXNoteEvent::buttonReturn);
    if (folderHistory.isEmpty())
        return;
    const QString sID = folderHistory.takeLast();
    if (folderHistory.isEmpty())
        KXReturnPushButton->setEnabled(false);
    // TODO(panel): treeWidget->selectNodeById(sID); the panel's answer walks one level up.
    Q_UNUSED(sID);
}

void KXNoteCoreFramePrivate::onTreeNodeClicked(const QString& sID)
{
    // Area roots of the navigation tree; every other id is a My Notes folder.
    struct AreaRoot
    {
        const char* id;
        int page;
        const char* event;
        QWidget* KXNoteCoreFramePrivate::*view;
        bool recycleBinPage;
    };
    static const AreaRoot areaRoots[] = {
        {"sharedRoot", KXNoteEvent::PageNoteShareMe, KXNoteEvent::ShareMeEnter,
         &KXNoteCoreFramePrivate::shareToMeView, false},
        {"trashRoot", KXNoteEvent::PageNoteTrash, KXNoteEvent::tarshEnter,
         &KXNoteCoreFramePrivate::trashView, true},
        {"myShareRoot", KXNoteEvent::PageNoteMyShare, KXNoteEvent::myShareEnter,
         &KXNoteCoreFramePrivate::myShareView, false},
    };
    for (const AreaRoot& root : areaRoots) {
        if (sID != QLatin1String(root.id))
            continue;
        enterArea(root.page, root.event);
        leaveFolderHistory();
        // TODO(views): (this->*root.view)->loadArea(nullptr, QString()).
        KXCenterStackedWidget->setCurrentWidget(this->*root.view);
        if (root.recycleBinPage)
            KXNoteStackedWidget->setCurrentWidget(pageRecycleBin);
        return;
    }
    enterArea(KXNoteEvent::PageNoteMain, KXNoteEvent::mainEnter);
    showMyNoteView();
    // TODO(panel, views): the My Notes root (treeWidget->getMyNotesRootId()) clears the
    // history; another folder pushes myNoteView->parentIdOf(sID) when it is not empty
    // and enables Return; then myNoteView->openFolder(sID).
}

void KXNoteCoreFramePrivate::onFolderClicked(const QString& sFID)
{
    // TODO(panel): treeWidget->selectNodeById(sFID).
    Q_UNUSED(sFID);
}

// ---- Right-hand page ----

void KXNoteCoreFramePrivate::onNodeClicked(const QString& sUrl, const QString& sToken, bool bShare)
{
    if (!sUrl.isEmpty()) {
        // TODO(web): webView->onShowPage(sUrl, appInfo(EditorBase), sToken, bShare).
        Q_UNUSED(bShare);
        KXNoteStackedWidget->setCurrentWidget(pageNote);
    } else if (sToken == QLatin1String("FOLDER")) {
        KXNoteStackedWidget->setCurrentWidget(pageFolder);
    } else {
        KXNoteStackedWidget->setCurrentWidget(pageEmpty);
    }
}

void KXNoteCoreFramePrivate::onTitleChanged(const QString& sID, const QString& sTitle)
{
    // TODO(views): updateTitle(sID, sTitle) when myNoteView or shareToMeView is current.
    Q_UNUSED(sID);
    Q_UNUSED(sTitle);
}

void KXNoteCoreFramePrivate::onTokenInvalid()
{
    // TODO(views, web): webView->resetPage(myNoteView->updateUserToken()).
}

void KXNoteCoreFramePrivate::onCheckTimeOut()
{
    if (!webView)
        return;
    // TODO(web, views): when webView->resetFlag(): resetPage(updateUserToken()) and the
    // log line "KXNoteCoreFramePrivate::CheckTimeOut ResetPage NEW-TOKEN" (no token).
}

// ---- New actions and the panel's menu ----

void KXNoteCoreFramePrivate::onActionNewNote()
{
    sendEvent(KXNoteEvent::newDoc);
    showMyNoteView();
    // TODO(views): myNoteView->createNote(QString()).
}

void KXNoteCoreFramePrivate::onActionCreateFolder()
{
    sendEvent(KXNoteEvent::newFolder);
    showMyNoteView();
    // TODO(panel): treeWidget->createFolderAtCurrent().
}

void KXNoteCoreFramePrivate::onActionCreateTemp()
{
    showMyNoteView();
    // TODO(views): myNoteView->newFromTemplate().
}

void KXNoteCoreFramePrivate::onTreeSetName(const QString& sID, const QString& sValue)
{
    sendEvent(KXNoteEvent::treeRightRename);
    // TODO(views): myNoteView->renameFolder(sID, sValue).
    Q_UNUSED(sID);
    Q_UNUSED(sValue);
}

void KXNoteCoreFramePrivate::onCreateNewDoc(const QString& sPID)
{
    sendEvent(KXNoteEvent::treeRightNewDoc);
    showMyNoteView();
    // TODO(views): myNoteView->createNote(sPID).
    Q_UNUSED(sPID);
}

void KXNoteCoreFramePrivate::onCreateNewFolder(const QString& sPID)
{
    sendEvent(KXNoteEvent::treeRightNewFolder);
    showMyNoteView();
    // TODO(views): myNoteView->createFolder(sPID).
    Q_UNUSED(sPID);
}

void KXNoteCoreFramePrivate::onRemoveFolder(const QString& sFID)
{
    sendEvent(KXNoteEvent::treeRightDelete);
    showMyNoteView();
    // TODO(views): myNoteView->deleteFolder(sFID, true).
    Q_UNUSED(sFID);
}

void KXNoteCoreFramePrivate::onMoveFolder(const QString& sFID, const QString& sOldPID)
{
    sendEvent(KXNoteEvent::treeRightMove);
    showMyNoteView();
    // TODO(views): myNoteView->moveFolderTo(sFID, sOldPID).
    Q_UNUSED(sFID);
    Q_UNUSED(sOldPID);
}

// ---- Drops on the tree ----

void KXNoteCoreFramePrivate::onDropFromTree(const QString& sId, const QString& sDid)
{
    // TODO(views): myNoteView->dropFolderOnFolder(sId, sDid).
    Q_UNUSED(sId);
    Q_UNUSED(sDid);
}

void KXNoteCoreFramePrivate::onDropFromFile(const QString& sId, const QString& sDid)
{
    // TODO(views): myNoteView->dropFileOnFolder(sId, sDid).
    Q_UNUSED(sId);
    Q_UNUSED(sDid);
}

void KXNoteCoreFramePrivate::onDropFromShare(const QString& sId, const QString& sDid)
{
    // TODO(views): shareToMeView->saveSharedToFolder(sId, sDid).
    Q_UNUSED(sId);
    Q_UNUSED(sDid);
}

// ---- Search ----

void KXNoteCoreFramePrivate::onSearchClicked()
{
    sendEvent(KXNoteEvent::buttonSearch);
    onSearchFile();
}

void KXNoteCoreFramePrivate::onSearchFile()
{
    // TODO(views): the current widget of KXCenterStackedWidget as a content view
    // (checked downcast) -> search(searchEdit->text()).
}

void KXNoteCoreFramePrivate::onSearchCloseClicked()
{
    searchEdit->setText(QString());
    onSearchFile();
    searchCloseButton->hide();
}

void KXNoteCoreFramePrivate::onTextChanged(const QString& sKey)
{
    if (sKey.isEmpty())
        onSearchFile();
    searchCloseButton->setVisible(!sKey.isEmpty());
}
