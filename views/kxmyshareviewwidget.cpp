#include "kxmyshareviewwidget.h"

#include "kxnotearealist.h"
#include "kxnotedatabase.h"
#include "kxnotelistview.h"
#include "kxnotemysharemodel.h"
#include "kxnotemyshareslistviewdelegate.h"
#include "kxnoteviewwidget_p.h"

#include <QLabel>
#include <QSqlTableModel>
#include <QVBoxLayout>

namespace {
const int kListMyShares = KXNoteViewWidgetPrivate::CmdListMyShares;
} // namespace

KXMyShareViewWidget::KXMyShareViewWidget(QWidget* parent)
    : KXNoteViewWidget(parent)
{
}

KXMyShareViewWidget::~KXMyShareViewWidget() = default;

void KXMyShareViewWidget::initView()
{
    m_table = KXNoteDataBase::instance()->getTable(QStringLiteral("myshare"));
    if (!m_table)
        return;
    m_sourceModel = new QSqlTableModel(this, m_table->getDB());
    m_table->setModel(m_sourceModel, QStringLiteral("myshare"));
    m_sourceModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_proxy = new KXNoteMyShareModel(this);
    m_proxy->setSourceModel(m_sourceModel);
    m_proxy->selectAll();
    m_worker->setTable(m_table);

    m_listView = createListView();
    m_listView->setModel(m_proxy);

    m_emptyLabel = new QLabel(tr("No Content"), m_emptyPage);
    m_emptyLabel->setObjectName(QStringLiteral("KXEmptyTextLabel"));
    auto* layout = new QVBoxLayout(m_emptyPage);
    layout->addStretch(2);
    layout->addWidget(m_emptyLabel, 0, Qt::AlignCenter);
    layout->addStretch(3);
    // No menu to offer: a right click on the empty page shows nothing.
    m_emptyPage->setContextMenuPolicy(Qt::CustomContextMenu);

    m_delegate = new KXNoteMySharesListViewDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);
}

void KXMyShareViewWidget::loadArea(std::shared_ptr<IKXRecord>, const QString&)
{
    showLoading();
    auto cmd = makeCommand(kListMyShares);
    cmd->nStart = 0;
    enqueue(cmd);
}

void KXMyShareViewWidget::processCmdResult(int cmdType, int res, QVariant)
{
    if (cmdType != kListMyShares)
        return;
    m_searching = false;
    m_searchKey.clear();
    // A listing that brought nothing back because it failed is not an empty share list.
    if (!m_table || KXNoteAreaList::listingFailed(res, m_table->recordsCount())) {
        showNetError(res);
        return;
    }
    reloadList();
    if (m_proxy->rowCount() > 0)
        openFirstNote();
}

void KXMyShareViewWidget::reloadList()
{
    if (!m_sourceModel)
        return;
    KXNoteAreaList::setTitleFilter(m_sourceModel, m_searching ? m_searchKey : QString());
    m_proxy->selectAll();
    showRowsOrEmpty();
}

void KXMyShareViewWidget::refreshList()
{
    reloadList();
}

void KXMyShareViewWidget::search(const QString& sKey)
{
    m_searchKey = sKey;
    m_searching = !sKey.isEmpty();
    reloadList();
}

void KXMyShareViewWidget::showRowsOrEmpty()
{
    if (m_proxy->rowCount() == 0) {
        showPage(m_emptyPage);
        return;
    }
    showPage(m_listView);
    KXNoteAreaList::sortByTimeOrTitle(m_proxy, m_sortType);
}

void KXMyShareViewWidget::handleClicked(const QModelIndex& index)
{
    if (index.isValid())
        openRow(index);
}

void KXMyShareViewWidget::handleDoubleClicked(const QModelIndex&) {}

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
    if (!m_proxy || m_proxy->rowCount() == 0)
        return;
    QModelIndex chosen;
    if (!m_lastOpenedId.isEmpty())
        chosen = m_proxy->findRow(QStringLiteral("id"), m_lastOpenedId);
    if (!chosen.isValid())
        chosen = m_proxy->index(0, 0);
    m_listView->scrollTo(chosen);
    m_listView->setCurrentIndex(chosen);
    openRow(chosen);
}

void KXMyShareViewWidget::retranslateUi()
{
    KXNoteViewWidget::retranslateUi();
    if (m_emptyLabel)
        m_emptyLabel->setText(tr("No Content"));
}
