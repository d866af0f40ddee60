// The workspace's keyboard commands. They live in the frame so every host gets them,
// and they are shown beside the menu entries and in the tool tips they stand for.
#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframekeytargets.h"
#include "frame/kxnoteframenotepane.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxtrashviewwidget.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>

void KXNoteCoreFramePrivate::buildShortcuts()
{
    keyboard = new KXNoteFrameKeyboard({KXNoteLeftWidget, KXNoteCentralWidget}, frame, searchEdit, this);
    keyTargets = new KXNoteFrameKeyTargets(treeWidget, views, notePane, actions, this);
    connect(keyboard, &KXNoteFrameKeyboard::triggered, this, &KXNoteCoreFramePrivate::onKeyCommand);
    showShortcutsInMenus();
    applyShortcutTexts();
    connectKeyboardFocus();
}

void KXNoteCoreFramePrivate::onKeyCommand(KXNoteFrameKeyboard::Command command)
{
    using K = KXNoteFrameKeyboard;
    switch (command) {
    case K::Rename:
        return keyTargets->rename();
    case K::Delete:
        return keyTargets->remove();
    case K::Back:
        return onReturnClicked();
    case K::NewNote:
        return onActionNewNote();
    case K::NewFolder:
        return onActionCreateFolder();
    case K::Search:
        return toolbar->focusSearch();
    case K::LeaveSearch:
        return toolbar->leaveSearch();
    case K::Share:
        return sharing->onKey();
    }
}

void KXNoteCoreFramePrivate::connectKeyboardFocus()
{
    // Enter on a note in a list: go on in its page.
    for (KXNoteViewWidget* view : views->withPages()) {
        connect(view, &KXNoteViewWidget::focusPageRequested, this, [this]() {
            if (notePane->showsNote())
                webView->setFocus(Qt::OtherFocusReason);
        });
    }
    // A new note: typing starts in its title.
    connect(myNoteView, &KXMyNoteViewWidget::noteCreated, this, [this]() { webView->focusTitle(); });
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
