// The frame's actions: the slots of KXNoteCoreFramePrivate that turn the toolbar, the
// menus, the search box and the panel's signals into calls on the views and the panel.
#include "frame/kxnotecoreframe_p.h"

#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "common/kxnoteeventcatalogue.h"
#include "frame/kxnoteframenewmenu.h"
#include "frame/kxnoteframenotepane.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"
#include "tree/kxnotetreewidget.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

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
    newArea->showMenu();
}

void KXNoteCoreFramePrivate::onShowSortMenu()
{
    const QPoint point = KXCenterToolwidget->pos() + QPoint(-80, 23);
    toolbar->showSortMenu(KXOrderPushButton->mapToGlobal(point));
}

void KXNoteCoreFramePrivate::onLeftToolClicked(QAbstractButton* btn)
{
    Q_UNUSED(btn);
    navigator->leave();
}

void KXNoteCoreFramePrivate::onSortChanged(QAction* action)
{
    if (action == actSortByTime)
        sendEvent(KXNoteEvent::actionTimeSort);
    else if (action == actSortByName)
        sendEvent(KXNoteEvent::actionNameSort);
    toolbar->sortBy(action);
}

// ---- Back stack and navigation ----

void KXNoteCoreFramePrivate::buildNavigator()
{
    KXNoteFrameNavigator::Panel panel;
    panel.myNotesRootId = [this]() { return treeWidget->getMyNotesRootId(); };
    panel.parentOf = [this](const QString& sID) { return myNoteView->parentIdOf(sID); };
    panel.show = [this](const QString& sID) { return treeWidget->showFolder(sID); };
    panel.select = [this](const QString& sID) { treeWidget->selectNodeById(sID); };
    navigator = new KXNoteFrameNavigator(folderHistory, std::move(panel), this);
    connect(navigator, &KXNoteFrameNavigator::areaEntered, this, &KXNoteCoreFramePrivate::showArea);
    connect(navigator, &KXNoteFrameNavigator::listRequested, myNoteView, &KXMyNoteViewWidget::openFolder);
    connect(navigator, &KXNoteFrameNavigator::canGoBackChanged, KXReturnPushButton, &QPushButton::setEnabled);
    connect(navigator, &KXNoteFrameNavigator::left, searchEdit, &QLineEdit::clear);
}

void KXNoteCoreFramePrivate::showArea(KXNoteFrameNavigator::Area area)
{
    using Area = KXNoteFrameNavigator::Area;
    using P = KXNoteCoreFramePrivate;
    struct AreaView {
        Area area;
        int page;
        const char* event;
        KXNoteViewWidget* (*view)(const P*);
    };
    static const AreaView areaViews[] = {
        {Area::MyNotes, KXNoteEvent::PageNoteMain, KXNoteEvent::mainEnter,
         [](const P* d) -> KXNoteViewWidget* { return d->myNoteView; }},
        {Area::SharedToMe, KXNoteEvent::PageNoteShareMe, KXNoteEvent::ShareMeEnter,
         [](const P* d) -> KXNoteViewWidget* { return d->shareToMeView; }},
        {Area::MyShare, KXNoteEvent::PageNoteMyShare, KXNoteEvent::myShareEnter,
         [](const P* d) -> KXNoteViewWidget* { return d->myShareView; }},
        {Area::RecycleBin, KXNoteEvent::PageNoteTrash, KXNoteEvent::tarshEnter,
         [](const P* d) -> KXNoteViewWidget* { return d->trashView; }},
    };
    for (const AreaView& entry : areaViews) {
        if (entry.area != area)
            continue;
        enterArea(entry.page, entry.event);
        KXNoteViewWidget* view = entry.view(this);
        // My Notes lists the folder the navigator names; the Recycle Bin is loaded
        // before it is shown, the other two after.
        if (area == Area::RecycleBin)
            view->loadArea(nullptr, QString());
        KXCenterStackedWidget->setCurrentWidget(view);
        if (area == Area::RecycleBin)
            notePane->showRecycleBin();
        else if (area != Area::MyNotes)
            view->loadArea(nullptr, QString());
        return;
    }
}

void KXNoteCoreFramePrivate::showMyNoteView()
{
    KXCenterStackedWidget->setCurrentWidget(myNoteView);
}

void KXNoteCoreFramePrivate::onReturnClicked()
{
    sendEvent(KXNoteEvent::buttonReturn);
    navigator->goBack();
}

void KXNoteCoreFramePrivate::onTreeNodeClicked(const QString& sID)
{
    navigator->onTreeActivated(sID);
}

void KXNoteCoreFramePrivate::onFolderClicked(const QString& sFID)
{
    // The list has opened the folder already: the panel only follows it.
    navigator->onListOpened(sFID);
}

// ---- Right-hand page ----

void KXNoteCoreFramePrivate::onNodeClicked(const QString& sUrl, const QString& sToken, bool bShare)
{
    // A view listing in the background (My Notes after a restore from the bin) does
    // not open pages over the area the user is in.
    if (sender() && sender() != KXCenterStackedWidget->currentWidget())
        return;
    const KXNoteFrameNavigator::Page page = KXNoteFrameNavigator::pageOf(sUrl, sToken);
    notePane->show(page, sUrl, sToken, bShare);
    sharing->follow(qobject_cast<KXNoteViewWidget*>(sender()), page == KXNoteFrameNavigator::Page::Note ? sUrl : QString(),
                    bShare);
}

void KXNoteCoreFramePrivate::onTitleChanged(const QString& sID, const QString& sTitle)
{
    QWidget* current = KXCenterStackedWidget->currentWidget();
    if (current == myNoteView)
        myNoteView->updateTitle(sID, sTitle);
    else if (current == shareToMeView)
        shareToMeView->updateTitle(sID, sTitle);
}

// ---- New actions and the panel's menu ----

void KXNoteCoreFramePrivate::followNewItemTo(const QString& sFolderId)
{
    if (sFolderId.isEmpty() || treeWidget->currentFolderId() == sFolderId)
        return;
    // Selecting the row lists that folder first; the new item is queued after it.
    treeWidget->selectNodeById(sFolderId);
}

void KXNoteCoreFramePrivate::onActionNewNote()
{
    sendEvent(KXNoteEvent::newDoc);
    const QString sShown = myNoteView->currentFolderId();
    followNewItemTo(sShown.isEmpty() ? treeWidget->getMyNotesRootId() : sShown);
    showMyNoteView();
    myNoteView->createNote(QString());
}

void KXNoteCoreFramePrivate::onActionCreateFolder()
{
    sendEvent(KXNoteEvent::newFolder);
    // From another area the folder goes into the My Notes folder last shown.
    if (treeWidget->currentFolderId().isEmpty() && !treeWidget->getMyNotesRootId().isEmpty()) {
        const QString sShown = myNoteView->currentFolderId();
        followNewItemTo(sShown.isEmpty() ? treeWidget->getMyNotesRootId() : sShown);
    }
    showMyNoteView();
    // The panel answers with createNewFolder for its current row, if it has one.
    treeWidget->createFolderAtCurrent();
}

void KXNoteCoreFramePrivate::onActionCreateTemp()
{
    showMyNoteView();
    myNoteView->newFromTemplate();
}

void KXNoteCoreFramePrivate::onTreeSetName(const QString& sID, const QString& sValue)
{
    sendEvent(KXNoteEvent::treeRightRename);
    myNoteView->renameFolder(sID, sValue);
}

void KXNoteCoreFramePrivate::onCreateNewDoc(const QString& sPID)
{
    sendEvent(KXNoteEvent::treeRightNewDoc);
    showMyNoteView();
    myNoteView->createNote(sPID);
}

void KXNoteCoreFramePrivate::onCreateNewFolder(const QString& sPID)
{
    sendEvent(KXNoteEvent::treeRightNewFolder);
    showMyNoteView();
    myNoteView->createFolder(sPID);
}

void KXNoteCoreFramePrivate::onRemoveFolder(const QString& sFID)
{
    sendEvent(KXNoteEvent::treeRightDelete);
    // Only an empty folder can go to the Recycle Bin; ask only about what will happen.
    if (myNoteView->refuseNonEmptyFolder(sFID))
        return;
    const KXStandardButton answer =
        KXQMessageBox::question(KXNoteCoreFrame::tr("Do you want to delete the selected folder and its contents?"),
                                KXOk | KXCancel, KXOk, KXNoteCoreFrame::tr("Remove"), frame);
    if (answer != KXOk)
        return;
    showMyNoteView();
    myNoteView->deleteFolder(sFID, true);
}

void KXNoteCoreFramePrivate::onMoveFolder(const QString& sFID, const QString& sOldPID)
{
    sendEvent(KXNoteEvent::treeRightMove);
    showMyNoteView();
    myNoteView->moveFolderTo(sFID, sOldPID);
}

// ---- Drops on the tree ----

void KXNoteCoreFramePrivate::onDropFromTree(const QString& sId, const QString& sDid)
{
    myNoteView->dropFolderOnFolder(sId, sDid);
}

void KXNoteCoreFramePrivate::onDropFromFile(const QString& sId, const QString& sDid)
{
    myNoteView->dropFileOnFolder(sId, sDid);
}

void KXNoteCoreFramePrivate::onDropFromShare(const QString& sId, const QString& sDid)
{
    if (shareToMeView)
        shareToMeView->saveSharedToFolder(sId, sDid);
}

// ---- Search ----

void KXNoteCoreFramePrivate::onSearchClicked()
{
    sendEvent(KXNoteEvent::buttonSearch);
    onSearchFile();
}

void KXNoteCoreFramePrivate::onSearchFile()
{
    toolbar->search();
}

void KXNoteCoreFramePrivate::onSearchCloseClicked()
{
    toolbar->clearSearch();
}

void KXNoteCoreFramePrivate::onTextChanged(const QString& sKey)
{
    toolbar->onTextEdited(sKey);
}

KXNoteViewWidget* KXNoteCoreFramePrivate::currentContentView() const
{
    return qobject_cast<KXNoteViewWidget*>(KXCenterStackedWidget->currentWidget());
}

// ---- Back from the Recycle Bin ----

void KXNoteCoreFramePrivate::onTrashRestored(const QString& sOriginId, int nOriginType, const QString& sFolderId)
{
    Q_UNUSED(sOriginId);
    // The service puts an entry back into the folder it was deleted from, or into the
    // root when that folder is gone; a folder the tree does not know is taken as gone.
    const QString sParentId = sFolderId.isEmpty() ? treeWidget->getMyNotesRootId() : sFolderId;
    if (nOriginType == KXTrashViewWidget::kFolderType)
        treeWidget->reloadFolder(KXNoteViewWidgetPrivate::currentToken(), sParentId);
    const QString sShown = myNoteView->currentFolderId();
    if (!sShown.isEmpty() && (sShown == sParentId || sShown == treeWidget->getMyNotesRootId()))
        myNoteView->openFolder(sShown);
}
