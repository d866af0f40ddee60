/*
 * Shows the folder tree and turns what the user does with it into signals, while changes come back
 * through the notify slots. A background loader delivers folders in batches by parent id; the
 * panel takes each batch on its own thread and hands it to the model, while the loader's writer
 * stores the same records in the "notes" table. Slots that look a folder up in that table
 * therefore wait for the writer first. The persistent indexes for My Notes, Shared To Me and the
 * row of the last menu tie these paths together. Until initTreeData has run and the My Notes index
 * is set, lookups by folder id do nothing.
 */
#include "tree/kxnotetreewidget.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotestyleditemdelegate.h"
#include "tree/kxnotetreenode.h"
#include "tree/kxnotetreeview.h"
#include "host/kxqoperationtip.h"
#include "tree/kxnoteupdatethread.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Ids the panel gives to three of its area rows; My Notes uses the id passed to initTreeData
// instead. Creating, renaming and recognising the rows all go by these strings, so they must stay
// the same in all three places.
const char kSharedRoot[] = "sharedRoot";
const char kMyShareRoot[] = "myShareRoot";
const char kTrashRoot[] = "trashRoot";
// Not an upper limit: after this time stopAndWait logs that the loader is still busy and then
// waits until it has ended.
const int kLoaderWaitMs = 1500;

// Which context-menu entries a row offers:
// New Note, New Folder, Rename, Move, Remove (From Template is never shown).
enum KXRowKind { MyNotesRootRow = 0, OtherAreaRootRow, FolderRow };
// Indexed by KXRowKind first, so a new kind of row needs its line at the same position here.
const bool kMenuEntries[3][5] = {
    {true, true, false, false, false},  // the My Notes root
    {false, false, false, false, false}, // Shared To Me, My Share, Recycle Bin
    {true, true, true, true, true},      // any folder below My Notes
};
} // namespace

KXNoteTreeWidget::KXNoteTreeWidget(QWidget* parent)
    : QWidget(parent)
{
    m_treeView = new KXNoteTreeView(this);
    m_treeView->setObjectName(QStringLiteral("KXNoteTreeView"));
    m_treeView->setFrameShape(QFrame::NoFrame);

    // The model is a child of the view and goes with it.
    m_model = new KXNoteFileTreeModel(m_treeView);
    m_treeView->setHeaderHidden(true);
    m_treeView->setModel(m_model);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setIconSize(QSize(22, 22));
    // No click or key opens the name editor; it opens where the panel calls edit() itself, which
    // works regardless of the triggers.
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setItemDelegate(new KXNoteStyledItemDelegate(this));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeView);
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("KXTreeProgressLabel"));
    m_progressLabel->hide();
    layout->addWidget(m_progressLabel);

    // Floats over the tree beside the Shared To Me row; not part of the layout.
    m_unreadButton = new QPushButton(this);
    m_unreadButton->setFixedSize(12, 12);
    m_unreadButton->setObjectName(QStringLiteral("KXUnreadButton"));
    // Stays hidden until onUpdateUnRead gets a count of at least 1.
    m_unreadButton->hide();

    // Must come after the model is made, because createMenu calls retranslateUi, which sets names
    // in the model.
    createMenu();

    // setModel gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would miss the row changes.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &KXNoteTreeWidget::onCurrentRowChanged);
    connect(m_treeView, &QWidget::customContextMenuRequested, this, &KXNoteTreeWidget::onCustomContextMenu);
    // Rows added or removed above Shared To Me, scrolling or a new size move its row:
    // the badge follows once the tree has laid the rows out again, once for all the
    // changes of one turn (a large tree brings a thousand batches of rows).
    const auto follow = [this] {
        if (m_bBadgeQueued)
            return;
        // Set until the queued call runs: if 1000 rowsInserted signals come in one turn, the first
        // queues the call and the other 999 return above.
        m_bBadgeQueued = true;
        // With the panel as context, a call still queued when the panel is destroyed is dropped.
        QMetaObject::invokeMethod(this, [this] {
            m_bBadgeQueued = false;
            positionUnreadBadge();
        }, Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, follow);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, follow);
    connect(m_model, &QAbstractItemModel::modelReset, this, follow);
    connect(m_treeView->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    // Opening or closing a row above Shared To Me shifts it without any row being inserted or
    // removed, so these two signals place the badge as well, at once rather than queued.
    connect(m_treeView, &QTreeView::collapsed, this, &KXNoteTreeWidget::onTreeViewClicked);
    connect(m_treeView, &QTreeView::expanded, this, &KXNoteTreeWidget::onTreeViewClicked);
    // Drops inside the tree pass through a slot that can refuse them; the drops of files and
    // shares below are passed on as they come.
    connect(m_treeView, &KXNoteTreeView::dropFromTree, this, &KXNoteTreeWidget::onDropFromTree);
    connect(m_treeView, &KXNoteTreeView::dropFromFile, this, &KXNoteTreeWidget::dropFromFile);
    connect(m_treeView, &KXNoteTreeView::dropFromShare, this, &KXNoteTreeWidget::dropFromShare);
    connect(m_model, &KXNoteFileTreeModel::beginSetName, this, &KXNoteTreeWidget::beginSetName);
}

// Each loader is stopped and waited for before it is deleted, since destroying a QThread that
// still runs aborts the program. A reloader whose end was already handled has left m_reloaders and
// is not deleted a second time here.
KXNoteTreeWidget::~KXNoteTreeWidget()
{
    for (KXNoteUpdateThread* loader : m_reloaders) {
        loader->stopAndWait(kLoaderWaitMs);
        delete loader;
    }
    if (m_loader) {
        m_loader->stopAndWait(kLoaderWaitMs);
        delete m_loader;
    }
}

void KXNoteTreeWidget::createMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("KXSortMenu"));
    m_actNewNote = new QAction(this);
    m_actNewFolder = new QAction(this);
    m_actFromTemplate = new QAction(this);
    m_actRename = new QAction(this);
    m_actMove = new QAction(this);
    m_actRemove = new QAction(this);
    m_menu->addActions({m_actNewNote, m_actNewFolder, m_actFromTemplate, m_actRename, m_actMove, m_actRemove});
    // The context menu sets the visibility of the other five actions each time it opens and leaves
    // this one out, so it stays hidden.
    m_actFromTemplate->setVisible(false);
    retranslateUi();

    connect(m_actNewNote, &QAction::triggered, this, &KXNoteTreeWidget::onActionNewDoc);
    connect(m_actNewFolder, &QAction::triggered, this, &KXNoteTreeWidget::onActionNewFolder);
    connect(m_actFromTemplate, &QAction::triggered, this, &KXNoteTreeWidget::onActionNewTemp);
    connect(m_actRename, &QAction::triggered, this, &KXNoteTreeWidget::onActionRename);
    connect(m_actMove, &QAction::triggered, this, &KXNoteTreeWidget::onActionMove);
    connect(m_actRemove, &QAction::triggered, this, &KXNoteTreeWidget::onActionRemove);
}

void KXNoteTreeWidget::initTreeData(const QString& sToken, const QString& sRootId)
{
    // The loader is kept after it has finished, so the pointer also marks that loading was
    // started.
    if (m_loader) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("navigation tree already loaded; second load ignored"));
        return;
    }
    m_myNotesRootId = sRootId;
    m_notesTable = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    // Without the table there are no area rows, but the loader below still starts, then without a
    // writer.
    if (m_notesTable) {
        m_model->setMyNotesRootId(m_myNotesRootId);
        // The order fixes the row numbers: My Notes is row 0 and Shared To Me row 1, and the code
        // below asks for them by these numbers.
        const QPair<QString, QString> roots[] = {{m_myNotesRootId, tr("My Notes")},
                                                 {QString::fromLatin1(kSharedRoot), tr("Shared To Me")},
                                                 {QString::fromLatin1(kMyShareRoot), tr("My Share")},
                                                 {QString::fromLatin1(kTrashRoot), tr("Recycle Bin")}};
        // One reset around all four rows lets the view rebuild once instead of once for each row.
        m_model->beginResetModel();
        for (const auto& root : roots) {
            std::shared_ptr<IKXRecord> record = m_notesTable->newRecord();
            record->setValue(QStringLiteral("id"), root.first, 0);
            record->setValue(QStringLiteral("name"), root.second, 0);
            m_model->addRecordsById(QStringLiteral("superRoot"), record);
        }
        m_model->endResetModel();
        // Known now, so the badge has its place before any folder arrives.
        m_sharedIndex = m_model->index(1, 0, m_treeView->rootIndex());
    }
    m_loader = new KXNoteUpdateThread(this);
    // The loader emits from its own thread; queued, the slots run on the panel's thread, where the
    // model and the widgets may be touched. The batch is already kept in the loader when the
    // signal leaves, so the slot finds it there.
    connect(m_loader, &KXNoteUpdateThread::updateModelData, this, &KXNoteTreeWidget::onUpdateModelData,
            Qt::QueuedConnection);
    connect(m_loader, &QThread::finished, this, &KXNoteTreeWidget::onFinished, Qt::QueuedConnection);
    connect(m_loader, &KXNoteUpdateThread::walkCut, this, [this] {
        KXQOperationTip::showTipWidget(this, tr("The service sent more folders than the tree can hold;"
                                                " it shows the first ones."),
                                       KXQOperationTip::Kind::Info, 3);
    }, Qt::QueuedConnection);
    connect(m_loader, &KXNoteUpdateThread::progress, this, &KXNoteTreeWidget::onLoadProgress, Qt::QueuedConnection);
    // The loader's writer puts the folders into the "notes" table: this thread only
    // builds the tree from them.
    m_loader->setStoreTable(m_notesTable);
    m_loader->setTask(sToken, {m_myNotesRootId});
    // The table and the task are set before this: setStoreTable does nothing once the thread runs,
    // and a run that finds no queued id ends at once.
    m_loader->start(QThread::InheritPriority);
}

// Nothing is added to the tree here; the row appears when onNotifyTreeFolder is called with the
// new folder's id.
void KXNoteTreeWidget::createFolderAtCurrent()
{
    std::shared_ptr<IKXRecord> record = recordAt(m_treeView->currentIndex());
    if (record)
        emit createNewFolder(record->stringValue(QStringLiteral("id")));
}

// Unlike showFolder this reports the row: setCurrentIndex leads to onCurrentRowChanged, which
// emits treeNodeClicked. A call made before My Notes is open is dropped, not remembered.
void KXNoteTreeWidget::selectNodeById(const QString& sID)
{
    if (sID == m_currentId || !m_myNotesIndex.isValid())
        return;
    const QModelIndex index = m_model->findIndex(m_myNotesIndex, sID);
    if (index.isValid())
        m_treeView->setCurrentIndex(index);
}

bool KXNoteTreeWidget::showFolder(const QString& sID)
{
    if (sID == m_currentId || !m_myNotesIndex.isValid())
        return false;
    const QModelIndex index = m_model->findIndex(m_myNotesIndex, sID);
    if (!index.isValid())
        return false;
    // The flag works because the current-row signal is delivered directly: onCurrentRowChanged
    // runs inside selectRow, while the flag is still set. A queued connection would see it cleared
    // and report the row.
    m_bShowingFolder = true;
    selectRow(index);
    m_bShowingFolder = false;
    // onCurrentRowChanged has just set m_currentId if the row became current, so this tells
    // whether the change took place.
    return m_currentId == sID;
}

void KXNoteTreeWidget::reloadFolder(const QString& sToken, const QString& sFolderId)
{
    if (!m_myNotesIndex.isValid() || !m_notesTable)
        return;
    // The walk can start only at a folder whose row is there to take the children; for an empty or
    // unknown id it starts at the root and so also finds the missing folder itself.
    const bool bKnown = !sFolderId.isEmpty() && m_model->findIndex(m_myNotesIndex, sFolderId).isValid();
    auto* loader = new KXNoteUpdateThread(this);
    // Listed so that the destructor can stop it if the panel goes while the walk is on.
    m_reloaders.append(loader);
    // Queued: every batch is handed over before the end, so the loader is still there.
    connect(loader, &KXNoteUpdateThread::updateModelData, this,
            [this, loader](QString sPID) { addUnknownFolders(loader, sPID); }, Qt::QueuedConnection);
    connect(loader, &QThread::finished, this, [this, loader]() {
        // Leaves the list before it is deleted, so the destructor cannot meet a dangling pointer.
        m_reloaders.removeOne(loader);
        loader->deleteLater();
    }, Qt::QueuedConnection);
    loader->setTask(sToken, {bKnown ? sFolderId : m_myNotesRootId});
    loader->start(QThread::InheritPriority);
}

// Handles one batch of a reload. Folders are checked one by one: if A is shown and B is not, only
// B is added, and new sub-folders of A come in A's own batch.
void KXNoteTreeWidget::addUnknownFolders(KXNoteUpdateThread* loader, const QString& sPID)
{
    QList<std::shared_ptr<IKXRecord>> unknown;
    for (const std::shared_ptr<IKXRecord>& record : loader->getRecordList(sPID)) {
        if (!m_model->findIndex(m_myNotesIndex, record->stringValue(QStringLiteral("id"))).isValid())
            unknown.append(record);
    }
    if (unknown.isEmpty())
        return;
    // A reload's loader gets no store table and hence has no writer, so its new folders are stored
    // here.
    m_notesTable->batchAppendRecords(unknown);
    m_model->appendRecords(sPID, unknown);
    m_treeView->viewport()->update();
}

QString KXNoteTreeWidget::currentFolderId() const
{
    const QModelIndex current = m_treeView->currentIndex();
    const std::shared_ptr<IKXRecord> record = isFolderRow(current) ? recordAt(current) : nullptr;
    return record ? record->stringValue(QStringLiteral("id")) : QString();
}

// An area root has no parent row and is left alone, so its fixed name cannot be edited this way.
void KXNoteTreeWidget::renameCurrent()
{
    const QModelIndex current = m_treeView->currentIndex();
    if (!isFolderRow(current) || !recordAt(current))
        return;
    m_treeView->scrollTo(current, QAbstractItemView::EnsureVisible);
    m_treeView->edit(current);
}

QList<QAction*> KXNoteTreeWidget::menuActions() const
{
    return {m_actNewNote, m_actNewFolder, m_actFromTemplate, m_actRename, m_actMove, m_actRemove};
}

void KXNoteTreeWidget::onNotifyTree(QString sID, QString sValue)
{
    m_model->setNodeName(sID, sValue);
    m_treeView->viewport()->update();
}

void KXNoteTreeWidget::onNotifyTreeFolder(QString sID, bool bSelect)
{
    // The tree can show a folder before the writer has stored it. Without this wait the lookup
    // below could miss it. It blocks the panel's thread until the writer's queue is empty.
    waitForStoredFolders();
    std::shared_ptr<IKXRecord> record = m_notesTable ? m_notesTable->getFirstRecord(QStringLiteral("id"), sID) : nullptr;
    if (!record)
        return;
    // Persistent, because the rows added below could make a plain index stale before it is used
    // again.
    const QPersistentModelIndex current = m_treeView->currentIndex();
    const QString sPID = record->stringValue(QStringLiteral("parent"));
    m_model->appendRecords(sPID, {record});
    m_treeView->viewport()->update();

    // The new folder's parent: the row whose menu asked for it, else the current row.
    const QModelIndex parents[] = {m_contextIndex, current};
    for (const QModelIndex& parent : parents) {
        std::shared_ptr<IKXRecord> parentRecord = recordAt(parent);
        // The record was just appended, so the parent's last row is taken as the new folder: with
        // 4 children that is row 3. With no children the row is -1, the index is invalid and the
        // editor does not open.
        const QModelIndex last = m_model->index(m_model->rowCount(parent) - 1, 0, parent);
        if (bSelect && parentRecord && parentRecord->stringValue(QStringLiteral("id")) == sPID && last.isValid()) {
            editRow(last); // the user names the new folder right away
            return;
        }
    }
    // Reached when no naming was asked for or neither candidate is the parent: the current row
    // stays current and is opened.
    if (current.isValid()) {
        selectRow(current);
        m_treeView->expand(current);
    }
}

void KXNoteTreeWidget::onNotifyTreeRemove(QString sID, bool bSelect)
{
    if (sID.isEmpty())
        return;
    const QModelIndex index = m_model->findIndex(m_myNotesIndex, sID);
    // The parent is taken before the removal, after which the index of the removed row must not be
    // used. An area root has no valid parent and is therefore not removed here.
    const QPersistentModelIndex parent = index.parent();
    if (index.isValid() && parent.isValid()) {
        m_model->removeNode(index.row(), parent);
        if (bSelect)
            selectRow(parent);
    }
    m_treeView->viewport()->update();
}

void KXNoteTreeWidget::onNotifyTreeMove(QString sID, bool)
{
    waitForStoredFolders();
    if (sID.isEmpty() || !m_notesTable)
        return;
    std::shared_ptr<IKXRecord> record = m_notesTable->getFirstRecord(QStringLiteral("id"), sID);
    if (!record)
        return;
    // The target comes from the stored record, so the table must already hold the new parent id
    // when this slot is called. The index is persistent because taking a row away above the parent
    // shifts it.
    const QPersistentModelIndex newParent =
        m_model->findIndex(m_myNotesIndex, record->stringValue(QStringLiteral("parent")));
    if (m_model->moveNode(sID, newParent)) {
        m_treeView->expand(newParent);
        m_treeView->viewport()->update();
    }
}

void KXNoteTreeWidget::onUpdateUnRead(int num)
{
    if (num < 1) {
        m_unreadButton->hide();
        return;
    }
    // 99 is shown as a number, 100 and more as dashes.
    m_unreadButton->setText(num > 99 ? QStringLiteral("---") : QString::number(num));
    // Shown before it is placed, since positionUnreadBadge returns early for a hidden badge.
    m_unreadButton->show();
    positionUnreadBadge();
}

void KXNoteTreeWidget::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(e);
}

void KXNoteTreeWidget::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    // When no row is current, m_currentId keeps the last id.
    if (!current.isValid())
        return;
    std::shared_ptr<IKXRecord> record = recordAt(current);
    if (record) {
        m_currentId = record->stringValue(QStringLiteral("id"));
        if (!m_bShowingFolder)
            emit treeNodeClicked(m_currentId);
    }
    // Also done while showFolder holds the report back, so the model follows the current row
    // either way.
    m_model->setSelectedIndex(current);
}

void KXNoteTreeWidget::onUpdateModelData(QString sPID)
{
    if (sPID.isEmpty() || !m_loader)
        return;
    // Taking a batch removes it from the loader, and a batch not yet taken grows. If 200 and then
    // 100 folders of one parent arrive before this slot runs, the first call gets all 300 and the
    // second an empty list.
    const QList<std::shared_ptr<IKXRecord>> records = m_loader->getRecordList(sPID);
    if (!records.isEmpty())
        m_model->appendRecords(sPID, records);
    if (sPID == m_myNotesRootId && !m_myNotesIndex.isValid()) {
        // The root's children are the first batch: open My Notes.
        m_myNotesIndex = m_model->index(0, 0, m_treeView->rootIndex());
        // This also emits treeNodeClicked for My Notes, unless it is the current row already.
        m_treeView->setCurrentIndex(m_myNotesIndex);
        m_treeView->expand(m_myNotesIndex);
        m_sharedIndex = m_model->index(1, 0, m_treeView->rootIndex());
        positionUnreadBadge();
    }
}

void KXNoteTreeWidget::waitForStoredFolders()
{
    // Covers the first load; folders from a reload are stored on this thread and need no wait.
    if (m_loader)
        m_loader->waitForStored();
}

void KXNoteTreeWidget::onLoadProgress(int nLoaded, int nTotal)
{
    m_progressLabel->setText(KXNoteUpdateThread::progressText(nLoaded, nTotal));
    // A total of 0 means the folders are counted while walking and the end is unknown, so the
    // label stays until onFinished. With a known total of 2000 it goes once 2000 are loaded.
    m_progressLabel->setVisible(nTotal <= 0 || nLoaded < nTotal);
}

void KXNoteTreeWidget::onFinished()
{
    // Needed after a walk without a total or a load that ended early, where the counts do not hide
    // the label.
    m_progressLabel->hide();
    selectMyNotesIfNothingCurrent();
    m_sharedIndex = m_model->index(1, 0, m_treeView->rootIndex());
    positionUnreadBadge();
}

void KXNoteTreeWidget::selectMyNotesIfNothingCurrent()
{
    // A row already chosen during loading stays current. The rest serves a load that brought no
    // batch for the root, where onUpdateModelData has not opened My Notes.
    if (m_treeView->currentIndex().isValid())
        return;
    if (!m_myNotesIndex.isValid())
        m_myNotesIndex = m_model->index(0, 0, m_treeView->rootIndex());
    m_treeView->setCurrentIndex(m_myNotesIndex);
    m_treeView->expand(m_myNotesIndex);
}

void KXNoteTreeWidget::onCustomContextMenu(const QPoint& point)
{
    // Kept for the menu's actions, which work on this row and not on the current one. Being
    // persistent, it stays right if a batch of folders changes the rows while the menu is open.
    m_contextIndex = m_treeView->indexAt(point);
    if (!m_contextIndex.isValid())
        return;
    const QString sID = m_model->nodeId(m_model->nodeOf(m_contextIndex));
    // An area root is told by its missing parent, and My Notes among them by its id; any row with
    // a parent counts as a folder.
    const KXRowKind kind = sID == m_myNotesRootId && !m_contextIndex.parent().isValid() ? MyNotesRootRow
                         : !m_contextIndex.parent().isValid()                          ? OtherAreaRootRow
                                                                                       : FolderRow;
    // Same order as the columns of kMenuEntries; From Template has no column. A change here needs
    // the same change there.
    QAction* const entries[] = {m_actNewNote, m_actNewFolder, m_actRename, m_actMove, m_actRemove};
    bool anyShown = false;
    for (int i = 0; i < 5; ++i) {
        entries[i]->setVisible(kMenuEntries[kind][i]);
        anyShown = anyShown || kMenuEntries[kind][i];
    }
    // An area root without entries opens no empty menu.
    if (anyShown)
        m_menu->exec(QCursor::pos());
}

void KXNoteTreeWidget::onTreeViewClicked(const QModelIndex& index)
{
    if (index.isValid())
        positionUnreadBadge();
}

void KXNoteTreeWidget::onActionNewDoc()
{
    std::shared_ptr<IKXRecord> record = recordAt(m_contextIndex);
    if (!record)
        return;
    // Selecting first means that, if the row was not current, treeNodeClicked for this folder goes
    // out before createNewDoc.
    selectRow(m_contextIndex);
    emit createNewDoc(record->stringValue(QStringLiteral("id")));
}

void KXNoteTreeWidget::onActionNewFolder()
{
    std::shared_ptr<IKXRecord> record = recordAt(m_contextIndex);
    if (!record)
        return;
    // m_contextIndex stays on this row, which lets onNotifyTreeFolder find the new folder's parent
    // and open its name editor.
    selectRow(m_contextIndex);
    emit createNewFolder(record->stringValue(QStringLiteral("id")));
}

void KXNoteTreeWidget::onActionNewTemp()
{
}

void KXNoteTreeWidget::onActionMove()
{
    std::shared_ptr<IKXRecord> record = recordAt(m_contextIndex);
    // The row does not move yet; onNotifyTreeMove does that once the table holds the new parent.
    if (record)
        emit moveFolder(record->stringValue(QStringLiteral("id")), record->stringValue(QStringLiteral("parent")));
}

void KXNoteTreeWidget::onActionRename()
{
    if (!recordAt(m_contextIndex))
        return;
    m_treeView->scrollTo(m_contextIndex, QAbstractItemView::EnsureVisible);
    m_treeView->edit(m_contextIndex);
}

void KXNoteTreeWidget::onActionRemove()
{
    std::shared_ptr<IKXRecord> record = recordAt(m_contextIndex);
    // The row stays until onNotifyTreeRemove is called for this id.
    if (record)
        emit removeFolder(record->stringValue(QStringLiteral("id")));
}

void KXNoteTreeWidget::onDropFromTree(QString sId, QString sDId)
{
    // An area root is not a folder that can move, and a folder cannot go into itself
    // or one of its own sub-folders: such a drop never reaches the service.
    if (isAreaRoot(sId) || m_model->isInside(sDId, sId)) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("tree drop refused: %1 onto %2").arg(sId, sDId));
        return;
    }
    emit dropFromTree(sId, sDId);
}

void KXNoteTreeWidget::retranslateUi()
{
    m_actNewNote->setText(tr("New Note"));
    m_actNewFolder->setText(tr("New Folder"));
    m_actFromTemplate->setText(tr("From Template"));
    m_actRename->setText(tr("Rename"));
    m_actMove->setText(tr("Move"));
    m_actRemove->setText(tr("Remove"));
    // The constructor gets here before initTreeData has supplied the root id, so My Notes is
    // skipped then. The area names are data in the model and do not follow a language change
    // unless they are set again.
    if (!m_myNotesRootId.isEmpty())
        m_model->setNodeName(m_myNotesRootId, tr("My Notes"));
    m_model->setNodeName(QString::fromLatin1(kSharedRoot), tr("Shared To Me"));
    m_model->setNodeName(QString::fromLatin1(kMyShareRoot), tr("My Share"));
    m_model->setNodeName(QString::fromLatin1(kTrashRoot), tr("Recycle Bin"));
    // The badge's distance from the row's left edge depends on the language.
    positionUnreadBadge();
}

void KXNoteTreeWidget::positionUnreadBadge()
{
    // isHidden tells whether the badge itself was hidden, not whether it is on screen, so it is
    // also placed while the whole panel is not shown.
    if (!m_sharedIndex.isValid() || m_unreadButton->isHidden())
        return;
    // The row's place is in the tree's viewport; the badge is a child of the panel.
    const QRect r = m_treeView->visualRect(m_sharedIndex);
    const QPoint at = m_treeView->viewport()->mapTo(this, r.topLeft());
    const bool english = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::Language) == QLatin1String("EN");
    // The offsets are fixed, not measured from the name. A row at (0, 44) puts the badge at (120,
    // 52) in English and at (95, 52) otherwise.
    m_unreadButton->move(at.x() + (english ? 120 : 95), at.y() + 8);
    m_unreadButton->raise();
}

void KXNoteTreeWidget::selectRow(const QModelIndex& index)
{
    m_treeView->scrollTo(index, QAbstractItemView::EnsureVisible);
    // onCurrentRowChanged runs within this call, so m_currentId is up to date when selectRow
    // returns.
    m_treeView->setCurrentIndex(index);
}

void KXNoteTreeWidget::editRow(const QModelIndex& index)
{
    selectRow(index);
    m_treeView->edit(index);
}

// Null when the model has no node for the index or the node holds no record; callers have to test
// for it.
std::shared_ptr<IKXRecord> KXNoteTreeWidget::recordAt(const QModelIndex& index) const
{
    KXNoteTreeNode* node = m_model->nodeOf(index);
    return node ? node->record() : nullptr;
}

bool KXNoteTreeWidget::isFolderRow(const QModelIndex& index) const
{
    // The area roots are the top-level rows; folders sit below My Notes.
    return index.isValid() && index.parent().isValid();
}

// Goes by id, unlike isFolderRow, because a drop brings ids and no index.
bool KXNoteTreeWidget::isAreaRoot(const QString& sID) const
{
    return sID == m_myNotesRootId || sID == QLatin1String(kSharedRoot) || sID == QLatin1String(kMyShareRoot)
        || sID == QLatin1String(kTrashRoot);
}
