/*
 * Shows a row's name, or its fallback title, as text and tooltip, and turns a committed edit into
 * signals for the view instead of a write.
 */
#include "views/kxmynoteproxymodel.h"

KXMyNoteProxyModel::KXMyNoteProxyModel(QObject* parent)
    : KXNoteProxyModel(parent)
{
}

QVariant KXMyNoteProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && hasField(QStringLiteral("name")))
        return titleOrFallback(index, QStringLiteral("name"));
    return KXNoteProxyModel::data(index, role);
}

bool KXMyNoteProxyModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid())
        return false;
    const QString oldName = fieldValue(index, QStringLiteral("name")).toString();
    const QString newName = value.toString().trimmed();
    if (!newName.isEmpty() && newName != oldName)
        emit beginSetData(index, value);
    // Sent after beginSetData, so a rename is queued before the edit counts as finished; sent as
    // well when the name is empty or unchanged.
    emit finishEdit(index);
    // False because the model's own data did not change here.
    return false;
}

Qt::ItemFlags KXMyNoteProxyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = KXNoteProxyModel::flags(index);
    if (index.isValid() && fieldValue(index, QStringLiteral("type")).toInt() != 1)
        f &= ~Qt::ItemIsEditable;
    return f;
}
