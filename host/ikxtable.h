#ifndef IKXTABLE_H
#define IKXTABLE_H

#include "host/ikxrecord.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <memory>

class QSqlTableModel;

// What the module relies on from a record table: rows of one SQL table as records.
// Every operation may be called from any thread; each thread talks to the database
// through a connection of its own (see KXTable::getDB).
class KXNOTEHOST_EXPORT IKXTable
{
public:
    virtual ~IKXTable() = default;

    // A non-null empty record with the table's fields; not stored until appended.
    virtual std::shared_ptr<IKXRecord> newRecord() const = 0;
    // Inserts (or replaces, by primary key) one record.
    virtual bool appendRecord(std::shared_ptr<IKXRecord> record) = 0;
    // Inserts (or replaces) all records in one transaction.
    virtual bool batchAppendRecords(const QList<std::shared_ptr<IKXRecord>>& records) = 0;
    // Deletes the rows whose field equals value.
    virtual bool removeRecords(const QString& field, const QVariant& value) = 0;
    // Deletes every row.
    virtual bool clear() = 0;
    // Writes one field of the row whose primary key equals the record's; updates the record too.
    virtual bool setFieldValue(std::shared_ptr<IKXRecord> record, const QString& field, const QVariant& value) = 0;
    virtual int recordsCount() const = 0;
    // The first row whose field equals value, or null.
    virtual std::shared_ptr<IKXRecord> getFirstRecord(const QString& field, const QVariant& value) const = 0;
    // All rows, or those whose field equals value.
    virtual QList<std::shared_ptr<IKXRecord>> getRecordList() const = 0;
    virtual QList<std::shared_ptr<IKXRecord>> getRecordList(const QString& field, const QVariant& value) const = 0;
    // Binds a table model created on getDB() (interface thread) to this table.
    virtual bool setModel(QSqlTableModel* model, const QString& tableName) = 0;
    virtual QSqlTableModel* model() const = 0;
    virtual QString getTableName() const = 0;
    // Column names in table order.
    virtual QStringList getTableSchema() const = 0;
    // The connection of the calling thread onto the table's database.
    virtual QSqlDatabase getDB() const = 0;
};

#endif
