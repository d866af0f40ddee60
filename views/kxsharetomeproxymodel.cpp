/*
 * Serves row data through the base's titledRowData and varies the icon by the row's
 * permission_type.
 */
#include "views/kxsharetomeproxymodel.h"

KXShareToMeProxyModel::KXShareToMeProxyModel(QObject* parent)
    : KXNoteProxyModel(parent)
    , m_editableNoteIcon(QPixmap(QStringLiteral(":/ui/ico/note_e.png"))
                             .scaled(22, 22, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
{
}

QVariant KXShareToMeProxyModel::data(const QModelIndex& index, int role) const
{
    return titledRowData(index, role);
}

QVariant KXShareToMeProxyModel::rowIcon(const QModelIndex& index) const
{
    // A value that does not convert to a number counts as 0 and gets the plain note icon.
    return fieldValue(index, QStringLiteral("permission_type")).toInt() == 1 ? m_editableNoteIcon : m_noteIcon;
}
