#include "kxnotetrashlistviewdelegate.h"

#include "kxnoteproxymodel.h"

KXNoteTrashListViewDelegate::KXNoteTrashListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}

QString KXNoteTrashListViewDelegate::titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldDisplayText(index, proxy, QStringLiteral("title"));
}

QString KXNoteTrashListViewDelegate::dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldText(index, proxy, QStringLiteral("created_at"));
}
