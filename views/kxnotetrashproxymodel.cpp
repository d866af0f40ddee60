/*
 * Serves deleted items through the base proxy's titledRowData and picks each row's icon from its
 * origin_type.
 */
#include "views/kxnotetrashproxymodel.h"

KXNoteTrashProxyModel::KXNoteTrashProxyModel(QObject* parent)
    : KXNoteProxyModel(parent)
{
}

QVariant KXNoteTrashProxyModel::data(const QModelIndex& index, int role) const
{
    return titledRowData(index, role);
}

QVariant KXNoteTrashProxyModel::rowIcon(const QModelIndex& index) const
{
    // The value 8 selects the folder icon; a value that is not a number converts to 0 and gets the
    // note icon.
    return fieldValue(index, QStringLiteral("origin_type")).toInt() == 8 ? m_folderIcon : m_noteIcon;
}
