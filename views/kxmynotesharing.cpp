// Sharing a note from the My Notes list.
#include "views/kxmynoteviewwidget.h"

#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesharedialog.h"

namespace {
const int kNoteRow = 2;
} // namespace

void KXMyNoteViewWidget::onActionShare()
{
    shareCurrentNote();
}

// False without a current note row, or when that row has no page id, which the share dialog needs.
// True means manage() was called, whatever the user then did in it.
bool KXMyNoteViewWidget::shareCurrentNote()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    if (!current.isValid() || rowType(current) != kNoteRow)
        return false;
    const QString pageId = rowField(current, QStringLiteral("page_id"));
    if (pageId.isEmpty())
        return false;
    KXNoteShareDialog::manage(pageId, rowField(current, QStringLiteral("name")), this);
    return true;
}
