// The workspace's keyboard commands. They live in the frame so every host gets them,
// and they are shown beside the menu entries and in the tool tips they stand for.
#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnoteframekeycommands.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>

// Runs after the search box, tree, views, note page, actions, toolbar and sharing exist, because
// their pointers are handed over or connected here. The keyboard comes first, since the command
// object and each connection take their actions from it.
void KXNoteCoreFramePrivate::buildShortcuts()
{
    using K = KXNoteFrameKeyboard;
    keyboard = new KXNoteFrameKeyboard({KXNoteLeftWidget, KXNoteCentralWidget}, frame, searchEdit, this);
    keyCommands = new KXNoteFrameKeyCommands(keyboard, treeWidget, views, notePane, actions, this);
    connect(keyboard->action(K::Rename), &QAction::triggered, keyCommands, &KXNoteFrameKeyCommands::rename);
    connect(keyboard->action(K::Delete), &QAction::triggered, keyCommands, &KXNoteFrameKeyCommands::remove);
    connect(keyboard->action(K::Back), &QAction::triggered, this, &KXNoteCoreFramePrivate::onReturnClicked);
    connect(keyboard->action(K::NewNote), &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionNewNote);
    connect(keyboard->action(K::NewFolder), &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateFolder);
    connect(keyboard->action(K::Search), &QAction::triggered, toolbar, &KXNoteFrameToolbar::focusSearch);
    connect(keyboard->action(K::LeaveSearch), &QAction::triggered, toolbar, &KXNoteFrameToolbar::leaveSearch);
    connect(keyboard->action(K::Share), &QAction::triggered, sharing, &KXNoteFrameSharing::onKey);
    // Each showKey() adds a key label to its menu row and returns null when the row has no
    // horizontal layout; alignKeys() skips such a null. Both labels go in one call because the
    // common width is the widest of the list.
    KXNoteFrameKeyboard::alignKeys({keyboard->showKey(actNewNote, K::NewNote),
                                    keyboard->showKey(actNewFolder, K::NewFolder)});
    applyShortcutTexts();
}

// Sets whole texts, so it can run again after a change of language. Before buildShortcuts() there
// are no keys to name, and the call does nothing.
void KXNoteCoreFramePrivate::applyShortcutTexts()
{
    if (!keyboard)
        return;
    using K = KXNoteFrameKeyboard;
    newButton->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("New"), K::NewNote));
    // Back has two keys, so with English key names the tip ends in "(Backspace, Alt+Left)".
    KXReturnPushButton->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("Return to the previous page"), K::Back));
    searchEdit->setToolTip(keyboard->withKeys(KXNoteCoreFrame::tr("Search"), K::Search));
    if (sharing)
        sharing->retranslate(keyboard->action(K::Share)->shortcut().toString(QKeySequence::NativeText));
}
