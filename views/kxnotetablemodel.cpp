#include "views/kxnotetablemodel.h"

KXNoteTableModel::KXNoteTableModel(QObject* parent, const QSqlDatabase& db)
    : QSqlTableModel(parent, db)
{
}

bool KXNoteTableModel::selectAll()
{
    // QSqlQueryModel's reset nests: the select's own reset and the row batches fetched
    // inside it are announced as this one reset.
    beginResetModel();
    const bool ok = select();
    while (ok && canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    endResetModel();
    return ok;
}
