#include "kxmynotelistviewdelegate.h"

#include "kxnoteproxymodel.h"

KXMyNoteListViewDelegate::KXMyNoteListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}

QString KXMyNoteListViewDelegate::titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return proxy->data(index, Qt::DisplayRole).toString();
}

QString KXMyNoteListViewDelegate::dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldText(index, proxy, QStringLiteral("updated_at"));
}
