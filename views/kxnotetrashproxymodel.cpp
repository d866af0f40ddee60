#include "kxnotetrashproxymodel.h"

KXNoteTrashProxyModel::KXNoteTrashProxyModel(QObject* parent)
    : KXNoteProxyModel(parent)
{
}

QVariant KXNoteTrashProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool hasTitle = hasField(QStringLiteral("title"));
    switch (role) {
    case Qt::DisplayRole:
        return hasTitle ? QVariant(titleOrFallback(index, QStringLiteral("title"))) : decoration(index);
    case Qt::ToolTipRole:
        return hasTitle ? fieldValue(index, QStringLiteral("title")).toString() : decoration(index);
    case Qt::DecorationRole:
        return decoration(index);
    default:
        return KXNoteProxyModel::data(index, role);
    }
}

QVariant KXNoteTrashProxyModel::decoration(const QModelIndex& index) const
{
    return fieldValue(index, QStringLiteral("origin_type")).toInt() == 8 ? m_folderIcon : m_noteIcon;
}
