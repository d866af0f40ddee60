#include "frame/kxnoteframeactions.h"

#include "common/kxnoteeventcatalogue.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframeevents.h"
#include "host/kxqmessagebox.h"
#include "service/kxnoteviewwidget_p.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxtrashviewwidget.h"

using KXNoteFrameEvents::send;

KXNoteFrameActions::KXNoteFrameActions(KXNoteTreeWidget* tree, KXNoteFrameContentViews* views,
                                       QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_views(views)
    , m_dialogParent(dialogParent)
{
}

QString KXNoteFrameActions::shownFolderOrRoot() const
{
    const QString sShown = m_views->myNotes->currentFolderId();
    return sShown.isEmpty() ? m_tree->getMyNotesRootId() : sShown;
}

void KXNoteFrameActions::followNewItemTo(const QString& sFolderId)
{
    if (sFolderId.isEmpty() || m_tree->currentFolderId() == sFolderId)
        return;
    // Selecting the row lists that folder first; the new item is queued after it.
    m_tree->selectNodeById(sFolderId);
}

void KXNoteFrameActions::newNote()
{
    send(KXNoteEvent::newDoc);
    followNewItemTo(shownFolderOrRoot());
    m_views->showMyNotes();
    m_views->myNotes->createNote(QString());
}

void KXNoteFrameActions::newFolder()
{
    send(KXNoteEvent::newFolder);
    // From another area the folder goes into the My Notes folder last shown.
    if (m_tree->currentFolderId().isEmpty() && !m_tree->getMyNotesRootId().isEmpty())
        followNewItemTo(shownFolderOrRoot());
    m_views->showMyNotes();
    // The panel answers with createNewFolder for its current row, if it has one.
    m_tree->createFolderAtCurrent();
}

void KXNoteFrameActions::newFromTemplate()
{
    m_views->showMyNotes();
    m_views->myNotes->newFromTemplate();
}

void KXNoteFrameActions::newNoteIn(const QString& sPID)
{
    send(KXNoteEvent::treeRightNewDoc);
    m_views->showMyNotes();
    m_views->myNotes->createNote(sPID);
}

void KXNoteFrameActions::newFolderIn(const QString& sPID)
{
    send(KXNoteEvent::treeRightNewFolder);
    m_views->showMyNotes();
    m_views->myNotes->createFolder(sPID);
}

void KXNoteFrameActions::renameFolder(const QString& sID, const QString& sValue)
{
    send(KXNoteEvent::treeRightRename);
    m_views->myNotes->renameFolder(sID, sValue);
}

void KXNoteFrameActions::removeFolder(const QString& sFID)
{
    send(KXNoteEvent::treeRightDelete);
    // Only an empty folder can go to the Recycle Bin; ask only about what will happen.
    if (m_views->myNotes->refuseNonEmptyFolder(sFID))
        return;
    const KXStandardButton answer =
        KXQMessageBox::question(KXNoteCoreFrame::tr("Do you want to delete the selected folder and its contents?"),
                                KXOk | KXCancel, KXOk, KXNoteCoreFrame::tr("Remove"), m_dialogParent);
    if (answer != KXOk)
        return;
    m_views->showMyNotes();
    m_views->myNotes->deleteFolder(sFID, true);
}

void KXNoteFrameActions::moveFolder(const QString& sFID, const QString& sOldPID)
{
    send(KXNoteEvent::treeRightMove);
    m_views->showMyNotes();
    m_views->myNotes->moveFolderTo(sFID, sOldPID);
}

void KXNoteFrameActions::onRestored(const QString& sOriginId, int nOriginType, const QString& sFolderId)
{
    Q_UNUSED(sOriginId);
    // The service puts an entry back into the folder it was deleted from, or into the
    // root when that folder is gone; a folder the tree does not know is taken as gone.
    const QString sParentId = sFolderId.isEmpty() ? m_tree->getMyNotesRootId() : sFolderId;
    if (nOriginType == KXTrashViewWidget::kFolderType)
        m_tree->reloadFolder(KXNoteViewWidgetPrivate::currentToken(), sParentId);
    const QString sShown = m_views->myNotes->currentFolderId();
    if (!sShown.isEmpty() && (sShown == sParentId || sShown == m_tree->getMyNotesRootId()))
        m_views->myNotes->openFolder(sShown);
}
