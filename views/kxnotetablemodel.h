#ifndef KXNOTETABLEMODEL_H
#define KXNOTETABLEMODEL_H

#include "common/kxnotecore_global.h"

#include <QSqlTableModel>

// The table model of a content view. selectAll loads every row of the filtered table
// inside one model reset: a sorting proxy then sorts the rows once, instead of placing
// each batch that the SQL model fetches one row at a time.
class KXNOTECORE_EXPORT KXNoteTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    explicit KXNoteTableModel(QObject* parent = nullptr, const QSqlDatabase& db = QSqlDatabase());

    // select() followed by fetching every remaining row; one reset for all of it.
    bool selectAll();
};

#endif
