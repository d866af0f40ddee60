#ifndef KXTABLE_P_H
#define KXTABLE_P_H

#include "host/kxconnectionregistry.h"
#include "host/kxtable.h"

#include <QMutex>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStringList>
#include <functional>

// The table's layout, its database's registry and the statements built from them.
class KXTable::Private
{
public:
    Private(const QSqlDatabase& db, const QString& sTable);

    // Identifiers cannot be bound; only names from the layout are ever quoted into SQL.
    static QString quote(const QString& sName);
    bool hasColumn(const QString& sField) const { return columns.contains(sField); }
    bool fail(const QString& sText) const;
    bool failUnknownField(const QString& sField) const;
    bool exec(QSqlQuery& query) const;

    // Runs fn inside one transaction under the database's writer lock.
    bool write(const std::function<bool(QSqlDatabase&)>& fn) const;
    bool insertRows(const QList<std::shared_ptr<IKXRecord>>& records) const;
    // nRows rows of values in one statement.
    QString insertStatement(int nRows) const;
    // Binds the record's values from placeholder nFirst + 1 on.
    bool bindRecord(KXConnectionRegistry::Statement& stmt, const IKXRecord* record, int nFirst = 0) const;

    // Rows of "SELECT <columns> FROM table [WHERE field IS value]" on this thread.
    QList<std::shared_ptr<IKXRecord>> select(const QString& sField, const QVariant& value, int nLimit) const;
    std::shared_ptr<IKXRecord> recordFrom(const KXConnectionRegistry::Statement& stmt) const;

    std::shared_ptr<KXConnectionRegistry> registry;
    const QString table;
    const QString quotedTable;
    QStringList columns;
    QStringList primaryKey;
    QString columnList;

    mutable QMutex modelLock;
    QPointer<QSqlTableModel> model;

private:
    void readLayout();
};

#endif
