/*
 * Fetches the list of shares through a queued command, shows its rows and announces the note to
 * open with nodeClicked. loadArea queues the listing; processCmdResult takes the result, reloads
 * the rows and opens one of them. The result of a stop-sharing command arrives by the same route
 * and leads to a new loadArea. m_lastOpenedId carries the opened note across reloads, so the same
 * row can be asked for again. initView has to run before rows can be shown, since it binds the
 * table and creates the list view.
 */
#include "views/kxmyshareviewwidget.h"

#include "views/kxnotearealist.h"
#include "service/kxnotelimits.h"
#include "views/kxnotelistview.h"
#include "views/kxnotemysharemodel.h"
#include "views/kxnotemyshareslistviewdelegate.h"
#include "views/kxnotetablemodel.h"
#include "service/kxnoteviewwidget_p.h"

#include <QAction>
#include <QLabel>

namespace {
const int kListMyShares = KXNoteViewWidgetPrivate::CmdListMyShares;
} // namespace

KXMyShareViewWidget::KXMyShareViewWidget(QWidget* parent)
    : KXNoteViewWidget(parent)
{
}

KXMyShareViewWidget::~KXMyShareViewWidget() = default;

// If the table can't be bound this returns early, with no list view, label or menu made; that is
// why the menu actions and retranslateUi test their pointers.
void KXMyShareViewWidget::initView()
{
    m_sourceModel = bindStoreTable(QStringLiteral("myshare"), std::make_unique<KXNoteMyShareModel>());
    if (!m_sourceModel)
        return;

    m_listView = createListView();
    m_listView->setModel(m_proxy);

    m_emptyLabel = buildEmptyLabel(tr("No Content"));
    // No menu to offer: a right click on the empty page shows nothing.
    m_emptyPage->setContextMenuPolicy(Qt::CustomContextMenu);

    m_delegate = new KXNoteMySharesListViewDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);
    buildMenu();
}

// Both arguments are ignored: this view has a single list, always requested from its start.
void KXMyShareViewWidget::loadArea(std::shared_ptr<IKXRecord>, const QString&)
{
    showLoading();
    auto cmd = makeCommand(kListMyShares);
    cmd->nStart = 0;
    enqueue(cmd);
}

void KXMyShareViewWidget::processCmdResult(int cmdType, int res, QVariant var)
{
    if (cmdType == KXNoteViewWidgetPrivate::CmdStopSharingAll) {
        onSharingStopped(res, var);
        return;
    }
    if (cmdType != kListMyShares)
        return;
    // Runs before the outcome is judged, so even a failed listing ends a running search.
    m_searching = false;
    m_searchKey.clear();
    // A listing that brought nothing back because it failed is not an empty share list.
    const KXNoteAreaList::Listing listing =
        KXNoteAreaList::listingOutcome(var, m_table ? m_table->recordsCount() : 0);
    // On failure the rows already shown and the opened note stay untouched; a partial listing goes
    // on and shows what did arrive, with a tip.
    if (!m_table || listing == KXNoteAreaList::Listing::Failed) {
        showNetError(res);
        return;
    }
    reloadList();
    if (listing == KXNoteAreaList::Listing::Partial)
        showPartialListTip(res);
    if (m_proxy->rowCount() > 0) {
        openFirstNote();
    } else {
        // Nothing shared any more: the note pane must not keep a page of another list.
        m_lastOpenedId.clear();
        emit nodeClicked(QString(), QString(), false);
    }
    if (res == KXNoteLimits::TooMuch)
        showResultTip(res);
}

void KXMyShareViewWidget::reloadList()
{
    reloadRows();
}

void KXMyShareViewWidget::refreshList()
{
    reloadList();
}

// Queues no command: it only sets the key and the flag and reloads the rows. The key "plan" turns
// m_searching on, an empty key turns it off again.
void KXMyShareViewWidget::search(const QString& sKey)
{
    m_searchKey = sKey;
    m_searching = !sKey.isEmpty();
    reloadList();
}

void KXMyShareViewWidget::handleClicked(const QModelIndex& index)
{
    if (index.isValid())
        openRow(index);
}

void KXMyShareViewWidget::handleDoubleClicked(const QModelIndex&) {}

// The id is stored before the signal goes out, so a slot that triggers a reload already finds this
// note as the last opened one.
void KXMyShareViewWidget::openRow(const QModelIndex& index)
{
    const QString id = m_proxy->fieldText(index, QStringLiteral("id"));
    if (id.isEmpty())
        return;
    m_lastOpenedId = id;
    emit nodeClicked(id, currentToken(), false);
}

void KXMyShareViewWidget::openFirstNote()
{
    const QModelIndex chosen = selectRowById(m_lastOpenedId);
    if (chosen.isValid())
        openRow(chosen);
}

// The tests cover a language change when initView has not run or has returned early.
void KXMyShareViewWidget::retranslateUi()
{
    KXNoteViewWidget::retranslateUi();
    if (m_emptyLabel)
        m_emptyLabel->setText(tr("No Content"));
    if (m_actManage)
        m_actManage->setText(tr("Manage sharing…"));
    if (m_actStop)
        m_actStop->setText(tr("Stop sharing"));
    if (m_actHistory)
        m_actHistory->setText(tr("History…"));
}
