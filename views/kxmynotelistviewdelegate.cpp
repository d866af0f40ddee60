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

QString KXMyNoteListViewDelegate::previewText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    // Notes only (type 2), and not search hits ("reserved1" 1), which carry no preview.
    if (fieldText(index, proxy, QStringLiteral("type")).toInt() != 2
        || fieldText(index, proxy, QStringLiteral("reserved1")).toInt() == 1)
        return QString();
    // The folder listing's "preview" is kept in "reserved5".
    return fieldText(index, proxy, QStringLiteral("reserved5"));
}
