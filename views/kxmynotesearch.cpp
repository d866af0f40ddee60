// Searching from the My Notes list: hits a page at a time, the count and the close-match
// line above them, and the keys that go past the last hit loaded.
#include "views/kxmynoteviewwidget.h"

#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesqlfilter.h"
#include "service/kxnoterecords.h"
#include "service/kxnotesearchanswer.h"
#include "service/kxnotesearchhit.h"
#include "service/kxnoteviewwidget_p.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

using Worker = KXNoteViewWidgetPrivate;

// Hits asked for at a time.
const int kSearchPageLength = 100;

QString countText(int nCount)
{
    // The C locale writes no group separators; a count reads better with them.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(nCount);
}

} // namespace

void KXMyNoteViewWidget::buildSearchLabels()
{
    m_hitCountLabel = new QLabel(this);
    m_hitCountLabel->setObjectName(QStringLiteral("KXSearchCountLabel"));
    m_hitCountLabel->hide();
    // The corrected text is the service's: shown as it is, never read as markup.
    m_closeMatchLabel = new QLabel(this);
    m_closeMatchLabel->setObjectName(QStringLiteral("KXSearchCloseMatchLabel"));
    m_closeMatchLabel->setTextFormat(Qt::PlainText);
    m_closeMatchLabel->setWordWrap(true);
    m_closeMatchLabel->hide();
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        box->insertWidget(0, m_hitCountLabel);
        box->insertWidget(1, m_closeMatchLabel);
    }
}

void KXMyNoteViewWidget::hideSearchLabels()
{
    m_hitCountLabel->hide();
    m_closeMatchLabel->hide();
}

void KXMyNoteViewWidget::search(const QString& sKey)
{
    m_pendingHitKey = 0;
    if (sKey.isEmpty()) {
        // A search still on its way no longer counts.
        m_searchKey.clear();
        m_closeMatch.clear();
        openFolder(m_currentFolderId);
        return;
    }
    m_searchKey = sKey;
    m_hitTotal = 0;
    m_nextHitStart = 0;
    // Hits stay marked in the table; a new search must show its own hits only.
    KXNoteRecords::clearSearchMarks(m_table);
    queueSearchPage(0);
}

void KXMyNoteViewWidget::queueSearchPage(int nStart)
{
    auto cmd = makeCommand(Worker::CmdSearch);
    cmd->sText5 = m_searchKey;
    cmd->nStart = nStart;
    cmd->nLength = kSearchPageLength;
    m_hitPageQueued = true;
    enqueue(cmd);
}

void KXMyNoteViewWidget::loadMoreHits()
{
    if (!m_searching || m_hitPageQueued || m_nextHitStart >= m_hitTotal)
        return;
    queueSearchPage(m_nextHitStart);
}

void KXMyNoteViewWidget::onListScrolled(int nValue)
{
    if (nValue > 0 && nValue >= m_listView->verticalScrollBar()->maximum())
        loadMoreHits();
}

void KXMyNoteViewWidget::onMovedPastLastHit(int nKey)
{
    // At the last hit loaded, the key goes on once the next page is in.
    if (!m_searching || m_nextHitStart >= m_hitTotal)
        return;
    m_pendingHitKey = nKey;
    loadMoreHits();
}

void KXMyNoteViewWidget::onSearchFinished(int res, const QVariant& var)
{
    const _KXNoteCommandNodeImp* page = finishedCommand();
    // The answer of a search the user has since replaced or left.
    if (!page || page->sText5 != m_searchKey || m_searchKey.isEmpty())
        return;
    const int nStart = page->nStart;
    m_hitPageQueued = false;
    const int nKey = std::exchange(m_pendingHitKey, 0);
    if (res != 0) {
        // A later page that fails leaves the hits shown; the next scroll tries again.
        if (nStart > 0) {
            showResultTip(res);
            return;
        }
        m_closeMatch.clear();
        hideSearchLabels();
        showNetError(res);
        return;
    }
    const KXNoteSearchAnswer answer = KXNoteSearchAnswer::fromVariant(var);
    m_hitTotal = answer.total;
    // A page the service ended early goes on where it ended.
    m_nextHitStart = answer.next > nStart ? answer.next : nStart + kSearchPageLength;
    // The first page says what the hits are; later pages are more of the same.
    if (nStart == 0)
        m_closeMatch = !answer.approximate ? QString() : answer.corrected.isEmpty() ? m_searchKey : answer.corrected;
    showSearchResults(nStart > 0);
    if (nStart == 0)
        clearPageUnlessHit();
    else if (nKey != 0)
        m_listView->moveCurrent(nKey);
}

void KXMyNoteViewWidget::clearPageUnlessHit()
{
    if (m_openPageId.isEmpty())
        return;
    const QModelIndex row = m_searching ? m_proxy->findRow(QStringLiteral("page_id"), m_openPageId) : QModelIndex();
    if (row.isValid()) {
        m_listView->setCurrentIndex(row);
        return;
    }
    emit nodeClicked(QString(), QStringLiteral("DOC"), false);
}

void KXMyNoteViewWidget::showSearchResults(bool bKeepPosition)
{
    if (!m_sourceModel)
        return;
    noticeNewFolder();
    // Reselecting resets the list; rows added below must not move the user's place.
    const QString sCurrentId = bKeepPosition ? rowId(m_listView->currentIndex()) : QString();
    const int nScroll = m_listView->verticalScrollBar()->value();
    m_sourceModel->setFilter(KXNoteSqlFilter::equals(QStringLiteral("reserved1"), 1));
    m_proxy->selectAll();
    if (m_proxy->rowCount() == 0) {
        showEmpty(tr("No Search Data"));
        m_emptyAfterSearch = true;
        return;
    }
    showPage(m_listView);
    // Hits keep the service's order: best match first.
    m_proxy->setSortKeys({{m_proxy->fieldIndex(QLatin1String(KXNoteSearchHit::RankField)), Qt::AscendingOrder}});
    m_searching = true;
    updateHitCount();
    if (!bKeepPosition)
        return;
    // The row stays current and selected, as it was before the rows were read again.
    const QModelIndex current = findRow(sCurrentId);
    if (current.isValid())
        m_listView->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    m_listView->doItemsLayout();
    m_listView->verticalScrollBar()->setValue(nScroll);
}

namespace {

// The text with a place to break the line after every eighth character of a long word
// (a zero-width space): a corrected name such as "qabstractitemmodel" wraps in the narrow
// list instead of running out of it.
QString breakable(const QString& sText)
{
    QString sOut;
    int nRun = 0;
    for (const QChar c : sText) {
        sOut += c;
        nRun = c.isSpace() ? 0 : nRun + 1;
        if (nRun > 0 && nRun % 8 == 0)
            sOut += QChar(0x200b);
    }
    return sOut;
}

} // namespace

void KXMyNoteViewWidget::updateHitCount()
{
    const int nShown = m_proxy->rowCount();
    m_hitCountLabel->setText(tr("%1 of %2").arg(countText(nShown), countText(qMax(nShown, m_hitTotal))));
    m_hitCountLabel->show();
    if (m_closeMatch.isEmpty()) {
        m_closeMatchLabel->hide();
        return;
    }
    m_closeMatchLabel->setText(tr("No exact hits — showing close matches for “%1”").arg(breakable(m_closeMatch)));
    m_closeMatchLabel->show();
}
