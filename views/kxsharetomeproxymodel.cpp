#include "kxsharetomeproxymodel.h"

KXShareToMeProxyModel::KXShareToMeProxyModel(QObject* parent)
    : KXNoteProxyModel(parent)
    , m_editableNoteIcon(QPixmap(QStringLiteral(":/ui/ico/note_e.png"))
                             .scaled(22, 22, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
{
}

QVariant KXShareToMeProxyModel::data(const QModelIndex& index, int role) const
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

QVariant KXShareToMeProxyModel::decoration(const QModelIndex& index) const
{
    return fieldValue(index, QStringLiteral("permission_type")).toInt() == 1 ? m_editableNoteIcon : m_noteIcon;
}
