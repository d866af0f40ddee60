// The workspace's keyboard commands. They live in the frame so every host gets them,
// and they are shown beside the menu entries and in the tool tips they stand for.
#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnotesearchedit.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"

#include <QAction>
#include <QKeySequence>
#include <iterator>
#include <memory>
#include <QPushButton>
#include <QStackedWidget>

namespace {

const int kFolderRowType = 1;

} // namespace

void KXNoteCoreFramePrivate::buildShortcuts()
{
    keyboard = new KXNoteFrameKeyboard({KXNoteLeftWidget, KXNoteCentralWidget}, frame, searchEdit, this);
    connect(keyboard, &KXNoteFrameKeyboard::triggered, this, &KXNoteCoreFramePrivate::onKeyCommand);
    showShortcutsInMenus();
    applyShortcutTexts();
    connectKeyboardFocus();
}

void KXNoteCoreFramePrivate::onKeyCommand(KXNoteFrameKeyboard::Command command)
{
    using P = KXNoteCoreFramePrivate;
    static void (P::*const handlers[])() = {
        &P::onKeyRename,          &P::onKeyDelete, &P::onReturnClicked,  &P::onActionNewNote,
        &P::onActionCreateFolder, &P::onKeySearch, &P::onKeyLeaveSearch, &P::onKeyShare,
    };
    if (command >= 0 && command < int(std::size(handlers)))
        (this->*handlers[command])();
}

void KXNoteCoreFramePrivate::connectKeyboardFocus()
{
    // Enter on a note in a list: go on in its page.
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView)}) {
        connect(view, &KXNoteViewWidget::focusPageRequested, this, [this]() {
            if (KXNoteStackedWidget->currentWidget() == pageNote)
                webView->setFocus(Qt::OtherFocusReason);
        });
    }
    // A new note: typing starts in its title.
    connect(myNoteView, &KXMyNoteViewWidget::noteCreated, this, [this]() { webView->focusTitle(); });

    // Tab goes tree, toolbar, list, page.
    KXNoteFrameKeyboard::setTabChain({newButton, treeWidget->findChild<QWidget*>(QStringLiteral("KXNoteTreeView")),
                                      KXReturnPushButton, searchButton, searchEdit, searchCloseButton,
                                      KXOrderPushButton, myNoteView->listView(), shareToMeView->listView(),
                                      myShareView->listView(), trashView->listView(), webView});
}

void KXNoteCoreFramePrivate::showShortcutsInMenus()
{
    using K = KXNoteFrameKeyboard;
    KXNoteFrameKeyboard::alignKeys({keyboard->showKey(actNewNote, K::NewNote),
                                    keyboard->showKey(actNewFolder, K::NewFolder)});
    // The tree's folder menu: New Note, New Folder, From Template, Rename, Move, Remove.
    const QList<QAction*> treeEntries = treeWidget->menuActions();
    if (treeEntries.size() == 6) {
        keyboard->showKey(treeEntries.at(0), K::NewNote);
        keyboard->showKey(treeEntries.at(1), K::NewFolder);
        keyboard->showKey(treeEntries.at(3), K::Rename);
        keyboard->showKey(treeEntries.at(5), K::Delete);
    }
    if (KXMyNoteMenus* menus = myNoteView->menus()) {
        keyboard->showKey(menus->action(KXMyNoteMenus::NewNote), K::NewNote);
        keyboard->showKey(menus->action(KXMyNoteMenus::NewFolder), K::NewFolder);
        keyboard->showKey(menus->action(KXMyNoteMenus::Rename), K::Rename);
        keyboard->showKey(menus->action(KXMyNoteMenus::Remove), K::Delete);
        keyboard->showKey(menus->action(KXMyNoteMenus::Share), K::Share);
    }
    keyboard->showKey(trashView->removeAction(), K::Delete);
}

void KXNoteCoreFramePrivate::applyShortcutTexts()
{
    if (!keyboard)
        return;
    using K = KXNoteFrameKeyboard;
    newButton->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("New"), K::NewNote));
    KXReturnPushButton->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("Return to the previous page"), K::Back));
    searchEdit->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("Search"), K::Search));
    if (sharing)
        sharing->retranslate(keyboard->action(K::Share)->shortcut().toString(QKeySequence::NativeText));
}

void KXNoteCoreFramePrivate::onKeyRename()
{
    if (KXNoteFrameKeyboard::focusInside(treeWidget)) {
        treeWidget->renameCurrent();
        return;
    }
    KXNoteListView* list = myNoteView->listView();
    if (KXCenterStackedWidget->currentWidget() != myNoteView || !list || !myNoteView->proxy())
        return;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    // A folder opens its name editor in the list; a note's title is edited in its page.
    if (myNoteView->proxy()->fieldText(current, QStringLiteral("type")).toInt() == kFolderRowType)
        myNoteView->onActionRename();
    else if (KXNoteStackedWidget->currentWidget() == pageNote)
        webView->setFocus(Qt::ShortcutFocusReason);
}

void KXNoteCoreFramePrivate::onKeyDelete()
{
    if (KXNoteFrameKeyboard::focusInside(treeWidget)) {
        const QString sFolderId = treeWidget->currentFolderId();
        if (!sFolderId.isEmpty())
            onRemoveFolder(sFolderId);
        return;
    }
    QWidget* current = KXCenterStackedWidget->currentWidget();
    // Both ask before anything goes.
    if (current == myNoteView)
        myNoteView->onActionRemove();
    else if (current == trashView)
        trashView->onActionRemove();
}

void KXNoteCoreFramePrivate::onKeySearch()
{
    searchEdit->setFocus(Qt::ShortcutFocusReason);
    searchEdit->selectAll();
}

void KXNoteCoreFramePrivate::onKeyLeaveSearch()
{
    if (!searchEdit->text().isEmpty())
        onSearchCloseClicked();
    KXNoteViewWidget* view = currentContentView();
    if (!view)
        return;
    KXNoteListView* list = view->listView();
    if (list && list->isVisible()) {
        list->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    view->setFocus(Qt::ShortcutFocusReason);
    if (!list || !view->pageStack())
        return;
    // Clearing the search lists again behind the loading page: the list takes the keys
    // when it is back, unless the user has gone elsewhere meanwhile.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(view->pageStack(), &QStackedWidget::currentChanged, list, [view, list, connection]() {
        if (!list->isVisible())
            return;
        QObject::disconnect(*connection);
        if (view->hasFocus())
            list->setFocus(Qt::OtherFocusReason);
    });
}

void KXNoteCoreFramePrivate::onKeyShare()
{
    sharing->onKey();
}
