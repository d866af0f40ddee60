/*
 * Lists the notes shared with the user, opens them, polls the unread count and copies a share into
 * one of the user's folders. Work for the service is queued as commands, and processCmdResult
 * routes the results to onListed, onSaved or onUnreadCount. Searching and sorting work on the rows
 * already in the bound store table. A failed save can request a new listing through m_shareCheck,
 * and onListed then tells from the fresh rows whether the share has ended. initView has to run
 * first, because it binds the table and creates the list, menu and empty label.
 */
#include "views/kxsharetomeviewwidget.h"

#include "host/kxlog.h"
#include "views/kxnotearealist.h"
#include "service/kxnotelimits.h"
#include "service/kxnoteresultcodes.h"
#include "common/kxnotedragformats.h"
#include "views/kxnotedraglistview.h"
#include "common/kxnoteeventcatalogue.h"
#include "tree/kxnotefiledialog.h"
#include "views/kxnotesharedlistviewdelegate.h"
#include "views/kxnotetablemodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeproxymodel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace {

// The values equal the worker's own command numbers, so the cmdType handed to processCmdResult can
// be compared with them directly.
enum Cmd {
    CmdListShared = KXNoteViewWidgetPrivate::CmdListShared,
    CmdCopyShared = KXNoteViewWidgetPrivate::CmdCopyShared,
    CmdUnreadHidden = KXNoteViewWidgetPrivate::CmdUnreadHidden,
    CmdUnreadVisible = KXNoteViewWidgetPrivate::CmdUnreadVisible
};

const int kPollMs = 20000;
const int kSharedPageLength = 200;
const int kEditable = 1;
const int kUnread = 0;
// The service's answer for an id that is not there, or not the caller's.
const int kNotFound = KXNoteResult::code(KXNoteResult::ServiceError::DataNotExist);

// These texts are only marked for translation here; tr() looks them up at each use, so a language
// change takes effect without rebuilding them.
const char* const kNoShared = QT_TRANSLATE_NOOP("KXShareToMeViewWidget", "No Shared Data..");
const char* const kNoSearchHits = QT_TRANSLATE_NOOP("KXShareToMeViewWidget", "No Search Data..");
const char* const kShareGone = QT_TRANSLATE_NOOP("KXShareToMeViewWidget",
                                                 "This note is no longer shared with you, so it has left Shared To Me.");
const char* const kShareGoneUnsaved = QT_TRANSLATE_NOOP(
    "KXShareToMeViewWidget",
    "This note is no longer shared with you, so your last changes could not be saved. They are still on the page: "
    "choose \"Save as my note\" there to keep them in My Notes.");

} // namespace

// Static, so one chooser serves every instance of the view; while it is empty, chooseFolder opens
// the dialog.
KXShareToMeViewWidget::FolderChooser KXShareToMeViewWidget::s_folderChooser;

KXShareToMeViewWidget::KXShareToMeViewWidget(QWidget* parent)
    : KXNoteViewWidget(parent)
    , m_updateTimer(new QTimer(this))
{
    // The timer is only set up here; polling begins with startUnreadTimer.
    m_updateTimer->setInterval(kPollMs);
    connect(m_updateTimer, &QTimer::timeout, this, &KXShareToMeViewWidget::onUpdateTimeout);
}

KXShareToMeViewWidget::~KXShareToMeViewWidget() = default;

void KXShareToMeViewWidget::setFolderChooser(FolderChooser chooser)
{
    s_folderChooser = std::move(chooser);
}

void KXShareToMeViewWidget::initView()
{
    m_sourceModel = bindStoreTable(QStringLiteral("noteshared"), std::make_unique<KXShareToMeProxyModel>());
    // Without the table the list, the menu and the empty label are not created, which is why later
    // methods test these pointers before using them.
    if (!m_sourceModel)
        return;

    m_emptyLabel = buildEmptyLabel(tr(kNoShared), EmptyInMiddle);

    m_listView = createListView();
    m_listView->setDragFormat(QString::fromLatin1(KXNoteDragFormats::ShareMove));
    m_listView->setModel(m_proxy);
    m_delegate = new KXNoteSharedListViewDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("KXSortMenu"));
    m_actSave = m_contextMenu->addAction(tr("Save"));
    connect(m_actSave, &QAction::triggered, this, &KXShareToMeViewWidget::onActionSave);
    m_actHistory = m_contextMenu->addAction(tr("History…"));
    connect(m_actHistory, &QAction::triggered, this, &KXShareToMeViewWidget::onActionHistory);

    showPage(m_listView);
}

KXNoteListView* KXShareToMeViewWidget::createListView()
{
    // Shared rows are dragged onto the navigation tree's folders to be saved there.
    if (!m_listView)
        m_listView = new KXNoteDragListView(this);
    return KXNoteViewWidget::createListView();
}

// ---- listing and search ----------------------------------------------------------

void KXShareToMeViewWidget::loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey)
{
    m_areaRecord = record;
    m_searchKey = sKey;
    if (sKey.isEmpty())
        m_searching = false;
    showLoading();
    queueListing();
}

void KXShareToMeViewWidget::queueListing()
{
    // A listing starts again from row 0, whatever an earlier one brought.
    auto cmd = makeCommand(CmdListShared);
    cmd->nStart = 0;
    cmd->nLength = kSharedPageLength;
    // Set before the command is queued and cleared first thing in onListed. While it is set, a
    // visible poll that sees a new count does not queue a second listing.
    m_listingPending = true;
    enqueue(cmd);
}

void KXShareToMeViewWidget::reloadList()
{
    if (!m_sourceModel)
        return;
    // The filter is cleared before selectAll, so that the selection runs without it. The page
    // shown is left alone here; onListed chooses it afterwards.
    KXNoteAreaList::setTitleFilter(m_sourceModel, QString());
    m_proxy->selectAll();
    if (m_proxy->rowCount() > 0)
        KXNoteAreaList::sortByTimeOrTitle(m_proxy, m_sortType, m_sortOrder);
}

void KXShareToMeViewWidget::refreshList()
{
    if (m_searching)
        search(m_searchKey);
    else
        reloadList();
}

void KXShareToMeViewWidget::search(const QString& sKey)
{
    if (!m_sourceModel)
        return;
    // Searching queues no command: it filters the titles in the store table and selects again. An
    // empty key matches the end of a search, turning m_searching off and bringing the "no shares"
    // text back for an empty list.
    KXNoteAreaList::setTitleFilter(m_sourceModel, sKey);
    m_searchKey = sKey;
    m_searching = !sKey.isEmpty();
    m_proxy->selectAll();
    showRowsOrEmpty(tr(m_searching ? kNoSearchHits : kNoShared));
}

void KXShareToMeViewWidget::showRowsOrEmpty(const QString& sEmptyText)
{
    // The base decides between list and empty page by itself, so the text has to be in place
    // before it is called.
    if (m_proxy->rowCount() == 0)
        m_emptyLabel->setText(sEmptyText);
    KXNoteViewWidget::showRowsOrEmpty();
}

// ---- results ---------------------------------------------------------------------

void KXShareToMeViewWidget::processCmdResult(int cmdType, int res, QVariant var)
{
    switch (cmdType) {
    case CmdListShared: onListed(res, var); break;
    case CmdCopyShared: onSaved(res, var.toString()); break;
    case CmdUnreadHidden:
    case CmdUnreadVisible: onUnreadCount(cmdType, res, var); break;
    default: break;
    }
}

void KXShareToMeViewWidget::onListed(int res, const QVariant& answered)
{
    // Cleared ahead of the early returns below; a failed listing would otherwise keep later polls
    // from listing again.
    m_listingPending = false;
    // The three check fields are taken and reset in one step, so whichever way this method ends,
    // the request is used up and a later ordinary listing does not report on it again.
    const QString sCheck = std::exchange(m_shareCheck, QString());
    const bool bSaving = std::exchange(m_shareCheckSaving, false);
    const bool bKeepPage = std::exchange(m_shareCheckKeepPage, false);
    const KXNoteAreaList::Listing listing =
        KXNoteAreaList::listingOutcome(answered, m_table ? m_table->recordsCount() : 0);
    // The test for a missing table also guards the uses of m_table further down.
    if (!m_table || listing == KXNoteAreaList::Listing::Failed) {
        showNetError(res);
        return;
    }
    // Goes through refreshList rather than reloadList, so that a search in progress stays applied
    // to the new rows.
    refreshList();
    if (listing == KXNoteAreaList::Listing::Partial)
        showPartialListTip(res);
    // Looks in the table as the listing left it. Example: checkShare("p1", true) was called and no
    // row has page_id "p1" now, so bGone and bKeepShown are both true: the warning appears, the
    // selection is cleared and no other note is opened. With bKeepPage false the short notice
    // appears and openFirstNote moves on to another row.
    const bool bGone = !sCheck.isEmpty() && !m_table->getFirstRecord(QStringLiteral("page_id"), sCheck);
    // Text the service did not take stays on the page: no other note opens over it.
    const bool bKeepShown = bGone && bKeepPage;
    if (bKeepShown) {
        KXQOperationTip::showTipWidget(this, tr(kShareGoneUnsaved), KXQOperationTip::Kind::Warning, 8);
        emit shareEndedWithUnsavedText(sCheck);
    }
    else if (bGone)
        KXQOperationTip::showTipWidget(this, tr(kShareGone), KXQOperationTip::Kind::Info, 3);
    else if (!sCheck.isEmpty() && bSaving)
        KXQOperationTip::showTipWidget(this, failureReason(kNotFound), KXQOperationTip::Kind::Info, 3);
    if (res == KXNoteLimits::TooMuch)
        showResultTip(res);
    if (bKeepShown) {
        // Forgetting the id keeps a later openFirstNote from looking for the share that has ended.
        m_lastOpenedId.clear();
        if (m_listView)
            m_listView->clearSelection();
    }
    if (m_proxy->rowCount() == 0) {
        m_emptyLabel->setText(tr(m_searching ? kNoSearchHits : kNoShared));
        showPage(m_emptyPage);
        // No share left to show: the note pane must not keep a page of another list.
        m_lastOpenedId.clear();
        if (!bKeepShown)
            emit nodeClicked(QString(), QString(), false);
        return;
    }
    showPage(m_listView);
    if (!bKeepShown)
        openFirstNote();
}

void KXShareToMeViewWidget::onSaved(int res, const QString& sPageId)
{
    if (KXNoteResult::succeeded(res)) {
        KXQOperationTip::showTipNodelay(this, tr("Save successfully"), KXQOperationTip::Kind::Success, 3);
    } else if (res == kNotFound && !sPageId.isEmpty()) {
        // The share or the chosen folder is gone; a listing from the service tells which.
        m_shareCheck = sPageId;
        // Tells onListed that a copy failed: if the page is still listed, the share exists and the
        // folder is what is missing, so the "not found" reason is shown. If the page is no longer
        // listed, the notice about the ended share is shown instead.
        m_shareCheckSaving = true;
        queueListing();
    } else {
        KXQOperationTip::showTipWidget(this, failureReason(res), KXQOperationTip::Kind::Info, 3);
    }
}

void KXShareToMeViewWidget::checkShare(const QString& sPageId, bool bKeepPage)
{
    // One check per page until the next click: m_shareChecked stops repeated failures on the same
    // page from listing over and over, and a non-empty m_shareCheck means another check still
    // waits for its listing. A page without a row in the table is not checked, since there is no
    // share here to lose.
    if (sPageId.isEmpty() || sPageId == m_shareChecked || !m_shareCheck.isEmpty() || !m_table
        || !m_table->getFirstRecord(QStringLiteral("page_id"), sPageId))
        return;
    m_shareChecked = sPageId;
    m_shareCheck = sPageId;
    m_shareCheckSaving = false;
    m_shareCheckKeepPage = bKeepPage;
    queueListing();
}

void KXShareToMeViewWidget::onUnreadCount(int cmdType, int res, const QVariant& answered)
{
    // A failed poll says nothing about the shares: the badge keeps what it showed.
    if (!answered.toBool()) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("KXShareToMeViewWidget::unread state failed Code-%1").arg(res));
        return;
    }
    // In a successful answer res is the unread count itself, not a result code; the flag in
    // answered has already told success from failure.
    m_badgeCount = res;
    emit updateUnReadNum(res);
    // A hidden poll updates the badge but not m_lastUnreadCount. If the last visible count was 3
    // and hidden polls report 5, the first visible poll still sees 5 against 3 and lists again.
    if (cmdType != CmdUnreadVisible)
        return;
    // A new count while the list is shown means new or newly read shares: list again
    // from the service, quietly (the rows stay until the new ones have arrived).
    if (!m_searching && res != m_lastUnreadCount && !m_listingPending)
        queueListing();
    m_lastUnreadCount = res;
}

// ---- opening ---------------------------------------------------------------------

QString KXShareToMeViewWidget::rowField(const QModelIndex& index, const QString& sField) const
{
    return m_proxy ? m_proxy->fieldText(index, sField) : QString();
}

void KXShareToMeViewWidget::handleClicked(const QModelIndex& index)
{
    // A click makes the page eligible for checkShare again, even when it is the same row as
    // before.
    m_shareChecked.clear();
    if (index.isValid())
        openRow(index);
}

// Nothing to add on a double-click, as handleClicked already opens the row.
void KXShareToMeViewWidget::handleDoubleClicked(const QModelIndex&) {}

void KXShareToMeViewWidget::openRow(const QModelIndex& index)
{
    const QString pageId = rowField(index, QStringLiteral("page_id"));
    if (pageId.isEmpty())
        return;
    emit nodeClicked(pageId, currentToken(), true);
    // Has to be set before markRead, which finds the store record by this id.
    m_lastOpenedId = rowField(index, QStringLiteral("id"));
    markRead(index);
}

void KXShareToMeViewWidget::markRead(const QModelIndex& index)
{
    const int column = m_proxy->fieldIndex(QStringLiteral("read_amount"));
    if (column < 0)
        return;
    const QModelIndex cell = index.sibling(index.row(), column);
    // Reads the stored value through EditRole rather than a display form. A share already marked
    // read returns below, so opening it twice lowers the badge once.
    const QVariant value = cell.data(Qt::EditRole);
    if (value.isNull() || value.toInt() != kUnread)
        return;
    // The service marks the share read when its page is fetched; the local mark only
    // spares the list a new listing to drop the dot.
    m_proxy->setData(cell, 1, Qt::EditRole);
    // The store record gets the same value as the proxy's cell, so that the two agree.
    if (const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), m_lastOpenedId))
        m_table->setFieldValue(record, QStringLiteral("read_amount"), 1);
    // The badge drops with the dot instead of waiting up to a poll for the service's
    // count; the count a visible poll compares with drops too, so the service's lower
    // count does not list again for a share the list already shows as read.
    if (m_badgeCount > 0) {
        emit updateUnReadNum(--m_badgeCount);
        if (m_lastUnreadCount > 0)
            --m_lastUnreadCount;
    }
}

void KXShareToMeViewWidget::openFirstNote()
{
    // Returns to the note opened last if it is still listed and takes the first row otherwise.
    // Opening it also marks it read, just as a click does.
    const QModelIndex chosen = selectRowById(m_lastOpenedId);
    if (chosen.isValid())
        openRow(chosen);
}

void KXShareToMeViewWidget::updateTitle(const QString& sPageId, const QString& sTitle)
{
    if (sPageId.isEmpty() || !m_listView)
        return;
    const QModelIndex current = m_listView->currentIndex();
    const int column = m_proxy->fieldIndex(QStringLiteral("title"));
    // The title is changed only while the current row still belongs to that page; if the user has
    // moved to another row, the call does nothing.
    if (!current.isValid() || column < 0 || rowField(current, QStringLiteral("page_id")) != sPageId)
        return;
    m_proxy->setEditData(current.sibling(current.row(), column), sTitle);
    const std::shared_ptr<IKXRecord> record =
        m_table->getFirstRecord(QStringLiteral("id"), rowField(current, QStringLiteral("id")));
    // The comparison spares the table a write when the record already holds this title.
    if (record && record->stringValue(QStringLiteral("title")) != sTitle)
        m_table->setFieldValue(record, QStringLiteral("title"), sTitle);
}

// ---- unread poll -----------------------------------------------------------------

void KXShareToMeViewWidget::startUnreadTimer()
{
    if (!m_updateTimer)
        return;
    // Polls at once, because the timer's first timeout comes only after the full 20 seconds.
    onUpdateTimeout();
    m_updateTimer->start();
}

void KXShareToMeViewWidget::stopUnreadTimer()
{
    if (m_updateTimer)
        m_updateTimer->stop();
    // -1 stands for no known count: markRead then leaves the badge alone until a poll has
    // answered.
    m_badgeCount = -1;
}

void KXShareToMeViewWidget::onUpdateTimeout()
{
    const bool bVisible = isVisible();
    // Visibility is fixed in the command type when the poll is queued, so onUnreadCount goes by
    // the state at that moment even if the view is hidden or shown before the answer arrives.
    auto cmd = makeCommand(bVisible ? CmdUnreadVisible : CmdUnreadHidden);
    cmd->mode = bVisible ? 2 : 1;
    enqueue(cmd);
}

// ---- saving into a folder --------------------------------------------------------

void KXShareToMeViewWidget::onActionSave()
{
    // Sent ahead of the checks, so the menu choice is reported even when no folder is picked and
    // nothing is saved.
    KXNoteAreaList::sendEvent(KXNoteEvent::rightSave);
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    if (!current.isValid())
        return;
    const QString pageId = rowField(current, QStringLiteral("page_id"));
    if (pageId.isEmpty())
        return;
    // An empty id means that no folder was chosen, and nothing is queued.
    const QString folderId = chooseFolder();
    if (!folderId.isEmpty())
        queueSave(folderId, pageId);
}

void KXShareToMeViewWidget::onActionHistory()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    const QString pageId = current.isValid() ? rowField(current, QStringLiteral("page_id")) : QString();
    if (!pageId.isEmpty())
        emit historyRequested(pageId, currentToken(), true);
}

void KXShareToMeViewWidget::saveSharedToFolder(const QString& sId, const QString& sDestId)
{
    if (sId.isEmpty() || sDestId.isEmpty() || !m_table)
        return;
    // sId is the row's "id", not its page_id; the page id the command needs is read from the
    // record below.
    const std::shared_ptr<IKXRecord> record = m_table->getFirstRecord(QStringLiteral("id"), sId);
    if (!record)
        return;
    if (record->value(QStringLiteral("permission_type")).toInt() != kEditable) {
        KXQOperationTip::showTipNodelay(this, tr("Read-only documents cannot be saved"),
                                        KXQOperationTip::Kind::Info, 3);
        return;
    }
    const QString pageId = record->stringValue(QStringLiteral("page_id"));
    if (pageId.isEmpty())
        return;
    queueSave(sDestId, pageId);
    // The copy is only queued at this point; onSaved reports how it ended.
    KXQOperationTip::showTipWidget(this, tr("Please wait later..."), KXQOperationTip::Kind::Waiting, 10);
}

void KXShareToMeViewWidget::queueSave(const QString& sFolderId, const QString& sPageId)
{
    auto cmd = makeCommand(CmdCopyShared);
    // The destination folder goes first and the page second. Both are plain strings, so the
    // compiler would not notice a swap.
    cmd->sText1 = sFolderId;
    cmd->sText2 = sPageId;
    enqueue(cmd);
}

QString KXShareToMeViewWidget::chooseFolder()
{
    const QString token = currentToken();
    // A chooser that was set replaces the dialog completely, and the root folder is not touched
    // then.
    if (s_folderChooser)
        return s_folderChooser(this, token);
    // The picker shows the user's tree from its root; before My Notes has told it the
    // root, the user record knows it.
    if (KXNoteFileDialog::rootFolderId().isEmpty())
        KXNoteFileDialog::setRootFolderId(appFolderId());
    KXNoteFileDialog dialog(this);
    return dialog.selectFolder(token);
}

void KXShareToMeViewWidget::retranslateUi()
{
    KXNoteViewWidget::retranslateUi();
    // The actions exist only after initView has bound the table, while a language change can come
    // earlier.
    if (m_actSave)
        m_actSave->setText(tr("Save"));
    if (m_actHistory)
        m_actHistory->setText(tr("History…"));
    if (m_emptyLabel)
        m_emptyLabel->setText(tr(m_searching ? kNoSearchHits : kNoShared));
}
