/*
 * Shows deleted entries from a local table and turns menu choices into commands for the service.
 * initView() must have succeeded before there is a list or a menu to work with. Commands are
 * queued by loadArea() and the action slots, and their answers arrive later in processCmdResult(),
 * which sends them on by command type. Only a successful answer changes the local rows, after
 * which reloadList() brings the view in line with the table. A successful restore also emits
 * restored(), so that the owner can update what lies outside the bin.
 */
#include "views/kxtrashviewwidget.h"

#include "views/kxnotearealist.h"
#include "service/kxnotelimits.h"
#include "service/kxnoteresultcodes.h"
#include "common/kxnoteeventcatalogue.h"
#include "views/kxnotelistview.h"
#include "views/kxnotetablemodel.h"
#include "views/kxnotetrashlistviewdelegate.h"
#include "views/kxnotetrashproxymodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {

enum Cmd {
    // The values are taken from the base's private enum, so the numbers queued here are the ones
    // that processCmdResult() switches on.
    CmdListTrash = KXNoteViewWidgetPrivate::CmdListTrash,
    CmdDeleteTrash = KXNoteViewWidgetPrivate::CmdDeleteTrash,
    CmdRestoreTrash = KXNoteViewWidgetPrivate::CmdRestoreTrash,
    CmdEmptyTrash = KXNoteViewWidgetPrivate::CmdEmptyTrash
};

} // namespace

KXTrashViewWidget::KXTrashViewWidget(QWidget* parent)
    : KXNoteViewWidget(parent)
{
}

KXTrashViewWidget::~KXTrashViewWidget() = default;

void KXTrashViewWidget::initView()
{
    m_sourceModel = bindStoreTable(QStringLiteral("notetrash"), std::make_unique<KXNoteTrashProxyModel>());
    // Without a source model nothing further is built, so the list view, label, actions and menu
    // stay unset. currentEntryId() and retranslateUi() test for that state.
    if (!m_sourceModel)
        return;

    m_listView = createListView();
    m_listView->setModel(m_proxy);

    m_emptyLabel = buildEmptyLabel(tr("No Content"));
    // "Clear" is offered on the empty bin as well.
    m_emptyPage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_emptyPage, &QWidget::customContextMenuRequested, this, &KXNoteViewWidget::onCustomContextMenu);

    m_delegate = new KXNoteTrashListViewDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("KXSortMenu"));
    // The menu owns the actions it creates and this widget owns the menu, so the raw pointers are
    // never deleted by hand.
    m_actRestore = m_contextMenu->addAction(tr("Restore"));
    m_actRemove = m_contextMenu->addAction(tr("Remove"));
    m_actClear = m_contextMenu->addAction(tr("Clear"));
    connect(m_actRestore, &QAction::triggered, this, &KXTrashViewWidget::onActionRestore);
    connect(m_actRemove, &QAction::triggered, this, &KXTrashViewWidget::onActionRemove);
    connect(m_actClear, &QAction::triggered, this, &KXTrashViewWidget::onActionClear);
}

// Restore and Remove need an entry to work on, while Clear needs none. An invalid index, as for a
// click beside the rows, therefore leaves Clear as the only choice.
void KXTrashViewWidget::prepareContextMenu(const QModelIndex& index)
{
    const bool bRow = index.isValid();
    m_actRestore->setEnabled(bRow);
    m_actRemove->setEnabled(bRow);
    m_actClear->setEnabled(true);
}

// ---- listing and search ----------------------------------------------------------

void KXTrashViewWidget::loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey)
{
    m_areaRecord = record;
    m_searchKey = sKey;
    // An empty key means plain browsing, so a search still marked as running is ended before the
    // listing is asked for.
    if (sKey.isEmpty())
        m_searching = false;
    showLoading();
    auto cmd = makeCommand(CmdListTrash);
    cmd->nStart = 0;
    enqueue(cmd);
}

void KXTrashViewWidget::reloadList()
{
    reloadRows();
}

void KXTrashViewWidget::refreshList()
{
    reloadList();
}

// Queues no command itself, unlike loadArea(): it stores the key and reloads the rows. An empty
// key ends the search.
void KXTrashViewWidget::search(const QString& sKey)
{
    m_searchKey = sKey;
    m_searching = !sKey.isEmpty();
    reloadList();
}

// ---- actions ---------------------------------------------------------------------

bool KXTrashViewWidget::confirm(const QString& sText, const QString& sTitle) const
{
    return KXQMessageBox::question(sText, KXOk | KXCancel, KXOk, sTitle, nullptr) == KXOk;
}

// Gives an empty string when there is no list view or no current row, which callers take as
// nothing to act on.
QString KXTrashViewWidget::currentEntryId() const
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    return current.isValid() ? m_proxy->fieldText(current, QStringLiteral("id")) : QString();
}

void KXTrashViewWidget::onActionRestore()
{
    // Sent before any check, so the event goes out even if no row is current or the user cancels.
    KXNoteAreaList::sendEvent(KXNoteEvent::rightRestore);
    // The id is read before the question is asked, so the command goes to the entry that was
    // current when the action was triggered, even if the current row changes while the dialog is
    // open.
    const QString id = currentEntryId();
    if (id.isEmpty() || !confirm(tr("Do you want to restore the selected file(s) ?"), tr("Restore")))
        return;
    queueEntryCommand(CmdRestoreTrash, id);
}

void KXTrashViewWidget::onActionRemove()
{
    KXNoteAreaList::sendEvent(KXNoteEvent::rightDelete);
    const QString id = currentEntryId();
    if (id.isEmpty() || !confirm(tr("Do you want to delete the selected file(s) ?"), tr("Remove")))
        return;
    queueEntryCommand(CmdDeleteTrash, id);
}

void KXTrashViewWidget::onActionClear()
{
    KXNoteAreaList::sendEvent(KXNoteEvent::rightClear);
    if (!confirm(tr("ClearRecycleBin confirm"), tr("Clear")))
        return;
    // The command carries no entry id, since it concerns the whole bin and not the current row.
    auto cmd = makeCommand(CmdEmptyTrash);
    cmd->nStart = 0;
    enqueue(cmd);
    showWaitTip();
}

void KXTrashViewWidget::queueEntryCommand(int cmdType, const QString& sId)
{
    auto cmd = makeCommand(cmdType);
    // The entry id travels in sText2. The table is left alone here, as the row is removed only in
    // onEntryGone().
    cmd->sText2 = sId;
    enqueue(cmd);
    showWaitTip();
}

void KXTrashViewWidget::showWaitTip()
{
    KXQOperationTip::showTipWidget(this, tr("Please wait later..."), KXQOperationTip::Kind::Waiting, 10);
}

// ---- results ---------------------------------------------------------------------

void KXTrashViewWidget::processCmdResult(int cmdType, int res, QVariant var)
{
    switch (cmdType) {
    case CmdListTrash:
        // Listings skip the success test below, because one that ended with an error code may
        // still have brought rows worth showing. onListed() decides that itself.
        onListed(res, var);
        return;
    case CmdDeleteTrash:
    case CmdRestoreTrash:
    case CmdEmptyTrash:
        break;
    default:
        return;
    }
    // The entry stays in the bin, and in the list, until the service has said yes.
    if (!KXNoteResult::succeeded(res)) {
        showResultTip(res);
        return;
    }
    if (cmdType == CmdEmptyTrash)
        onCleared();
    else
        onEntryGone(cmdType, var);
}

void KXTrashViewWidget::onListed(int res, const QVariant& answered)
{
    // A failed listing leaves an empty table; the bin is not shown as empty then.
    const KXNoteAreaList::Listing listing =
        KXNoteAreaList::listingOutcome(answered, m_table ? m_table->recordsCount() : 0);
    // A missing table counts as a failed listing. Returning here also keeps reloadList() from
    // running on a result that says nothing about the bin.
    if (!m_table || listing == KXNoteAreaList::Listing::Failed) {
        showNetError(res);
        return;
    }
    m_searching = false;
    reloadList();
    if (listing == KXNoteAreaList::Listing::Partial)
        showPartialListTip(res);
    // A listing cut at a bound shows what came, and says so.
    if (res == KXNoteLimits::TooMuch)
        showResultTip(res);
}

void KXTrashViewWidget::onEntryGone(int cmdType, const QVariant& var)
{
    const QString id = var.toString();
    if (!id.isEmpty()) {
        // The record must be fetched before removeRecords(), since restored() needs its origin
        // fields and they can't be looked up once the row is gone.
        const std::shared_ptr<IKXRecord> entry = m_table->getFirstRecord(QStringLiteral("id"), id);
        m_table->removeRecords(QStringLiteral("id"), id);
        // Only a restore is announced, and only if the entry was still in the table. With an empty
        // id the removal and the signal are both skipped, but the list is still reloaded.
        if (cmdType == CmdRestoreTrash && entry)
            emit restored(entry->stringValue(QStringLiteral("origin_id")),
                          entry->value(QStringLiteral("origin_type")).toInt(), deletedFromFolder(entry));
    }
    reloadList();
    KXQOperationTip::showTipWidget(this, cmdType == CmdRestoreTrash ? tr("Document restored successfully")
                                                                    : tr("Document deleted successfully"),
                                   KXQOperationTip::Kind::Info, 3);
}

void KXTrashViewWidget::onCleared()
{
    // The service has already emptied the bin, so the local rows are dropped in one go without a
    // new listing.
    m_table->clear();
    reloadList();
    KXQOperationTip::showTipWidget(this, tr("Clear success"), KXQOperationTip::Kind::Info, 3);
}

QString KXTrashViewWidget::deletedFromFolder(const std::shared_ptr<IKXRecord>& entry)
{
    // "path_ids" runs from the root folder down, '/'-separated; some services end it
    // with the entry's own id.
    QStringList ids = entry->stringValue(QStringLiteral("path_ids")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // With origin_id "n7", the path "/r/a/n7" splits into r, a, n7; the last part is the entry
    // itself and is dropped, giving "a". The path "r/a" gives "a" directly, and "n7" alone gives
    // an empty string, meaning the folder is unknown.
    if (!ids.isEmpty() && ids.last() == entry->stringValue(QStringLiteral("origin_id")))
        ids.removeLast();
    return ids.isEmpty() ? QString() : ids.last();
}

// Entries in the bin can't be opened: single and double clicks are deliberately without effect,
// and work on an entry goes through the menu actions.
void KXTrashViewWidget::handleClicked(const QModelIndex&) {}
void KXTrashViewWidget::handleDoubleClicked(const QModelIndex&) {}

void KXTrashViewWidget::retranslateUi()
{
    KXNoteViewWidget::retranslateUi();
    // initView() creates the label before the menu and the actions right after it, so a set menu
    // means that all the texts below can be renewed. It is null before initView() or when that
    // returned early.
    if (!m_contextMenu)
        return;
    m_actRestore->setText(tr("Restore"));
    m_actRemove->setText(tr("Remove"));
    m_actClear->setText(tr("Clear"));
    m_emptyLabel->setText(tr("No Content"));
}
