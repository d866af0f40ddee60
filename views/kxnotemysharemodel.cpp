/*
 * Answers display and tooltip requests with the row's title, or a fallback text when it is empty,
 * whichever column is asked for; a valid row's decoration is the note icon.
 */
#include "views/kxnotemysharemodel.h"

KXNoteMyShareModel::KXNoteMyShareModel(QObject* parent)
    : KXNoteProxyModel(parent)
{
}

QVariant KXNoteMyShareModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (!hasField(QStringLiteral("title")))
            return m_noteIcon;
        return titleOrFallback(index, QStringLiteral("title"));
    case Qt::DecorationRole:
        return m_noteIcon;
    default:
        return KXNoteProxyModel::data(index, role);
    }
}
