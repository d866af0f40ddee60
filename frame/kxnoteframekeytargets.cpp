/*
 * Decides what a rename or a delete applies to and carries it out. place() gathers the focus, the
 * view shown, the current My Notes row and the state of the note pane into a plain value;
 * renameTarget() and deleteTarget() map that value to a Target, and rename() and remove() act on
 * it. The snapshot is taken anew on each call, so no focus or selection state is kept between
 * calls.
 */
#include "frame/kxnoteframekeytargets.h"

#include "frame/kxnoteframeactions.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframekeyboard.h"
#include "frame/kxnoteframenotepane.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxtrashviewwidget.h"

namespace {

const int kFolderRowType = 1;

} // namespace

// The row matters just while My Notes is shown: with the Recycle Bin in view, a row still current
// in the My Notes list gives Nothing.
KXNoteFrameKeyTargets::Target KXNoteFrameKeyTargets::renameTarget(const Place& place)
{
    if (place.bInPanel)
        return Target::PanelFolder;
    if (place.shown != Shown::MyNotes || place.row == Row::None)
        return Target::Nothing;
    if (place.row == Row::Folder)
        return Target::ListFolder;
    return place.bPageShown ? Target::NotePage : Target::Nothing;
}

KXNoteFrameKeyTargets::Target KXNoteFrameKeyTargets::deleteTarget(const Place& place)
{
    if (place.bInPanel)
        return place.bPanelHasFolder ? Target::PanelFolder : Target::Nothing;
    // The row is not looked at here, unlike in renameTarget(): with My Notes shown and row None
    // the answer is still MyNotesRows, and the list's own handler takes it from there.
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

KXNoteFrameKeyTargets::KXNoteFrameKeyTargets(KXNoteTreeWidget* tree, KXNoteFrameContentViews* views,
                                             KXNoteFrameNotePane* notePane, KXNoteFrameActions* actions,
                                             QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_views(views)
    , m_notePane(notePane)
    , m_actions(actions)
{
}

KXNoteFrameKeyTargets::Place KXNoteFrameKeyTargets::place() const
{
    Place place;
    place.bInPanel = KXNoteFrameKeyboard::focusInside(m_tree);
    place.bPanelHasFolder = m_tree && !m_tree->currentFolderId().isEmpty();
    // My Notes is asked first, then the Recycle Bin; a view that is neither becomes Other, for
    // which both keys do nothing outside the panel.
    place.shown = m_views->isShown(m_views->myNotes)  ? Shown::MyNotes
                  : m_views->isShown(m_views->trash) ? Shown::RecycleBin
                                                     : Shown::Other;
    KXMyNoteViewWidget* myNotes = m_views->myNotes;
    const QModelIndex current = myNotes->listView() ? myNotes->listView()->currentIndex() : QModelIndex();
    if (current.isValid() && myNotes->proxy())
        place.row = myNotes->proxy()->fieldText(current, QStringLiteral("type")).toInt() == kFolderRowType
                        ? Row::Folder
                        : Row::Note;
    place.bPageShown = m_notePane->showsNote();
    return place;
}

void KXNoteFrameKeyTargets::rename()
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

void KXNoteFrameKeyTargets::remove()
{
    switch (deleteTarget(place())) {
    case Target::PanelFolder:
        // The id is not empty at this point, because deleteTarget() gives PanelFolder just when
        // place() found a current folder.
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
