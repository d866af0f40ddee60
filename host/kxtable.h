#ifndef KXTABLE_H
#define KXTABLE_H

#include "host/ikxtable.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

// Record table over one SQL table.
//
// Threads: a Qt SQL connection may only be used on the thread that opened it, so the
// table never uses the connection it was given on another thread. getDB() hands each
// thread its own connection onto the same database (a clone of the given one, closed
// when the thread ends). Writes from all threads are serialised by one store-wide
// writer lock; reading connections see rows without taking table locks, so an open
// model cursor on the interface thread never blocks a worker's write.
class KXNOTEHOST_EXPORT KXTable : public QObject, public IKXTable
{
    Q_OBJECT
public:
    // db: an open connection onto the database holding tableName.
    // flag: kept for callers (true everywhere); the layout is read from the database.
    KXTable(QSqlDatabase db, const QString& tableName, bool flag, QObject* parent = nullptr);
    ~KXTable() override;

    std::shared_ptr<IKXRecord> newRecord() const override;
    bool appendRecord(std::shared_ptr<IKXRecord> record) override;
    bool batchAppendRecords(const QList<std::shared_ptr<IKXRecord>>& records) override;
    bool removeRecords(const QString& field, const QVariant& value) override;
    bool clear() override;
    bool setFieldValue(std::shared_ptr<IKXRecord> record, const QString& field, const QVariant& value) override;
    int recordsCount() const override;
    std::shared_ptr<IKXRecord> getFirstRecord(const QString& field, const QVariant& value) const override;
    QList<std::shared_ptr<IKXRecord>> getRecordList() const override;
    QList<std::shared_ptr<IKXRecord>> getRecordList(const QString& field, const QVariant& value) const override;
    bool setModel(QSqlTableModel* model, const QString& tableName) override;
    QSqlTableModel* model() const override;
    QString getTableName() const override;
    QStringList getTableSchema() const override;
    QSqlDatabase getDB() const override;

    // Text of the last failed statement on the calling thread (for logs and tests).
    QString lastError() const;
    // Changes with every write begun on this table's database, from any thread.
    quint64 writeCount() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

#endif
