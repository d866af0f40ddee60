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

#include <functional>
#include <iterator>

void KXNoteCoreFramePrivate::buildShortcuts()
{
    using K = KXNoteFrameKeyboard;
    keyboard = new KXNoteFrameKeyboard({KXNoteLeftWidget, KXNoteCentralWidget}, frame, searchEdit, this);
    keyCommands = new KXNoteFrameKeyCommands(keyboard, treeWidget, views, notePane, actions, this);
    connect(keyboard, &KXNoteFrameKeyboard::triggered, this, &KXNoteCoreFramePrivate::onKeyCommand);
    KXNoteFrameKeyboard::alignKeys({keyboard->showKey(actNewNote, K::NewNote),
                                    keyboard->showKey(actNewFolder, K::NewFolder)});
    applyShortcutTexts();
}

void KXNoteCoreFramePrivate::onKeyCommand(KXNoteFrameKeyboard::Command command)
{
    // In the order of the commands.
    const std::function<void()> handlers[] = {
        [this]() { keyCommands->rename(); },
        [this]() { keyCommands->remove(); },
        [this]() { onReturnClicked(); },
        [this]() { onActionNewNote(); },
        [this]() { onActionCreateFolder(); },
        [this]() { toolbar->focusSearch(); },
        [this]() { toolbar->leaveSearch(); },
        [this]() { sharing->onKey(); },
    };
    if (command >= 0 && command < int(std::size(handlers)))
        handlers[command]();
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
