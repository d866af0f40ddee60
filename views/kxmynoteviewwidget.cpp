/*
 * Turns user actions on the note list into queued commands and their answers into rows, pages and
 * signals. processCmdResult() takes each finished command and, searches aside, finds its handler
 * in kResultRoutes. Handlers update the local store table where needed, read the rows again
 * through reloadList() or showSearchResults(), and tell the folder tree and the page frame by
 * signals. m_searching says which of these two list states a refresh has to restore. initView()
 * has to succeed before the list, the menus and the proxy can be used.
 */
#include "views/kxmynoteviewwidget.h"

#include "host/ikxsingleton.h"
#include "common/kxcustomaction.h"
#include "host/kxmeridian.h"
#include "views/kxmynotelistviewdelegate.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteproxymodel.h"
#include "views/kxnotearealist.h"
#include "common/kxnotedragformats.h"
#include "common/kxnoteeventcatalogue.h"
#include "views/kxnotedraglistview.h"
#include "tree/kxnotefiledialog.h"
#include "service/kxnotelimits.h"
#include "service/kxnoterecords.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnotesearchhit.h"
#include "views/kxnotesqlfilter.h"
#include "views/kxnotetablemodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPair>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Worker = KXNoteViewWidgetPrivate;

// Values of the rows' "type" field. applySort() sorts that field ascending, so folders come first
// because 1 is below 2.
const int kFolder = 1;
const int kNote = 2;

// The commands that can leave the folder tree different from the service when their outcome is
// unknown.
bool isFolderChange(int cmdType)
{
    return cmdType == Worker::CmdCreateFolder || cmdType == Worker::CmdRenameFolder
           || cmdType == Worker::CmdMoveFolder || cmdType == Worker::CmdDeleteFolder;
}

// Context of the folder commands: a new folder asked for by the tree; a deleted
// folder's parent to be selected in the tree.
const char kFromTree[] = "fromTree";
const char kSelect[] = "select";

} // namespace

// Shared by all views of this class. When set, chooseFolder() calls it instead of opening the
// folder dialog.
KXMyNoteViewWidget::FolderChooser KXMyNoteViewWidget::s_folderChooser;

// The flag chooses what a failure does: true calls showNetError(), false shows a tip and then the
// stored state again. CmdSearch has no row because processCmdResult() handles it before it reads
// this table.
const KXMyNoteViewWidget::ResultRoute KXMyNoteViewWidget::kResultRoutes[] = {
    {Worker::CmdCreateNote, &KXMyNoteViewWidget::onNoteCreated, false},
    {Worker::CmdListFolder, &KXMyNoteViewWidget::onFolderListed, true},
    {Worker::CmdMoveNote, &KXMyNoteViewWidget::onNoteMoved, false},
    {Worker::CmdDeleteNote, &KXMyNoteViewWidget::onNoteDeleted, false},
    {Worker::CmdCreateFolder, &KXMyNoteViewWidget::onFolderCreated, false},
    {Worker::CmdRenameFolder, &KXMyNoteViewWidget::onFolderRenamed, false},
    {Worker::CmdMoveFolder, &KXMyNoteViewWidget::onFolderMoved, false},
    {Worker::CmdDeleteFolder, &KXMyNoteViewWidget::onFolderDeleted, false},
};

KXMyNoteViewWidget::KXMyNoteViewWidget(QWidget* parent)
    : KXNoteViewWidget(parent)
{
}

KXMyNoteViewWidget::~KXMyNoteViewWidget() = default;

void KXMyNoteViewWidget::setFolderChooser(FolderChooser chooser)
{
    s_folderChooser = std::move(chooser);
}

void KXMyNoteViewWidget::initView()
{
    // connectSignals() casts m_proxy back to the type created here, so the two places have to
    // change together.
    m_sourceModel = bindStoreTable(QStringLiteral("notes"), std::make_unique<KXMyNoteProxyModel>());
    if (!m_sourceModel)
        return;

    m_listView = createListView();
    m_listView->setDragFormat(QString::fromLatin1(KXNoteDragFormats::FileMove));
    // Taller rows: a note shows a line of its text under its name (style sheet).
    m_listView->setProperty("kxPreviewRows", true);
    m_listView->setModel(m_proxy);

    buildEmptyPage();
    m_addButton = new QPushButton(this);
    m_addButton->setFixedSize(74, 74);
    m_addButton->setObjectName(QStringLiteral("KXNoteAddButton"));
    m_addButton->hide();
    m_menus = new KXMyNoteMenus(this);
    m_contextMenu = m_menus->contextMenu();
    // setItemDelegate() takes no ownership; the list is the delegate's parent and deletes it.
    m_delegate = new KXMyNoteListViewDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);
    buildSearchLabels();
    // Comes last because it uses the menus, buttons, delegate and list made above.
    connectSignals();
}

void KXMyNoteViewWidget::buildEmptyPage()
{
    m_newNoteButton = new QPushButton(tr("New Note"), m_emptyPage);
    m_newNoteButton->setObjectName(QStringLiteral("NoteDefaultPushButton"));
    m_emptyLabel = buildEmptyLabel(tr("No Content"));
    // The button sits under the label, before the lower stretch.
    auto* layout = static_cast<QVBoxLayout*>(m_emptyPage->layout());
    layout->setSpacing(15);
    // setAlignment() finds the label only once it is in this layout, so buildEmptyLabel() has to
    // run before this.
    layout->setAlignment(m_emptyLabel, Qt::AlignHCenter);
    layout->insertWidget(2, m_newNoteButton, 0, Qt::AlignHCenter);
    // Without this policy the page would not emit customContextMenuRequested, and a right click in
    // an empty folder would open no menu.
    m_emptyPage->setContextMenuPolicy(Qt::CustomContextMenu);
}

void KXMyNoteViewWidget::connectSignals()
{
    using Slot = void (KXMyNoteViewWidget::*)();
    // Indexed by Entry, so a new entry needs its slot at the same position. The add menu can share
    // the table because NewEntry values 0 to 2 meet the slots of NewNote, NewFolder and
    // FromTemplate.
    static const Slot kEntrySlots[KXMyNoteMenus::EntryCount] = {
        &KXMyNoteViewWidget::onActionNewDoc, &KXMyNoteViewWidget::onActionNewFolder,
        &KXMyNoteViewWidget::onActionNewTemp, &KXMyNoteViewWidget::onActionRename,
        &KXMyNoteViewWidget::onActionMove, &KXMyNoteViewWidget::onActionRemove,
        &KXMyNoteViewWidget::onActionShare, &KXMyNoteViewWidget::onActionHistory};
    for (int i = 0; i < KXMyNoteMenus::EntryCount; ++i)
        connect(m_menus->action(KXMyNoteMenus::Entry(i)), &QAction::triggered, this, kEntrySlots[i]);
    // The add menu offers the first three entries of the context menu.
    for (int i = 0; i < KXMyNoteMenus::NewEntryCount; ++i)
        connect(m_menus->newAction(KXMyNoteMenus::NewEntry(i)), &QAction::triggered, this, kEntrySlots[i]);
    connect(m_newNoteButton, &QPushButton::clicked, this, &KXMyNoteViewWidget::onButtonNewDoc);
    auto* proxy = static_cast<KXMyNoteProxyModel*>(m_proxy);
    connect(proxy, &KXMyNoteProxyModel::beginSetData, this, &KXMyNoteViewWidget::onBeginSetData);
    connect(proxy, QOverload<QModelIndex>::of(&KXNoteProxyModel::finishEdit), this,
            &KXMyNoteViewWidget::onFinishEdit);
    connect(m_addButton, &QPushButton::clicked, this, &KXMyNoteViewWidget::onShowAddMenu);
    connect(m_emptyPage, &QWidget::customContextMenuRequested, this, &KXNoteViewWidget::onCustomContextMenu);
    connect(m_listView, &KXNoteListView::dragFileEvent, this, &KXMyNoteViewWidget::onDragFileEvent);
    // An edit closed without committing (Escape) still ends the new folder's first edit.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, [this] { noticeNewFolder(); });
    // The note on the page is the last one this view asked the frame to show.
    connect(this, &KXNoteViewWidget::nodeClicked, this, [this](const QString& sUrl) { m_openPageId = sUrl; });
    connect(m_listView->verticalScrollBar(), &QScrollBar::valueChanged, this, &KXMyNoteViewWidget::onListScrolled);
    connect(m_listView, &KXNoteListView::movedPastLastRow, this, &KXMyNoteViewWidget::onMovedPastLastHit);
}

KXNoteListView* KXMyNoteViewWidget::createListView()
{
    m_listView = new KXNoteDragListView(this);
    return KXNoteViewWidget::createListView();
}

// Only queues the request; the rows appear when onFolderListed() gets the answer.
// m_currentFolderId changes right away, so a note or folder created in the meantime already goes
// into the new folder.
void KXMyNoteViewWidget::openFolder(const QString& sFolderId)
{
    hideSearchLabels();
    showLoading();
    queue(Worker::CmdListFolder, sFolderId);
    m_currentFolderId = sFolderId;
    if (m_rootFolderId.isEmpty()) {
        // The first folder ever opened is the user's root.
        m_rootFolderId = sFolderId;
        KXNoteFileDialog::setRootFolderId(sFolderId);
    }
}

// A null record stands for the root folder. The key is only remembered, not searched for; an empty
// one makes onSearchFinished() drop the answer of a search still on its way.
void KXMyNoteViewWidget::loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey)
{
    m_searchKey = sKey;
    m_currentFolderId = record ? record->stringValue(QStringLiteral("id")) : m_rootFolderId;
    openFolder(m_currentFolderId);
}

// Shows the current folder from the local store, without a request to the service, and ends search
// mode. Whatever a handler wants to see in the list has to be in the store before it calls this.
void KXMyNoteViewWidget::reloadList()
{
    if (!m_sourceModel)
        return;
    // Reading the rows again interrupts the first edit of a new folder, so the tree hears of that
    // folder now.
    noticeNewFolder();
    const QString folder = m_currentFolderId.isEmpty() ? m_rootFolderId : m_currentFolderId;
    m_sourceModel->setFilter(KXNoteSqlFilter::equals(QStringLiteral("parent"), folder));
    m_proxy->selectAll();
    m_searching = false;
    m_closeMatch.clear();
    hideSearchLabels();
    if (m_proxy->rowCount() == 0) {
        showEmpty(tr("No Content"));
        // The empty id also empties m_openPageId, through the connection made in connectSignals().
        emit nodeClicked(QString(), QStringLiteral("DOC"), false);
        return;
    }
    showPage(m_listView);
    applySort();
}

void KXMyNoteViewWidget::refreshList()
{
    if (m_searching)
        showSearchResults(true);
    else
        reloadList();
}

// In search mode the search starts again from its first page. If a folder opened from the hits
// failed to load, m_searching is still set but loadArea() has emptied the key; search() then goes
// on to openFolder(), so the retry still loads that folder.
void KXMyNoteViewWidget::retryLoad()
{
    if (m_searching) {
        search(m_searchKey);
        return;
    }
    const QString folder = m_currentFolderId.isEmpty() ? m_rootFolderId : m_currentFolderId;
    if (!folder.isEmpty())
        openFolder(folder);
}

void KXMyNoteViewWidget::showEmpty(const QString& sText)
{
    // showSearchResults() sets this flag after its call here, because a value set earlier would be
    // lost. retranslateUi() picks the text of the empty page by it.
    m_emptyAfterSearch = false;
    hideSearchLabels();
    showPage(m_emptyPage);
    m_emptyLabel->setText(sText);
}

Qt::SortOrder KXMyNoteViewWidget::defaultSortOrder() const
{
    // Sort type 1 goes by time, newest first; the others go by name, A to Z.
    return m_sortType == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void KXMyNoteViewWidget::applySort()
{
    // Folders first; then newest or A to Z unless the other direction was chosen; ties
    // by name, then by id, so rows of one time always come out in one order.
    const bool byTime = m_sortType == 1;
    const Qt::SortOrder order = effectiveSortOrder();
    const int name = m_proxy->fieldIndex(QStringLiteral("name"));
    KXNoteProxyModel::SortKeys keys{{m_proxy->fieldIndex(QStringLiteral("type")), Qt::AscendingOrder},
                                    {byTime ? m_proxy->fieldIndex(QStringLiteral("updated_at")) : name, order}};
    // By time the keys are type, updated_at, name, id. By name they are type, name, id, since the
    // name is the second key already. The chosen direction applies to the second key alone.
    if (byTime)
        keys.append({name, Qt::AscendingOrder});
    keys.append({m_proxy->fieldIndex(QStringLiteral("id")), Qt::AscendingOrder});
    m_proxy->setSortKeys(keys);
}

// Takes the first note in display order, so the rows have to be sorted already; reloadList() does
// that. Folders sort first and are passed over. In a list without notes nothing is opened.
void KXMyNoteViewWidget::openFirstNote()
{
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex index = m_proxy->index(row, 0);
        if (rowType(index) == kNote) {
            makeCurrent(index);
            openNote(index);
            return;
        }
    }
}

void KXMyNoteViewWidget::handleClicked(const QModelIndex& index)
{
    if (!index.isValid() || m_proxy->fieldIndex(QStringLiteral("type")) < 0)
        return;
    // A single click on a folder only empties the page; handleDoubleClicked() is what opens the
    // folder.
    if (rowType(index) == kNote)
        openNote(index);
    else
        emit nodeClicked(QString(), QStringLiteral("FOLDER"), false);
}

void KXMyNoteViewWidget::handleDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || rowType(index) != kFolder)
        return;
    const QString id = rowId(index);
    const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), id);
    if (!record)
        return;
    loadArea(record, QString());
    emit folderClicked(id);
}

// Follows a title change on the open page, and only while that note's row is the current one. The
// row on screen and the store are both changed, the store only if its name differs.
void KXMyNoteViewWidget::updateTitle(const QString& sPageId, const QString& sTitle)
{
    if (sPageId.isEmpty() || !m_listView)
        return;
    const QModelIndex current = m_listView->currentIndex();
    if (!current.isValid() || rowField(current, QStringLiteral("page_id")) != sPageId)
        return;
    m_proxy->setEditData(current.sibling(current.row(), m_proxy->fieldIndex(QStringLiteral("name"))), sTitle);
    const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), rowId(current));
    if (record && record->stringValue(QStringLiteral("name")) != sTitle)
        m_table->setFieldValue(record, QStringLiteral("name"), sTitle);
}

// Finds the note by its page id, whichever row is current. A note outside the rows shown is
// changed in the store alone, and its row has the new values when its folder is read again.
void KXMyNoteViewWidget::updateSavedNote(const QString& sPageId, const QString& sUpdatedAt, const QString& sPreview)
{
    const std::shared_ptr<IKXRecord> record =
        sPageId.isEmpty() || !m_table ? nullptr : m_table->getFirstRecord(QStringLiteral("page_id"), sPageId);
    if (!record)
        return;
    // Field and value (null: left as it is); the time as a listing shows it.
    const QString sTime = KXNoteRecords::convertTime(sUpdatedAt, false);
    // An empty time is turned into a null string so that the loop skips it. For the preview the
    // difference counts: a null string keeps the old line, while an empty one that is not null
    // clears it.
    const QPair<QString, QString> changes[] = {
        {QStringLiteral("updated_at"), sTime.isEmpty() ? QString() : sTime},
        {QStringLiteral("reserved5"), sPreview},
    };
    const QModelIndex row = m_proxy->findRow(QStringLiteral("page_id"), sPageId);
    for (const auto& change : changes) {
        if (change.second.isNull())
            continue;
        // The store for the next select of the rows, the model for the row on screen.
        m_table->setFieldValue(record, change.first, change.second);
        if (row.isValid())
            m_proxy->setEditData(row.sibling(row.row(), m_proxy->fieldIndex(change.first)), change.second);
    }
}

void KXMyNoteViewWidget::newFromTemplate() {}

// An invalid index stands for the empty area. The row's type is asked for only when there is a
// row.
void KXMyNoteViewWidget::prepareContextMenu(const QModelIndex& index)
{
    m_menus->prepare(index.isValid(), index.isValid() && rowType(index) == kFolder, m_searching);
}

void KXMyNoteViewWidget::onShowAddMenu()
{
    // With the button fixed at 74 by 74, the menu opens 104 pixels to the left of the button's top
    // left corner and 54 above it. pos() is relative to this widget, the button's parent, hence
    // mapToGlobal() of this widget below.
    const QPoint pos = m_addButton->pos() - QPoint(m_addButton->width() + 30, m_addButton->height() - 20);
    m_menus->newMenu()->exec(mapToGlobal(pos));
}

void KXMyNoteViewWidget::onActionNewDoc()
{
    sendEvent(KXNoteEvent::rightCreateDoc);
    createNote(QString());
}

void KXMyNoteViewWidget::onActionNewFolder()
{
    sendEvent(KXNoteEvent::rightCreateFolder);
    createFolder(QString());
}

void KXMyNoteViewWidget::onActionNewTemp() {}

// Makes the same request as onActionNewDoc(), but reports no event.
void KXMyNoteViewWidget::onButtonNewDoc()
{
    createNote(QString());
}

void KXMyNoteViewWidget::retranslateUi()
{
    KXNoteViewWidget::retranslateUi();
    // The widgets below exist only after a successful initView().
    if (!m_newNoteButton)
        return;
    m_newNoteButton->setText(tr("New Note"));
    m_emptyLabel->setText(m_emptyAfterSearch ? tr("No Search Data") : tr("No Content"));
    m_menus->retranslate();
    // updateHitCount() also shows its labels, so it is called only when the count is on screen
    // already.
    if (m_searching && m_hitCountLabel->isVisible())
        updateHitCount();
}

void KXMyNoteViewWidget::createNote(const QString& sParentId)
{
    // An empty parent means the folder now open. The list changes only when onNoteCreated() gets
    // the answer.
    queue(Worker::CmdCreateNote, sParentId.isEmpty() ? m_currentFolderId : sParentId);
}

void KXMyNoteViewWidget::createFolder(const QString& sParentId)
{
    // A parent id comes with requests made from the tree, an empty one with requests made from the
    // list. The flag travels in the command's context, and onFolderCreated() reads it to decide
    // whether the name is edited in the list.
    const bool fromTree = !sParentId.isEmpty();
    queue(Worker::CmdCreateFolder, fromTree ? sParentId : m_currentFolderId, QString(), tr("New Folder"), QString(),
          {{kFromTree, fromTree}});
}

void KXMyNoteViewWidget::onActionRename()
{
    sendEvent(KXNoteEvent::rightFolderRename);
    const QModelIndex current = m_listView->currentIndex();
    // Notes are renamed in their page: only folder rows open an editor here.
    if (current.isValid() && rowType(current) == kFolder)
        m_listView->edit(current);
}

void KXMyNoteViewWidget::onBeginSetData(const QModelIndex& index, const QVariant& var)
{
    if (!index.isValid() || m_proxy->fieldIndex(QStringLiteral("type")) < 0)
        return;
    // A note title is saved with its page; the service has no list rename for it.
    if (rowType(index) != kFolder)
        return;
    const QString id = rowId(index);
    const QString name = var.toString();
    // The new name reaches the store in onFolderRenamed(), after the service has accepted it. If
    // the request fails, showStoredState() puts the stored name back on screen.
    queue(Worker::CmdRenameFolder, id, QString(), name);
}

void KXMyNoteViewWidget::renameFolder(const QString& sFolderId, const QString& sName)
{
    if (sFolderId.isEmpty() || sName.isEmpty())
        return;
    queue(Worker::CmdRenameFolder, sFolderId, QString(), sName);
    showWaitTip(3);
}

void KXMyNoteViewWidget::onFinishEdit(const QModelIndex& index)
{
    // The edits of other rows end here too; only the folder just created still has to be
    // announced.
    if (index.isValid() && rowId(index) == m_newFolderEditId)
        noticeNewFolder();
}

// Tells the tree about a folder created in the list, once its first edit is over. Several paths
// lead here, such as a committed edit, a closed editor or a reload, and the first one to arrive
// sends the signal; the rest find the id empty.
void KXMyNoteViewWidget::noticeNewFolder()
{
    if (m_newFolderEditId.isEmpty())
        return;
    const QString id = m_newFolderEditId;
    // Cleared before the signal, so a slot that leads back into a reload does not announce the
    // folder a second time.
    m_newFolderEditId.clear();
    emit notifyTreeFolder(id, false);
}

void KXMyNoteViewWidget::onActionMove()
{
    sendEvent(KXNoteEvent::rightMove);
    const QModelIndex current = m_listView->currentIndex();
    if (!current.isValid())
        return;
    const QString id = rowId(current);
    const QString dest = chooseFolder(rowType(current) == kFolder ? id : QString());
    // An empty answer means that no folder was chosen. Moving a row to the open folder or a folder
    // into itself sends no request.
    if (dest.isEmpty() || dest == m_currentFolderId || dest == id || m_proxy->fieldIndex(QStringLiteral("type")) < 0)
        return;
    queueMove(id, rowType(current), dest);
}

// Despite the name, sId may also be a folder: the type comes from the stored record, so the item
// needs no row in the list. A drop on the item itself or on the parent it already has sends no
// request.
void KXMyNoteViewWidget::dropFileOnFolder(const QString& sId, const QString& sDestId)
{
    const std::shared_ptr<IKXRecord> record = m_table ? m_table->getFirstRecord(QStringLiteral("id"), sId) : nullptr;
    if (!record)
        return;
    sendEvent(KXNoteEvent::docListDrag);
    if (record->stringValue(QStringLiteral("parent")) == sDestId || sId == sDestId)
        return;
    queueMove(sId, record->intValue(QStringLiteral("type")), sDestId);
    showWaitTip(8);
}

void KXMyNoteViewWidget::onDragFileEvent(const QString& sId, const QString& sDstId)
{
    if (!sId.isEmpty() && !sDstId.isEmpty())
        dropFileOnFolder(sId, sDstId);
}

void KXMyNoteViewWidget::dropFolderOnFolder(const QString& sId, const QString& sDestId)
{
    if (sId.isEmpty() || sDestId.isEmpty() || sId == sDestId || !m_table)
        return;
    const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), sId);
    if (!record || record->stringValue(QStringLiteral("parent")) == sDestId)
        return;
    queueMove(sId, kFolder, sDestId);
    showWaitTip(10);
}

void KXMyNoteViewWidget::moveFolderTo(const QString& sFolderId, const QString& sOldParentId)
{
    if (sFolderId.isEmpty())
        return;
    const QString dest = chooseFolder(sFolderId);
    if (dest.isEmpty() || dest == sOldParentId || dest == sFolderId)
        return;
    queueMove(sFolderId, kFolder, dest);
    showWaitTip(10);
}

// The two commands keep their ids in different places. A folder move has the folder in sText1 and
// its target in sText4; a note move has the target in sText1 and the note in sText2.
void KXMyNoteViewWidget::queueMove(const QString& sId, int nType, const QString& sDestId)
{
    if (nType == kFolder)
        queue(Worker::CmdMoveFolder, sId, QString(), QString(), sDestId);
    else
        queue(Worker::CmdMoveNote, sDestId, sId);
}

void KXMyNoteViewWidget::onActionRemove()
{
    sendEvent(KXNoteEvent::rightDelete);
    const QModelIndex current = m_listView->currentIndex();
    if (!current.isValid())
        return;
    // Asked before the confirmation, so the user is not made to confirm a deletion that is then
    // refused.
    if (m_proxy->fieldIndex(QStringLiteral("type")) >= 0 && rowType(current) == kFolder
        && refuseNonEmptyFolder(rowId(current)))
        return;
    const KXStandardButton answer = KXQMessageBox::question(
        tr("Do you want to delete the selected file(s)?"), KXOk | KXCancel, KXOk, tr("Remove"), nullptr);
    if (answer != KXOk || m_proxy->fieldIndex(QStringLiteral("type")) < 0)
        return;
    if (rowType(current) == kFolder)
        queue(Worker::CmdDeleteFolder, rowId(current), QString(), QString(), QString(), {{kSelect, false}});
    else
        queue(Worker::CmdDeleteNote, QString(), rowId(current));
}

// Returns true when it has refused and shown the tip. It looks for one stored record whose parent
// is this folder, so false means only that the store knows of no child, not that the service has
// none.
bool KXMyNoteViewWidget::refuseNonEmptyFolder(const QString& sFolderId)
{
    if (sFolderId.isEmpty() || !m_table || !m_table->getFirstRecord(QStringLiteral("parent"), sFolderId))
        return false;
    KXQOperationTip::showTipWidget(this, tr("This folder still holds folders or notes, and only an empty folder"
                                            " can be deleted. Move or delete what it holds first."),
                                   KXQOperationTip::Kind::Info, 4);
    return true;
}

void KXMyNoteViewWidget::deleteFolder(const QString& sFolderId, bool bSelect)
{
    if (sFolderId.isEmpty())
        return;
    queue(Worker::CmdDeleteFolder, sFolderId, QString(), QString(), QString(), {{kSelect, bSelect}});
    showWaitTip(10);
}

// Empty when the store does not know the folder.
QString KXMyNoteViewWidget::parentIdOf(const QString& sFolderId) const
{
    const std::shared_ptr<IKXRecord> record = m_table ? m_table->getFirstRecord(QStringLiteral("id"), sFolderId) : nullptr;
    return record ? record->stringValue(QStringLiteral("parent")) : QString();
}

// Every handler runs inside this call, where finishedCommand() gives the request that the answer
// belongs to. A command type without a row in the table only closes the tip.
void KXMyNoteViewWidget::processCmdResult(int cmdType, int res, QVariant var)
{
    KXQOperationTip::closeTip();
    if (cmdType == Worker::CmdSearch) {
        onSearchFinished(res, var);
        return;
    }
    for (const ResultRoute& route : kResultRoutes) {
        if (route.cmdType != cmdType)
            continue;
        // A listing cut at a bound shows what came, and says so.
        const bool bCut = res == KXNoteLimits::TooMuch && cmdType == Worker::CmdListFolder;
        // A cut listing takes the same path as a full one, so its rows are shown first and the tip
        // about the limit comes on top of them.
        if (KXNoteResult::succeeded(res) || bCut) {
            (this->*route.onSuccess)(var);
            if (bCut)
                showResultTip(res);
            return;
        }
        // A failed change leaves table, list and tree as they were. Without a readable
        // answer (a dropped connection, a broken body) the service may have made it
        // all the same.
        if (res < 0 && isFolderChange(cmdType))
            m_folderChangeUnconfirmed = true;
        if (route.netErrorOnFailure) {
            showNetError(res);
            return;
        }
        showResultTip(res);
        showStoredState(cmdType);
        return;
    }
}

// Puts list and tree back to what the store holds after a failed change. For a rename, the tree is
// sent the stored name again; for example, a folder "A" retyped as "B" shows "A" once more.
void KXMyNoteViewWidget::showStoredState(int cmdType)
{
    // A name typed into the tree or the list is on screen already; what the store holds
    // is what the service keeps.
    const _KXNoteCommandNodeImp* cmd = finishedCommand();
    if (cmdType == Worker::CmdRenameFolder && cmd && !cmd->sText1.isEmpty()) {
        const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), cmd->sText1);
        if (record)
            emit notifyTree(cmd->sText1, record->stringValue(QStringLiteral("name")));
    }
    // Outside a search only the list or the empty page is read again. Any other page, such as the
    // one openFolder() puts up while it waits, is left for its own answer to replace.
    if (m_searching)
        showSearchResults();
    else if (m_pageStack->currentWidget() == static_cast<QWidget*>(m_listView)
             || m_pageStack->currentWidget() == m_emptyPage)
        reloadList();
}

void KXMyNoteViewWidget::onNoteCreated(const QVariant& var)
{
    reloadList();
    // The id is looked up among the rows just read. If the user has gone to another folder
    // meanwhile, there is no such row: the note is not opened and noteCreated is not sent.
    const QModelIndex row = findRow(var.toString());
    if (row.isValid()) {
        makeCurrent(row);
        openNote(row);
        emit noteCreated(rowField(row, QStringLiteral("page_id")));
    }
}

void KXMyNoteViewWidget::onFolderListed(const QVariant& var)
{
    // The first listing that works after a folder change with an unclear outcome sends
    // treeMayDiffer, once. By then the service is answering again.
    if (m_folderChangeUnconfirmed) {
        m_folderChangeUnconfirmed = false;
        emit treeMayDiffer();
    }
    const QString folder = var.toString();
    // The answer names the folder it lists; an empty name stands for the root.
    m_currentFolderId = folder.isEmpty() ? m_rootFolderId : folder;
    reloadList();
    if (m_proxy->rowCount() > 0)
        openFirstNote();
    // A folder holding only folders: no note of another folder stays on the page.
    if (m_proxy->rowCount() > 0 && !hasNoteRow())
        emit nodeClicked(QString(), QStringLiteral("DOC"), false);
    // openFirstNote() may have scrolled down to a note below many folders; this brings the folders
    // back into view.
    m_listView->scrollToTop();
}

bool KXMyNoteViewWidget::hasNoteRow() const
{
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (rowType(m_proxy->index(row, 0)) == kNote)
            return true;
    }
    return false;
}

void KXMyNoteViewWidget::onNoteMoved(const QVariant&)
{
    reloadList();
    KXQOperationTip::showTipNodelay(this, tr("Move success"), KXQOperationTip::Kind::Success, 3);
}

void KXMyNoteViewWidget::onNoteDeleted(const QVariant& var)
{
    const QString id = var.toString();
    if (id.isEmpty())
        return;
    // The page id is read before the record is removed, as the store cannot give it afterwards.
    const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), id);
    const QString pageId = record ? record->stringValue(QStringLiteral("page_id")) : QString();
    m_table->removeRecords(QStringLiteral("id"), id);
    reloadList();
    // The note went to the bin: its page is not shown any longer.
    emit pageRemoved(pageId);
}

void KXMyNoteViewWidget::onFolderCreated(const QVariant& var)
{
    const QString id = var.toString();
    // A folder asked for by the tree is announced at once, with true, and the list is not read
    // again. One made in the list is announced with false, normally after its first edit.
    if (contextFlag(kFromTree)) {
        emit notifyTreeFolder(id, true);
        return;
    }
    reloadList();
    const QModelIndex row = findRow(id);
    // The new folder is not among the rows shown, so there is no edit to wait for and the tree is
    // told now.
    if (!row.isValid()) {
        emit notifyTreeFolder(id, false);
        return;
    }
    makeCurrent(row);
    // Set after reloadList(), which would otherwise announce the folder before its name was typed.
    // It is set before edit(), so that the end of the edit finds it.
    m_newFolderEditId = id;
    m_listView->edit(row);
}

void KXMyNoteViewWidget::onFolderRenamed(const QVariant& var)
{
    const QString id = var.toString();
    const _KXNoteCommandNodeImp* cmd = finishedCommand();
    // The answer brings only the id, so the new name is taken from the request. Comparing the ids
    // makes sure that the two belong together.
    if (cmd && cmd->sText1 == id && !cmd->sText3.isEmpty()) {
        const QString name = cmd->sText3;
        const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), id);
        if (record)
            m_table->setFieldValue(record, QStringLiteral("name"), name);
        const QModelIndex row = findRow(id);
        if (row.isValid())
            m_proxy->setEditData(row.sibling(row.row(), m_proxy->fieldIndex(QStringLiteral("name"))), name);
        emit notifyTree(id, name);
    }
    if (m_searching)
        showSearchResults(true);
    else
        reloadList();
}

void KXMyNoteViewWidget::onFolderMoved(const QVariant& var)
{
    reloadList();
    emit notifyTreeMove(var.toString(), true);
}

void KXMyNoteViewWidget::onFolderDeleted(const QVariant& var)
{
    const bool select = contextFlag(kSelect);
    const QString id = var.toString();
    if (id.isEmpty())
        return;
    // Removed before the reload, which reads the store again and would bring the row back.
    m_table->removeRecords(QStringLiteral("id"), id);
    emit notifyTreeRemove(id, select);
    reloadList();
}

// Fills one command and hands it to the queue; the texts mean what the command type makes of them.
// The context is not needed for the request itself: handlers read it back through contextFlag()
// when the answer comes.
void KXMyNoteViewWidget::queue(int cmdType, const QString& s1, const QString& s2, const QString& s3,
                               const QString& s4, const QVariantMap& context)
{
    auto cmd = makeCommand(cmdType);
    cmd->sText1 = s1;
    cmd->sText2 = s2;
    cmd->sText3 = s3;
    cmd->sText4 = s4;
    cmd->context = context;
    enqueue(cmd);
}

// Of use only while an answer is being handled. No finished command, or a key that was not set,
// counts as false.
bool KXMyNoteViewWidget::contextFlag(const char* sKey) const
{
    const _KXNoteCommandNodeImp* cmd = finishedCommand();
    return cmd && cmd->context.value(QLatin1String(sKey)).toBool();
}

void KXMyNoteViewWidget::sendEvent(const char* sName)
{
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(sName), QString(), false);
}

// Shown after a request is queued; processCmdResult() closes it as soon as a command ends.
void KXMyNoteViewWidget::showWaitTip(int nDuration)
{
    KXQOperationTip::showTipWidget(this, tr("Please wait later..."), KXQOperationTip::Kind::Waiting, nDuration);
}

QString KXMyNoteViewWidget::chooseFolder(const QString& sMovingFolderId)
{
    const QString token = currentToken();
    // A chooser set from outside gets the token but not the folder being moved, so the callers
    // compare its answer with that folder's id themselves.
    if (s_folderChooser)
        return s_folderChooser(this, token);
    KXNoteFileDialog dialog(this);
    return dialog.selectFolder(token, sMovingFolderId);
}

QString KXMyNoteViewWidget::rowField(const QModelIndex& index, const QString& sField) const
{
    return m_proxy->fieldText(index, sField);
}

QString KXMyNoteViewWidget::rowId(const QModelIndex& index) const
{
    return rowField(index, QStringLiteral("id"));
}

// Gives 0 for a missing or unreadable value, which is neither a folder nor a note.
int KXMyNoteViewWidget::rowType(const QModelIndex& index) const
{
    return rowField(index, QStringLiteral("type")).toInt();
}

// Searches the rows now shown, not the whole store. An empty id finds nothing.
QModelIndex KXMyNoteViewWidget::findRow(const QString& sId) const
{
    return sId.isEmpty() ? QModelIndex() : m_proxy->findRow(QStringLiteral("id"), sId);
}

void KXMyNoteViewWidget::makeCurrent(const QModelIndex& index)
{
    m_listView->scrollTo(index);
    m_listView->setCurrentIndex(index);
}

void KXMyNoteViewWidget::openNote(const QModelIndex& index)
{
    // The second argument carries the token when there is a page id; the calls with an empty id
    // put "DOC" or "FOLDER" there instead.
    emit nodeClicked(rowField(index, QStringLiteral("page_id")), currentToken(), false);
}
