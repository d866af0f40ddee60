// The frame's actions: the slots of KXNoteCoreFramePrivate that turn the toolbar, the
// menus, the search box and the panel's signals into calls on the views and the panel.
#include "frame/kxnotecoreframe_p.h"

#include "common/kxnoteeventcatalogue.h"
#include "frame/kxnoteframeactions.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframeevents.h"
#include "frame/kxnoteframenewmenu.h"
#include "frame/kxnoteframenotepane.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxsharetomeviewwidget.h"

#include <QPushButton>

using KXNoteFrameEvents::send;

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
    // The list of the area first, then the note pane.
    connect(navigator, &KXNoteFrameNavigator::areaEntered, views, &KXNoteFrameContentViews::showArea);
    connect(navigator, &KXNoteFrameNavigator::areaEntered, notePane, &KXNoteFrameNotePane::onAreaEntered);
    connect(navigator, &KXNoteFrameNavigator::listRequested, myNoteView, &KXMyNoteViewWidget::openFolder);
    connect(navigator, &KXNoteFrameNavigator::canGoBackChanged, KXReturnPushButton, &QPushButton::setEnabled);
    connect(navigator, &KXNoteFrameNavigator::left, searchEdit, &QLineEdit::clear);
}

void KXNoteCoreFramePrivate::onReturnClicked()
{
    send(KXNoteEvent::buttonReturn);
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
    auto* view = qobject_cast<KXNoteViewWidget*>(sender());
    if (sender() && !views->isShown(view))
        return;
    sharing->follow(view, notePane->showRow(sUrl, sToken, bShare), bShare);
}

void KXNoteCoreFramePrivate::onHistoryRequested(const QString& sUrl, const QString& sToken, bool bShare)
{
    auto* view = qobject_cast<KXNoteViewWidget*>(sender());
    if (sender() && !views->isShown(view))
        return;
    // The note opens first unless it is the one shown.
    if (webView->currentPageId() != sUrl || !notePane->showsNote())
        sharing->follow(view, notePane->showRow(sUrl, sToken, bShare), bShare);
    webView->showHistory(sUrl);
}

void KXNoteCoreFramePrivate::onTitleChanged(const QString& sID, const QString& sTitle)
{
    views->updateTitle(sID, sTitle);
}

// ---- New actions and the panel's menu ----

void KXNoteCoreFramePrivate::onActionNewNote()
{
    actions->newNote();
}

void KXNoteCoreFramePrivate::onActionCreateFolder()
{
    actions->newFolder();
}

void KXNoteCoreFramePrivate::onActionCreateTemp()
{
    actions->newFromTemplate();
}

void KXNoteCoreFramePrivate::onTreeSetName(const QString& sID, const QString& sValue)
{
    actions->renameFolder(sID, sValue);
}

void KXNoteCoreFramePrivate::onCreateNewDoc(const QString& sPID)
{
    actions->newNoteIn(sPID);
}

void KXNoteCoreFramePrivate::onCreateNewFolder(const QString& sPID)
{
    actions->newFolderIn(sPID);
}

void KXNoteCoreFramePrivate::onRemoveFolder(const QString& sFID)
{
    actions->removeFolder(sFID);
}

void KXNoteCoreFramePrivate::onMoveFolder(const QString& sFID, const QString& sOldPID)
{
    actions->moveFolder(sFID, sOldPID);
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
    send(KXNoteEvent::buttonSearch);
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
