#include "kxnotemyshareslistviewdelegate.h"

#include "kxnoteproxymodel.h"

KXNoteMySharesListViewDelegate::KXNoteMySharesListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}

QString KXNoteMySharesListViewDelegate::titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldDisplayText(index, proxy, QStringLiteral("title"));
}

QString KXNoteMySharesListViewDelegate::dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldText(index, proxy, QStringLiteral("created_at"));
}
