/*
 * Reads and writes the rows of one SQLite table, using a layout read from the database once, at
 * construction, to build its statements. Changes to rows pass through one function that takes the
 * database's writer lock and wraps a callback in a transaction, while reads turn query rows into
 * record objects without that lock. Error texts are kept in the registry shared with the
 * database's connections. Failures come back as false, null, zero or an empty list, so an empty
 * result alone does not tell "no rows" from "could not read".
 */
#include "host/kxtable.h"
#include "host/kxrecord.h"
#include "host/kxtable_p.h"

#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace {
// Rows of one multi-row insert, and the placeholders of one statement (SQLite's
// lowest limit for them, in versions before 3.32).
const int kMaxRowsPerInsert = 32;
const int kMaxBoundValues = 999;
} // namespace

KXTable::Private::Private(const QSqlDatabase& db, const QString& sTable)
    : registry(KXConnectionRegistry::forDatabase(db))
    , table(sTable)
    , quotedTable(quote(sTable))
{
    readLayout();
}

// Runs only from the constructor, so columns added to the table later are not seen by this object.
// If it fails, columns stays empty: writes are then refused and reads return nothing.
void KXTable::Private::readLayout()
{
    QSqlDatabase db = registry->connection();
    if (!db.isValid())
        return;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid"));
    query.addBindValue(table);
    if (!exec(query))
        return;
    QVector<QPair<int, QString>> keys;
    while (query.next()) {
        const QString sName = query.value(0).toString();
        columns << sName;
        // pk is 0 for a column outside the primary key, otherwise its position in the key counted
        // from 1.
        if (query.value(1).toInt() > 0)
            keys.append({query.value(1).toInt(), sName});
    }
    // Puts the key columns in key order, not table order: for columns a, b with PRIMARY KEY (b, a)
    // the pairs (2, a), (1, b) become b, a.
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys)
        primaryKey << key.second;
    QStringList quoted;
    for (const QString& sName : qAsConst(columns))
        quoted << quote(sName);
    columnList = quoted.join(QLatin1Char(','));
    // An unknown table gives no rows here rather than an SQL error, so it has to be detected by
    // the empty list.
    if (columns.isEmpty())
        fail(QStringLiteral("no table named %1").arg(table));
}

// Doubles inner quotes so that the name stays one identifier: a"b becomes "a""b".
QString KXTable::Private::quote(const QString& sName)
{
    QString sQuoted = sName;
    sQuoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + sQuoted + QLatin1Char('"');
}

// Returns false so that callers can record the text and leave in one statement.
bool KXTable::Private::fail(const QString& sText) const
{
    registry->setLastError(sText);
    return false;
}

bool KXTable::Private::failUnknownField(const QString& sField) const
{
    return fail(QStringLiteral("table %1 has no field %2").arg(table, sField));
}

bool KXTable::Private::exec(QSqlQuery& query) const
{
    return query.exec() || fail(query.lastError().text());
}

// fn must return false on failure with its reason already in the registry's last error. It must
// not call write() itself, because SQLite does not nest BEGIN transactions.
bool KXTable::Private::write(const std::function<bool(QSqlDatabase&)>& fn) const
{
    QSqlDatabase db = registry->connection();
    if (!db.isValid())
        return false;
    if (columns.isEmpty())
        return fail(QStringLiteral("no table named %1").arg(table));
    QMutexLocker locker(&registry->writeLock());
    // Counted before the transaction begins, so a write that is rolled back also changes the
    // count.
    registry->countWrite();
    if (!db.transaction())
        return fail(db.lastError().text());
    // The reason is copied before the rollback and stored again after it, so what the caller finds
    // is the cause of the failure.
    QString sError;
    if (!fn(db))
        sError = registry->lastError();
    else if (!db.commit())
        sError = db.lastError().text();
    else
        return true;
    db.rollback();
    return fail(sError);
}

// For two columns and nRows 2 the values part is (?,?),(?,?). REPLACE means a row that clashes on
// the primary key or a unique index is deleted and the new one takes its place.
QString KXTable::Private::insertStatement(int nRows) const
{
    QString sMarks = QStringLiteral("?,").repeated(columns.size());
    sMarks.chop(1);
    QString sRows = QStringLiteral("(%1),").arg(sMarks).repeated(nRows);
    sRows.chop(1);
    // The three-argument arg() substitutes in one pass, so a percent sign in a table or column
    // name is not taken for a marker.
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES %3").arg(quotedTable, columnList, sRows);
}

bool KXTable::Private::insertRows(const QList<std::shared_ptr<IKXRecord>>& records) const
{
    // Prepared statements on SQLite's own interface: binding by position there costs
    // nothing per placeholder, unlike Qt's driver. Rows go in up to 32 at a time, which
    // saves the start and end of a statement per row (a third of an insert's time on a
    // memory database); the rest one by one. Rows are written in order either way, so a
    // later row with the same key still replaces an earlier one.
    const int nColumns = qMax(1, columns.size());
    // With 10 columns 999 / 10 gives 99, capped to 32 rows; with 40 columns it gives 24. From 500
    // columns on the result is 1 and the multi-row branch is skipped.
    const int nPerInsert = qBound(1, kMaxBoundValues / nColumns, kMaxRowsPerInsert);
    int nDone = 0;
    if (nPerInsert > 1 && records.size() >= nPerInsert) {
        KXConnectionRegistry::Statement many(*registry, insertStatement(nPerInsert));
        if (!many.isValid())
            return false;
        // 70 records at 32 per statement make two rounds, leaving nDone at 64 and six records for
        // the single-row loop below.
        for (; nDone + nPerInsert <= records.size(); nDone += nPerInsert) {
            for (int r = 0; r < nPerInsert; ++r) {
                // Each row's placeholders follow those of the row before: with 5 columns, row r =
                // 2 starts at offset 10 and fills placeholders 11 to 15.
                if (!bindRecord(many, records.at(nDone + r).get(), r * columns.size()))
                    return false;
            }
            if (!many.execute())
                return false;
        }
    }
    // An exact multiple of the batch size needs no single-row statement, so none is prepared.
    if (nDone == records.size())
        return true;
    KXConnectionRegistry::Statement one(*registry, insertStatement(1));
    if (!one.isValid())
        return false;
    for (; nDone < records.size(); ++nDone) {
        if (!bindRecord(one, records.at(nDone).get()) || !one.execute())
            return false;
    }
    return true;
}

bool KXTable::Private::bindRecord(KXConnectionRegistry::Statement& stmt, const IKXRecord* record, int nFirst) const
{
    // A record made by newRecord() holds its values in column order already.
    const auto* own = dynamic_cast<const KXRecord*>(record);
    // The shortcut holds only if names and order both match the table; other records are looked up
    // by field name below.
    if (own && own->fieldNames() == columns) {
        const QVector<QVariant>& values = own->values();
        for (int i = 0; i < values.size(); ++i) {
            if (!stmt.bind(nFirst + i + 1, values.at(i)))
                return false;
        }
        return true;
    }
    for (int i = 0; i < columns.size(); ++i) {
        // Placeholders count from 1, hence the + 1. A null record binds an empty QVariant for each
        // column.
        if (!stmt.bind(nFirst + i + 1, record ? record->value(columns.at(i)) : QVariant()))
            return false;
    }
    return true;
}

std::shared_ptr<IKXRecord> KXTable::Private::recordFrom(const KXConnectionRegistry::Statement& stmt) const
{
    auto record = std::make_shared<KXRecord>(columns);
    // Index i fits both sides because the SELECT lists columnList, which is built from columns in
    // the same order.
    for (int i = 0; i < columns.size(); ++i)
        record->setValueAt(i, stmt.value(i));
    return record;
}

// An empty sField means no filter and nLimit 0 means no limit. Public methods that take a field
// reject an empty one first, otherwise a missing name would return the whole table.
QList<std::shared_ptr<IKXRecord>> KXTable::Private::select(const QString& sField, const QVariant& value, int nLimit) const
{
    QList<std::shared_ptr<IKXRecord>> records;
    if (!sField.isEmpty() && !hasColumn(sField)) {
        failUnknownField(sField);
        return records;
    }
    if (columns.isEmpty())
        return records;
    QString sSql = QStringLiteral("SELECT %1 FROM %2").arg(columnList, quotedTable);
    // IS rather than = lets a null value match rows holding NULL; = would match none.
    if (!sField.isEmpty())
        sSql += QStringLiteral(" WHERE %1 IS ?").arg(quote(sField));
    if (nLimit > 0)
        sSql += QStringLiteral(" LIMIT %1").arg(nLimit);
    // Every folder listing reads its folder's rows: this runs on SQLite's own interface.
    KXConnectionRegistry::Statement stmt(*registry, sSql);
    if (!stmt.isValid() || (!sField.isEmpty() && !stmt.bind(1, value)))
        return records;
    while (stmt.next())
        records.append(recordFrom(stmt));
    // A read that breaks off midway returns nothing, so callers do not mistake part of the rows
    // for all of them.
    if (stmt.failed())
        records.clear();
    return records;
}

KXTable::KXTable(QSqlDatabase db, const QString& tableName, bool flag, QObject* parent)
    : QObject(parent)
    , d(new Private(db, tableName))
{
    Q_UNUSED(flag);
}

KXTable::~KXTable() = default;

std::shared_ptr<IKXRecord> KXTable::newRecord() const
{
    return KXRecord::create(d->columns);
}

bool KXTable::appendRecord(std::shared_ptr<IKXRecord> record)
{
    return batchAppendRecords({record});
}

// All records go into one transaction: if one fails, none of them is stored.
bool KXTable::batchAppendRecords(const QList<std::shared_ptr<IKXRecord>>& records)
{
    if (records.isEmpty())
        return true;
    return d->write([&](QSqlDatabase&) { return d->insertRows(records); });
}

// Succeeds even when no row matches.
bool KXTable::removeRecords(const QString& field, const QVariant& value)
{
    if (!d->hasColumn(field))
        return d->failUnknownField(field);
    return d->write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 IS ?").arg(d->quotedTable, Private::quote(field)));
        query.addBindValue(value);
        return d->exec(query);
    });
}

bool KXTable::clear()
{
    return d->write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1").arg(d->quotedTable));
        return d->exec(query);
    });
}

// Finds the row by the primary key values in the record, so these must still be the stored ones.
// The record itself changes only after the commit, which keeps it in step with the table on
// failure and lets a key column be updated too.
bool KXTable::setFieldValue(std::shared_ptr<IKXRecord> record, const QString& field, const QVariant& value)
{
    if (!record)
        return d->fail(QStringLiteral("no record"));
    if (!d->hasColumn(field))
        return d->failUnknownField(field);
    if (d->primaryKey.isEmpty())
        return d->fail(QStringLiteral("table %1 has no primary key").arg(d->table));
    QStringList keyTerms;
    for (const QString& sKey : qAsConst(d->primaryKey))
        keyTerms << Private::quote(sKey) + QStringLiteral(" IS ?");
    int nChanged = 0;
    const bool bOk = d->write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                          .arg(d->quotedTable, Private::quote(field), keyTerms.join(QStringLiteral(" AND "))));
        // Binding order follows the SQL text: the new value for SET first, then the key values in
        // the order of keyTerms.
        query.addBindValue(value);
        for (const QString& sKey : qAsConst(d->primaryKey))
            query.addBindValue(record->value(sKey));
        if (!d->exec(query))
            return false;
        nChanged = query.numRowsAffected();
        return true;
    });
    if (!bOk)
        return false;
    // An UPDATE that matches no row is no SQL error, so the row count is what reveals a record
    // that is not stored.
    if (nChanged <= 0)
        return d->fail(QStringLiteral("no row of %1 has the record's key").arg(d->table));
    record->setValue(field, value, 0);
    return true;
}

// Returns 0 on failure as well as for an empty table.
int KXTable::recordsCount() const
{
    QSqlDatabase db = d->registry->connection();
    if (!db.isValid() || d->columns.isEmpty())
        return 0;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(d->quotedTable));
    if (!d->exec(query) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// The query has no ORDER BY, so with several matches SQLite decides which row comes back.
std::shared_ptr<IKXRecord> KXTable::getFirstRecord(const QString& field, const QVariant& value) const
{
    if (field.isEmpty()) {
        d->failUnknownField(field);
        return nullptr;
    }
    const auto records = d->select(field, value, 1);
    return records.isEmpty() ? nullptr : records.first();
}

QList<std::shared_ptr<IKXRecord>> KXTable::getRecordList() const
{
    return d->select(QString(), QVariant(), 0);
}

QList<std::shared_ptr<IKXRecord>> KXTable::getRecordList(const QString& field, const QVariant& value) const
{
    if (field.isEmpty()) {
        d->failUnknownField(field);
        return {};
    }
    return d->select(field, value, 0);
}

bool KXTable::setModel(QSqlTableModel* model, const QString& tableName)
{
    if (!model)
        return d->fail(QStringLiteral("no model"));
    if (!tableName.isEmpty() && tableName != d->table)
        return d->fail(QStringLiteral("table %1 cannot show table %2").arg(d->table, tableName));
    // The model reads on its own thread's connection; anything else breaks the thread rule.
    const QSqlDatabase own = d->registry->connection();
    if (!own.isValid() || model->database().connectionName() != own.connectionName())
        return d->fail(QStringLiteral("the model is not on this thread's connection"));
    // Edits stay in the model: rows are written through the table, under its writer lock.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->setTable(d->table);
    // setTable() reads the layout but selects no rows; an empty record means that it found no
    // columns. The model remembered before stays in place on this and the earlier failures.
    if (model->record().isEmpty())
        return d->fail(model->lastError().text());
    QMutexLocker locker(&d->modelLock);
    d->model = model;
    return true;
}

// The table does not own the model; the QPointer turns null once the model is destroyed.
QSqlTableModel* KXTable::model() const
{
    QMutexLocker locker(&d->modelLock);
    return d->model.data();
}

QString KXTable::getTableName() const
{
    return d->table;
}

QStringList KXTable::getTableSchema() const
{
    return d->columns;
}

QSqlDatabase KXTable::getDB() const
{
    return d->registry->connection();
}

quint64 KXTable::writeCount() const
{
    return d->registry->writeCount();
}

QString KXTable::lastError() const
{
    return d->registry->lastError();
}
