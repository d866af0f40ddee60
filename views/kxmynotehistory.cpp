// Showing a note's history from the My Notes list.
#include "views/kxmynoteviewwidget.h"

#include "views/kxnotelistview.h"

namespace {
const int kNoteRow = 2;
} // namespace

void KXMyNoteViewWidget::onActionHistory()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    if (!current.isValid() || rowType(current) != kNoteRow)
        return;
    const QString pageId = rowField(current, QStringLiteral("page_id"));
    if (!pageId.isEmpty())
        emit historyRequested(pageId, currentToken(), false);
}
