// The row menu of the My Share list: manage who has a note, stop sharing it, or see its
// history.
#include "views/kxmyshareviewwidget.h"

#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesharedialog.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"

#include <QAction>
#include <QMenu>

// Needs m_listView to exist already, because it rewires that view's signal; initView therefore
// calls it last. The three entry texts are set again in retranslateUi, so a changed text has to be
// changed in both places.
void KXMyShareViewWidget::buildMenu()
{
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("KXSortMenu"));
    m_actManage = m_contextMenu->addAction(tr("Manage sharing…"));
    m_actStop = m_contextMenu->addAction(tr("Stop sharing"));
    m_actHistory = m_contextMenu->addAction(tr("History…"));
    connect(m_actManage, &QAction::triggered, this, &KXMyShareViewWidget::onActionManageSharing);
    connect(m_actStop, &QAction::triggered, this, &KXMyShareViewWidget::onActionStopSharing);
    connect(m_actHistory, &QAction::triggered, this, &KXMyShareViewWidget::onActionHistory);
    // Only rows have a menu: a right click beside them shows nothing (a menu whose
    // entries are all hidden would still show as an empty frame).
    disconnect(m_listView, &QWidget::customContextMenuRequested, this, &KXNoteViewWidget::onCustomContextMenu);
    // The point arrives in viewport coordinates, which is what indexAt expects; mapToGlobal turns
    // the same point into the screen position that exec needs.
    connect(m_listView, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_listView->indexAt(point);
        if (!index.isValid())
            return;
        // Has to come before exec: the actions take no index and read the list's current row, so
        // the clicked row must be current by the time one is triggered.
        prepareContextMenu(index);
        m_contextMenu->exec(m_listView->viewport()->mapToGlobal(point));
    });
}

// An invalid index hides all three entries and leaves the current row as it was.
void KXMyShareViewWidget::prepareContextMenu(const QModelIndex& index)
{
    m_actManage->setVisible(index.isValid());
    m_actStop->setVisible(index.isValid());
    m_actHistory->setVisible(index.isValid());
    if (index.isValid())
        m_listView->setCurrentIndex(index);
}

// Works on the current row; without a list, a current row or an id it does nothing. When the
// dialog call returns true the whole list is fetched again, otherwise the rows stay as they are.
void KXMyShareViewWidget::onActionManageSharing()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    const QString pageId = current.isValid() ? m_proxy->fieldText(current, QStringLiteral("id")) : QString();
    if (pageId.isEmpty())
        return;
    if (KXNoteShareDialog::manage(pageId, m_proxy->fieldText(current, QStringLiteral("title")), this))
        loadArea(nullptr, QString());
}

// Only emits the request with the page id and the token; whoever is connected to historyRequested
// shows the history.
void KXMyShareViewWidget::onActionHistory()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    const QString pageId = current.isValid() ? m_proxy->fieldText(current, QStringLiteral("id")) : QString();
    if (!pageId.isEmpty())
        emit historyRequested(pageId, currentToken(), false);
}

// Asks first, then queues the command and returns. The outcome comes back through
// processCmdResult, which hands it to onSharingStopped, so nothing in the list changes here.
void KXMyShareViewWidget::onActionStopSharing()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    const QString pageId = current.isValid() ? m_proxy->fieldText(current, QStringLiteral("id")) : QString();
    if (pageId.isEmpty())
        return;
    // Id and title are both read before the question opens, so the command goes to the note the
    // question named, even if a reload changes the current row meanwhile.
    const QString title = m_proxy->fieldText(current, QStringLiteral("title"));
    const KXStandardButton answer = KXQMessageBox::question(
        tr("Stop sharing \"%1\" with everyone who has it? It leaves their Shared To Me lists.").arg(title),
        KXOk | KXCancel, KXOk, tr("Stop sharing"), nullptr);
    if (answer != KXOk)
        return;
    auto cmd = makeCommand(KXNoteViewWidgetPrivate::CmdStopSharingAll);
    cmd->sText1 = pageId;
    enqueue(cmd);
}

void KXMyShareViewWidget::onSharingStopped(int res, const QVariant&)
{
    if (KXNoteResult::succeeded(res))
        KXQOperationTip::showTipNodelay(this, tr("Sharing stopped"), KXQOperationTip::Kind::Success, 3);
    else
        KXQOperationTip::showTipWidget(this, KXNoteShareDialog::refusalMessage(res), KXQOperationTip::Kind::Info, 3);
    // The list shows what the service holds now, whether all, some or none stopped.
    loadArea(nullptr, QString());
}
