/*
 * Turns rename and delete requests into calls on whatever has the focus. rename() and remove()
 * each take a fresh snapshot with place(), let a static function choose a Target from it without
 * touching a widget, then switch on that Target to call the tree, a list, the web view or the
 * actions object. The constructor also connects the focus moves and sets the menus' key hints
 * once, so the tree and the views must exist before it runs.
 */
#include "frame/kxnoteframekeycommands.h"

#include "frame/kxnoteframeactions.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframekeyboard.h"
#include "frame/kxnoteframenotepane.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxtrashviewwidget.h"

#include <QAction>

namespace {

// The value of a row's "type" field that marks a folder. Other values count as a note, including
// the 0 that toInt() gives for text that is not a number.
const int kFolderRowType = 1;

} // namespace

// The panel is tested first, so its folder wins even while a note is current in My Notes. With the
// focus elsewhere, a current Note row gives NotePage if a note's page is shown, and Nothing if the
// pane shows a picture.
KXNoteFrameKeyCommands::Target KXNoteFrameKeyCommands::renameTarget(const Place& place)
{
    if (place.bInPanel)
        return Target::PanelFolder;
    if (place.shown != Shown::MyNotes || place.row == Row::None)
        return Target::Nothing;
    if (place.row == Row::Folder)
        return Target::ListFolder;
    return place.bPageShown ? Target::NotePage : Target::Nothing;
}

KXNoteFrameKeyCommands::Target KXNoteFrameKeyCommands::deleteTarget(const Place& place)
{
    // A panel without a current folder gives Nothing instead of falling through to the list, so
    // Delete pressed there cannot remove the list's rows.
    if (place.bInPanel)
        return place.bPanelHasFolder ? Target::PanelFolder : Target::Nothing;
    switch (place.shown) {
    case Shown::MyNotes:
        return Target::MyNotesRows;
    case Shown::RecycleBin:
        return Target::RecycleBinRows;
    case Shown::Other:
        break;
    }
    return Target::Nothing;
}

KXNoteFrameKeyCommands::KXNoteFrameKeyCommands(const KXNoteFrameKeyboard* keyboard, KXNoteTreeWidget* tree,
                                               KXNoteFrameContentViews* views, KXNoteFrameNotePane* notePane,
                                               KXNoteFrameActions* actions, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_views(views)
    , m_notePane(notePane)
    , m_actions(actions)
{
    connectFocus();
    showKeysInMenus(keyboard);
}

void KXNoteFrameKeyCommands::connectFocus()
{
    // Enter on a note in a list: go on in its page.
    for (KXNoteViewWidget* view : m_views->withPages()) {
        // webView is read when the signal fires, not when it is connected, so the page may be
        // built after this object. While a picture is shown the focus stays in the list.
        connect(view, &KXNoteViewWidget::focusPageRequested, this, [this]() {
            if (m_notePane->showsNote())
                m_notePane->webView->setFocus(Qt::OtherFocusReason);
        });
    }
    // A new note: typing starts in its title.
    connect(m_views->myNotes, &KXMyNoteViewWidget::noteCreated, this, [this]() { m_notePane->webView->focusTitle(); });
}

void KXNoteFrameKeyCommands::showKeysInMenus(const KXNoteFrameKeyboard* keyboard) const
{
    using K = KXNoteFrameKeyboard;
    // The tree's folder menu: New Note, New Folder, From Template, Rename, Move, Remove.
    const QList<QAction*> treeEntries = m_tree->menuActions();
    // Entries are picked by position, so the count must match the list above. With any other count
    // the tree's menu gets no hints, rather than a key on the wrong entry.
    if (treeEntries.size() == 6) {
        keyboard->showKey(treeEntries.at(0), K::NewNote);
        keyboard->showKey(treeEntries.at(1), K::NewFolder);
        keyboard->showKey(treeEntries.at(3), K::Rename);
        keyboard->showKey(treeEntries.at(5), K::Delete);
    }
    if (KXMyNoteMenus* menus = m_views->myNotes->menus()) {
        keyboard->showKey(menus->action(KXMyNoteMenus::NewNote), K::NewNote);
        keyboard->showKey(menus->action(KXMyNoteMenus::NewFolder), K::NewFolder);
        keyboard->showKey(menus->action(KXMyNoteMenus::Rename), K::Rename);
        keyboard->showKey(menus->action(KXMyNoteMenus::Remove), K::Delete);
        keyboard->showKey(menus->action(KXMyNoteMenus::Share), K::Share);
    }
    keyboard->showKey(m_views->trash->removeAction(), K::Delete);
}

KXNoteFrameKeyCommands::Place KXNoteFrameKeyCommands::place() const
{
    Place place;
    place.bInPanel = KXNoteFrameKeyboard::focusInside(m_tree);
    place.bPanelHasFolder = m_tree && !m_tree->currentFolderId().isEmpty();
    place.shown = m_views->isShown(m_views->myNotes)  ? Shown::MyNotes
                  : m_views->isShown(m_views->trash) ? Shown::RecycleBin
                                                     : Shown::Other;
    KXMyNoteViewWidget* myNotes = m_views->myNotes;
    const QModelIndex current = myNotes->listView() ? myNotes->listView()->currentIndex() : QModelIndex();
    // Without a valid current row or a proxy, row stays None, and a rename outside the panel then
    // does nothing.
    if (current.isValid() && myNotes->proxy())
        place.row = myNotes->proxy()->fieldText(current, QStringLiteral("type")).toInt() == kFolderRowType
                        ? Row::Folder
                        : Row::Note;
    place.bPageShown = m_notePane->showsNote();
    return place;
}

void KXNoteFrameKeyCommands::rename()
{
    switch (renameTarget(place())) {
    case Target::PanelFolder:
        m_tree->renameCurrent();
        break;
    case Target::ListFolder:
        m_views->myNotes->onActionRename();
        break;
    case Target::NotePage:
        m_notePane->webView->setFocus(Qt::ShortcutFocusReason);
        break;
    default:
        break;
    }
}

void KXNoteFrameKeyCommands::remove()
{
    switch (deleteTarget(place())) {
    case Target::PanelFolder:
        m_actions->removeFolder(m_tree->currentFolderId());
        break;
    case Target::MyNotesRows:
        m_views->myNotes->onActionRemove();
        break;
    case Target::RecycleBinRows:
        m_views->trash->onActionRemove();
        break;
    default:
        break;
    }
}
