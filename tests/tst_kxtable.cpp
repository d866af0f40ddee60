/*
 * Drives KXTable, which reads and writes IKXRecord rows of one SQLite table, from the test thread
 * and from worker threads. initTestCase() opens the database and builds the table object that most
 * tests share, and init() empties it before each test and each data row. item() makes the records
 * to write, and ids() reads the stored keys back. Tests that drop a table or close a connection
 * use a table or database of their own. Workers share the KXTable object with the test thread, and
 * their results are read after wait() has returned.
 */
#include "host/kxtable.h"
#include "host/kxrecord.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <atomic>

// The record table over a shared in-memory database: writes, reads, field-name checks,
// the model binding, and many threads writing while the interface thread reads.
class tst_KXTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void layoutAndNewRecord();
    void batchAppendReplacesByKey_data();
    void batchAppendReplacesByKey();
    void laterRowOfOneBatchWins_data();
    void laterRowOfOneBatchWins();
    void textsOfManyRowsKeepTheirOwn();
    void failedBatchLeavesNoRow();
    void removeRecordsByField();
    void clearEmptiesTable();
    void setFieldValueWritesRowAndRecord();
    void getFirstRecord();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void recordOfOtherLayout();
    void unknownFieldRefused_data();
    void unknownFieldRefused();
    void manyStatementShapes();
    void tableDroppedAndMadeAgain();
    void connectionClosedAndOpenedAgain();
    void otherThreadSeesRowsAndDropsConnection();
    void workerKeepsStatementsWithoutHoldingTheTable();
    void privateDatabaseRefusedOnOtherThread();
    void setModel();
    void writersWhileModelReads();

private:
    std::shared_ptr<IKXRecord> item(const QString& sID, const QVariant& name, const QString& sParent = QString(),
                                    const QVariant& n = QVariant()) const;
    QStringList ids() const;

    // The test thread's connection, on which m_table is built. It stays open until
    // cleanupTestCase(), because an in-memory database disappears when its last connection closes.
    QSqlDatabase m_db;
    std::unique_ptr<KXTable> m_table;
};

void tst_KXTable::initTestCase()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_kxtable"));
    // A named memory database with a shared cache can be opened by further connections in the same
    // process, which the worker threads need. The random name keeps it apart from other databases
    // of that kind.
    m_db.setDatabaseName(QStringLiteral("file:tst-%1?mode=memory&cache=shared").arg(QUuid::createUuid().toString(QUuid::Id128)));
    // Makes SQLite read the name as a URI, so that the mode and cache parameters take effect.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    QVERIFY2(m_db.open(), qPrintable(m_db.lastError().text()));
    QSqlQuery query(m_db);
    // SQLite accepts null in a varchar primary key unless NOT NULL is given, and
    // failedBatchLeavesNoRow() depends on the null being refused.
    QVERIFY(query.exec(QStringLiteral("CREATE TABLE items(id varchar PRIMARY KEY NOT NULL, name varchar, "
                                      "parent varchar, n integer)")));
    m_table.reset(new KXTable(m_db, QStringLiteral("items"), true));
}

void tst_KXTable::init()
{
    QVERIFY(m_table->clear());
}

void tst_KXTable::cleanupTestCase()
{
    // The order matters: removeDatabase() expects no handle on the connection to be in use, so the
    // table goes first and m_db is then overwritten with an empty handle.
    m_table.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_kxtable"));
}

// An empty parent leaves the field as newRecord() made it, which is null, so item() cannot store
// an empty parent text. When n is left out, it is set to a null value. Worker threads call this
// too; the one member it uses is m_table.
std::shared_ptr<IKXRecord> tst_KXTable::item(const QString& sID, const QVariant& name, const QString& sParent,
                                             const QVariant& n) const
{
    auto record = m_table->newRecord();
    record->setValue(QStringLiteral("id"), sID, 0);
    record->setValue(QStringLiteral("name"), name, 0);
    if (!sParent.isEmpty())
        record->setValue(QStringLiteral("parent"), sParent, 0);
    record->setValue(QStringLiteral("n"), n, 0);
    return record;
}

QStringList tst_KXTable::ids() const
{
    QStringList list;
    for (const auto& record : m_table->getRecordList())
        list << record->stringValue(QStringLiteral("id"));
    // The query asks for no order, so the keys are sorted to make the comparison stable. The sort
    // goes by text, which matters for keys with numbers in them.
    list.sort();
    return list;
}

void tst_KXTable::layoutAndNewRecord()
{
    const QStringList columns{"id", "name", "parent", "n"};
    QCOMPARE(m_table->getTableSchema(), columns);
    QCOMPARE(m_table->getTableName(), QStringLiteral("items"));
    auto record = m_table->newRecord();
    QVERIFY(record);
    QCOMPARE(record->fieldNames(), columns);
    QVERIFY(record->value(QStringLiteral("id")).isNull());
    QCOMPARE(m_table->recordsCount(), 0);

    // A table that does not exist still gives an object that can be called: the schema is empty,
    // newRecord() is not null, and writes report failure through their result.
    KXTable missing(m_db, QStringLiteral("nosuchtable"), true);
    QVERIFY(missing.getTableSchema().isEmpty());
    QVERIFY(missing.newRecord());
    QVERIFY(!missing.batchAppendRecords({missing.newRecord()}));
    QVERIFY(!missing.clear());
}

void tst_KXTable::batchAppendReplacesByKey_data()
{
    // Sizes around the statement's chunk of rows.
    QTest::addColumn<int>("rows");
    QTest::newRow("one") << 1;
    QTest::newRow("one chunk") << 100;
    // Counted in inserts of 32 rows, 257 is eight full inserts and one row over, while 100 is
    // three inserts and four rows over.
    QTest::newRow("chunks and a tail") << 257;
    QTest::newRow("exactly one multi-row insert") << 32;
    QTest::newRow("multi-row inserts, no tail") << 64;
}

void tst_KXTable::laterRowOfOneBatchWins_data()
{
    // Where the two rows with the same key stand: in one multi-row insert, in two, or
    // one of them in the rows inserted one by one.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("same statement") << 40 << 2 << 30;
    // The positions fit inserts of 32 rows: 5 lies in rows 0 to 31 and 50 in rows 32 to 63. In the
    // next case, 38 lies in the tail of rows 32 to 39.
    QTest::newRow("two statements") << 70 << 5 << 50;
    QTest::newRow("statement and tail") << 40 << 1 << 38;
    QTest::newRow("few rows") << 3 << 0 << 2;
}

void tst_KXTable::laterRowOfOneBatchWins()
{
    QFETCH(int, rows);
    QFETCH(int, first);
    QFETCH(int, second);
    QList<std::shared_ptr<IKXRecord>> records;
    for (int i = 0; i < rows; ++i) {
        // The two rows share the key "dup" but keep their own name and n, so the stored row tells
        // which of them won.
        const bool bDup = i == first || i == second;
        records << item(bDup ? QStringLiteral("dup") : QStringLiteral("r%1").arg(i), QStringLiteral("row %1").arg(i),
                        QStringLiteral("p"), i);
    }
    QVERIFY2(m_table->batchAppendRecords(records), qPrintable(m_table->lastError()));
    // Two records fall on one key, so 40 records leave 39 rows. With positions 2 and 30, the row
    // that stays must hold "row 30" and n = 30.
    QCOMPARE(m_table->recordsCount(), rows - 1);
    const auto dup = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("dup"));
    QVERIFY(dup);
    QCOMPARE(dup->stringValue(QStringLiteral("name")), QStringLiteral("row %1").arg(second));
    QCOMPARE(dup->intValue(QStringLiteral("n")), second);
}

void tst_KXTable::batchAppendReplacesByKey()
{
    QFETCH(int, rows);
    QList<std::shared_ptr<IKXRecord>> records;
    QStringList expected;
    for (int i = 0; i < rows; ++i) {
        // Padding to four digits makes text order equal to number order, as ids() sorts by text:
        // "id0002" comes before "id0010", whereas "id2" would come after "id10".
        const QString sID = QStringLiteral("id%1").arg(i, 4, 10, QLatin1Char('0'));
        records << item(sID, QStringLiteral("first %1").arg(i), QStringLiteral("p"), i);
        expected << sID;
    }
    QVERIFY2(m_table->batchAppendRecords(records), qPrintable(m_table->lastError()));
    QCOMPARE(m_table->recordsCount(), rows);
    QCOMPARE(ids(), expected);

    // A listing delivers the same rows again: they replace, never duplicate.
    for (int i = 0; i < rows; ++i)
        records[i]->setValue(QStringLiteral("name"), QStringLiteral("second %1").arg(i), 0);
    QVERIFY(m_table->batchAppendRecords(records));
    QCOMPARE(m_table->recordsCount(), rows);
    // The last row is the one to look at because it belongs to the tail when the count is not a
    // multiple of the insert size. For 257 rows it is "id0256" with the name "second 256".
    const auto last = m_table->getFirstRecord(QStringLiteral("id"), expected.last());
    QVERIFY(last);
    QCOMPARE(last->stringValue(QStringLiteral("name")), QStringLiteral("second %1").arg(rows - 1));
    QCOMPARE(last->intValue(QStringLiteral("n")), rows - 1);
    QCOMPARE(last->stringValue(QStringLiteral("parent")), QStringLiteral("p"));
}

void tst_KXTable::textsOfManyRowsKeepTheirOwn()
{
    // Rows of several multi-row inserts and a tail, texts long and short, plain and not,
    // empty and absent at the same placeholders: each row reads back as it went in (an
    // empty parent is left unset by item(), so it reads back absent).
    const QStringList samples{QStringLiteral("a much longer plain text than the others"), QStringLiteral("x"),
                              QStringLiteral("笔记 ✓ 📝"), QString(""), QStringLiteral("Café"),
                              QString(), QStringLiteral("tail")};
    QList<std::shared_ptr<IKXRecord>> records;
    // The name steps through the seven samples by one and the parent by three, so row 1 has the
    // name "x" and an empty parent. As 3 and 7 share no factor, the parent also passes through all
    // seven, in a different order from the name.
    for (int i = 0; i < 75; ++i)
        records << item(QStringLiteral("t%1").arg(i), samples.at(i % samples.size()), samples.at((i * 3) % samples.size()), i);
    QVERIFY2(m_table->batchAppendRecords(records), qPrintable(m_table->lastError()));
    for (int i = 0; i < records.size(); ++i) {
        const auto row = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("t%1").arg(i));
        QVERIFY(row);
        QCOMPARE(row->stringValue(QStringLiteral("name")), samples.at(i % samples.size()));
        QCOMPARE(row->stringValue(QStringLiteral("parent")), samples.at((i * 3) % samples.size()));
        // A null and an empty QString compare equal, so the comparison of names above cannot tell
        // them apart; this check does.
        QCOMPARE(row->value(QStringLiteral("name")).isNull(), samples.at(i % samples.size()).isNull());
    }
}

void tst_KXTable::failedBatchLeavesNoRow()
{
    QList<std::shared_ptr<IKXRecord>> records;
    for (int i = 0; i < 150; ++i)
        records << item(QStringLiteral("r%1").arg(i), QStringLiteral("x"));
    records << m_table->newRecord(); // null id violates NOT NULL
    QVERIFY(!m_table->batchAppendRecords(records));
    QVERIFY(!m_table->lastError().isEmpty());
    // The 150 valid rows stand before the bad one, so a count of zero shows that the batch is
    // undone as a whole and not just its last statement.
    QCOMPARE(m_table->recordsCount(), 0);
}

void tst_KXTable::removeRecordsByField()
{
    // Row d gets no parent, so its field is null. It must survive the removal by "p1" and go with
    // the removal by null.
    QVERIFY(m_table->batchAppendRecords({item("a", "x", "p1"), item("b", "y", "p1"), item("c", "z", "p2"),
                                          item("d", "w")}));
    QVERIFY(m_table->removeRecords(QStringLiteral("parent"), QStringLiteral("p1")));
    QCOMPARE(ids(), QStringList({"c", "d"}));
    // A null value matches the rows whose field is null.
    QVERIFY(m_table->removeRecords(QStringLiteral("parent"), QVariant()));
    QCOMPARE(ids(), QStringList({"c"}));
    // Removing nothing counts as success: false is for a failed call, not for a value that matches
    // no row.
    QVERIFY(m_table->removeRecords(QStringLiteral("id"), QStringLiteral("nothere")));
    QCOMPARE(ids(), QStringList({"c"}));
}

void tst_KXTable::clearEmptiesTable()
{
    QVERIFY(m_table->batchAppendRecords({item("a", "x"), item("b", "y")}));
    QVERIFY(m_table->clear());
    QCOMPARE(m_table->recordsCount(), 0);
    QVERIFY(m_table->getRecordList().isEmpty());
}

void tst_KXTable::setFieldValueWritesRowAndRecord()
{
    QVERIFY(m_table->batchAppendRecords({item("a", "old"), item("b", "other")}));
    auto record = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("a"));
    QVERIFY(record);
    // The call changes both the stored row and the record in hand. Row b is read afterwards to
    // show that the update is limited to the one key.
    QVERIFY(m_table->setFieldValue(record, QStringLiteral("name"), QStringLiteral("new")));
    QCOMPARE(record->stringValue(QStringLiteral("name")), QStringLiteral("new"));
    QCOMPARE(m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("a"))->stringValue(QStringLiteral("name")),
             QStringLiteral("new"));
    QCOMPARE(m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("b"))->stringValue(QStringLiteral("name")),
             QStringLiteral("other"));

    // A record whose row is gone changes nothing and says so.
    auto stray = item("gone", "x");
    QVERIFY(!m_table->setFieldValue(stray, QStringLiteral("name"), QStringLiteral("y")));
    // A failed write leaves the record as it was, so the record does not claim a value that the
    // table never took.
    QCOMPARE(stray->stringValue(QStringLiteral("name")), QStringLiteral("x"));
    QVERIFY(!m_table->setFieldValue(nullptr, QStringLiteral("name"), QStringLiteral("y")));
    QCOMPARE(m_table->recordsCount(), 2);
}

void tst_KXTable::getFirstRecord()
{
    QVERIFY(m_table->batchAppendRecords({item("a", "x", "p"), item("b", "y", "p"), item("c", "z", "q", 7)}));
    // Rows a and b have a null n, which no number equals, so c is the only row that can match.
    auto found = m_table->getFirstRecord(QStringLiteral("n"), 7);
    QVERIFY(found);
    QCOMPARE(found->stringValue(QStringLiteral("id")), QStringLiteral("c"));
    QCOMPARE(found->intValue(QStringLiteral("n")), 7);
    // A search without a match gives a null pointer, so callers must test the result before they
    // use it.
    QVERIFY(!m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("none")));
    QCOMPARE(m_table->getRecordList(QStringLiteral("parent"), QStringLiteral("p")).size(), 2);
}

void tst_KXTable::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" ''");
    QTest::newRow("like wildcards") << QStringLiteral("50% of a_b");
    // These rows matter if a lookup were done with LIKE: "%" would match the decoys as well, and
    // "_" would match a text of one character, such as the decoy's "x".
    QTest::newRow("bare percent") << QStringLiteral("%");
    QTest::newRow("bare underscore") << QStringLiteral("_");
    QTest::newRow("statement") << QStringLiteral("x'); DROP TABLE items; --");
    QTest::newRow("backslash and newline") << QStringLiteral("a\\b\nc");
    QTest::newRow("unicode") << QStringLiteral("笔记 ✓");
    QTest::newRow("placeholder") << QStringLiteral("? :name");
    // This character takes two UTF-16 units, a surrogate pair, which must not be split or replaced
    // on the way.
    QTest::newRow("outside the basic plane") << QStringLiteral("note \U0001F4DD");
    // The length is passed because the text would otherwise end at the nul and hold just "a".
    QTest::newRow("embedded nul") << QString::fromUtf16(u"a\0b", 3);
}

void tst_KXTable::valuesRoundTrip()
{
    QFETCH(QString, value);
    // Decoys that a spliced or LIKE-matched value would hit too.
    QVERIFY(m_table->batchAppendRecords({item(value, value, value), item("decoy1", "x", "y"), item("decoy2", "", "")}));
    auto record = m_table->getFirstRecord(QStringLiteral("name"), value);
    QVERIFY(record);
    QCOMPARE(record->stringValue(QStringLiteral("id")), value);
    QCOMPARE(record->stringValue(QStringLiteral("name")), value);
    // One value serves as key, name and parent, so the same text is tried in three columns. A size
    // of more than 1 would mean that a decoy was matched too.
    QCOMPARE(m_table->getRecordList(QStringLiteral("parent"), value).size(), 1);

    // Doubling the name makes the update write the special characters twice, while the key keeps
    // the single value and still finds the row.
    QVERIFY(m_table->setFieldValue(record, QStringLiteral("name"), value + value));
    QCOMPARE(m_table->getFirstRecord(QStringLiteral("id"), value)->stringValue(QStringLiteral("name")), value + value);

    QVERIFY(m_table->removeRecords(QStringLiteral("parent"), value));
    // Both decoys are left, so the removal took the value as plain text and matched it exactly.
    QCOMPARE(ids(), QStringList({"decoy1", "decoy2"}));
}

void tst_KXTable::recordOfOtherLayout()
{
    // Fields in another order, one the table lacks and one it has left out: values go
    // by name, each handed out anew by the record, and every row keeps its own.
    QList<std::shared_ptr<IKXRecord>> records;
    for (int i = 0; i < 40; ++i) {
        // "extra" has no column in the table, and "parent" is missing from the record. The first
        // must be dropped without an error and the second stored as null.
        auto record = KXRecord::create({"extra", "n", "name", "id"});
        record->setValue(QStringLiteral("extra"), QStringLiteral("not stored"), 0);
        record->setValue(QStringLiteral("n"), i, 0);
        // Row i repeats its text i + 1 times, from one copy up to forty, so a buffer shared
        // between rows would show as a wrong or cut-off name.
        record->setValue(QStringLiteral("name"), QStringLiteral("name %1 ").arg(i).repeated(i + 1), 0);
        record->setValue(QStringLiteral("id"), QStringLiteral("o%1").arg(i), 0);
        records << record;
    }
    QVERIFY2(m_table->batchAppendRecords(records), qPrintable(m_table->lastError()));
    QCOMPARE(m_table->recordsCount(), records.size());
    // With inserts of 32 rows, 0 and 17 come from the multi-row insert and 39 from the tail.
    for (int i : {0, 17, 39}) {
        const auto row = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("o%1").arg(i));
        QVERIFY(row);
        QCOMPARE(row->stringValue(QStringLiteral("name")), QStringLiteral("name %1 ").arg(i).repeated(i + 1));
        // The record holds an int, but an SQLite integer reads back as a 64-bit value, hence the
        // qlonglong in the comparison.
        QCOMPARE(row->value(QStringLiteral("n")), QVariant(qlonglong(i)));
        QVERIFY(row->value(QStringLiteral("parent")).isNull());
    }
}

void tst_KXTable::unknownFieldRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("unknown") << QStringLiteral("nope");
    // SQLite ignores case in column names and would accept this one, so the refusal has to come
    // from an exact comparison with the table's own field names.
    QTest::newRow("case differs") << QStringLiteral("Name");
    QTest::newRow("empty") << QString();
    // Placed between double quotes in a condition, this text would close the quote early and read
    // as "name" IS NOT NULL OR "id", which holds for both rows.
    QTest::newRow("injection") << QStringLiteral("name\" IS NOT NULL OR \"id");
    QTest::newRow("expression") << QStringLiteral("1=1 OR id");
}

void tst_KXTable::unknownFieldRefused()
{
    QFETCH(QString, field);
    QVERIFY(m_table->batchAppendRecords({item("a", "x"), item("b", "y")}));
    auto record = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("a"));
    QVERIFY(!m_table->removeRecords(field, QStringLiteral("x")));
    QVERIFY(!m_table->lastError().isEmpty());
    QVERIFY(!m_table->setFieldValue(record, field, QStringLiteral("z")));
    // Reads have no separate sign of refusal in their result: an unknown field looks like a search
    // without a match.
    QVERIFY(!m_table->getFirstRecord(field, QStringLiteral("x")));
    QVERIFY(m_table->getRecordList(field, QStringLiteral("x")).isEmpty());
    // Both rows and the old name must still be there, since a refused call may not change anything
    // before it returns.
    QCOMPARE(ids(), QStringList({"a", "b"}));
    QCOMPARE(m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("a"))->stringValue(QStringLiteral("name")),
             QStringLiteral("x"));
}

void tst_KXTable::manyStatementShapes()
{
    // Every batch size below one chunk is a statement of its own: more shapes than a
    // thread keeps prepared, each run twice, with reads in between.
    int nTotal = 0;
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (int nRows = 1; nRows <= 90; ++nRows) {
            QList<std::shared_ptr<IKXRecord>> records;
            const QString sParent = QStringLiteral("size%1").arg(nRows);
            // The key includes the pass, so the second pass adds rows instead of replacing those
            // of the first. A parent of size n therefore has n rows after the first pass and 2n
            // after the second.
            for (int i = 0; i < nRows; ++i)
                records << item(QStringLiteral("%1-%2-%3").arg(sParent).arg(i).arg(nPass), QString::number(i), sParent, i);
            QVERIFY2(m_table->batchAppendRecords(records), qPrintable(m_table->lastError()));
            nTotal += nRows;
            QCOMPARE(m_table->getRecordList(QStringLiteral("parent"), sParent).size(), nRows * (nPass + 1));
        }
    }
    // Each pass writes 1 + 2 + ... + 90 = 4095 rows, so the total is 8190. Removing "size90" then
    // takes 2 * 90 = 180 of them away.
    QCOMPARE(m_table->recordsCount(), nTotal);
    QVERIFY(m_table->removeRecords(QStringLiteral("parent"), QStringLiteral("size90")));
    QCOMPARE(m_table->recordsCount(), nTotal - 180);
}

void tst_KXTable::tableDroppedAndMadeAgain()
{
    QSqlQuery sql(m_db);
    QVERIFY(sql.exec(QStringLiteral("CREATE TABLE scratch(id varchar PRIMARY KEY NOT NULL, v varchar)")));
    // This one object lives through the drop and the new CREATE and is never told of either, so it
    // has to cope with its prepared statements going stale.
    KXTable table(m_db, QStringLiteral("scratch"), true);
    auto record = table.newRecord();
    record->setValue(QStringLiteral("id"), QStringLiteral("1"), 0);
    QVERIFY(table.appendRecord(record));
    QCOMPARE(table.getRecordList(QStringLiteral("id"), QStringLiteral("1")).size(), 1);

    // Statements prepared before the table went must not run against nothing.
    QVERIFY(sql.exec(QStringLiteral("DROP TABLE scratch")));
    QVERIFY(!table.appendRecord(record));
    QVERIFY(!table.lastError().isEmpty());
    QVERIFY(table.getRecordList(QStringLiteral("id"), QStringLiteral("1")).isEmpty());

    QVERIFY(sql.exec(QStringLiteral("CREATE TABLE scratch(id varchar PRIMARY KEY NOT NULL, v varchar)")));
    QCOMPARE(table.recordsCount(), 0);
    QVERIFY2(table.appendRecord(record), qPrintable(table.lastError()));
    QCOMPARE(table.getRecordList(QStringLiteral("id"), QStringLiteral("1")).size(), 1);
    // init() clears just the items table, so this test has to drop its own.
    QVERIFY(sql.exec(QStringLiteral("DROP TABLE scratch")));
}

void tst_KXTable::connectionClosedAndOpenedAgain()
{
    // Closing a connection finalizes every statement prepared on it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sName = QStringLiteral("tst_reopen");
    {
        // The inner scope ends the table and this handle before removeDatabase() runs, which
        // expects neither to be in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sName);
        // A file keeps its rows while the connection is closed, whereas a private memory database
        // would come back empty and fail the reads below.
        db.setDatabaseName(dir.filePath(QStringLiteral("reopen.db")));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t(id varchar PRIMARY KEY NOT NULL, v varchar)")));
        KXTable table(db, QStringLiteral("t"), true);
        auto record = table.newRecord();
        record->setValue(QStringLiteral("id"), QStringLiteral("1"), 0);
        QVERIFY(table.appendRecord(record));
        QCOMPARE(table.getRecordList(QStringLiteral("id"), QStringLiteral("1")).size(), 1);

        db.close();
        QVERIFY(db.open());
        // A new key makes this a second row, so the count of 2 shows that the old row survived and
        // the insert worked after the reopening.
        record->setValue(QStringLiteral("id"), QStringLiteral("2"), 0);
        QVERIFY2(table.appendRecord(record), qPrintable(table.lastError()));
        QCOMPARE(table.getRecordList(QStringLiteral("id"), QStringLiteral("1")).size(), 1);
        QCOMPARE(table.recordsCount(), 2);
        QVERIFY(table.removeRecords(QStringLiteral("id"), QStringLiteral("1")));
        QCOMPARE(table.recordsCount(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(sName);
}

void tst_KXTable::otherThreadSeesRowsAndDropsConnection()
{
    QVERIFY(m_table->batchAppendRecords({item("main", "m")}));
    const int nConnections = QSqlDatabase::connectionNames().size();
    QStringList seen;
    bool bWrote = false;
    QString sWorkerConnection;
    QThread* worker = QThread::create([&] {
        // The first use of the table on this thread gives it a connection of its own, because Qt
        // allows a connection to be used only in the thread that created it.
        sWorkerConnection = m_table->getDB().connectionName();
        seen = QStringList{m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("main"))
                               ? QStringLiteral("main") : QString()};
        bWrote = m_table->batchAppendRecords({item("worker", "w")});
    });
    worker->start();
    // The lambda writes to locals by reference, so they may be read only after wait() has returned
    // true. The time limit turns a hang into a failed test.
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(seen, QStringList({"main"}));
    QVERIFY(bWrote);
    QVERIFY(sWorkerConnection != m_db.connectionName());
    QVERIFY(m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("worker")));
    // getDB() answers for the calling thread, so the worker's use must not change which connection
    // the test thread gets.
    QCOMPARE(m_table->getDB().connectionName(), m_db.connectionName());
    // The worker's own connection went with its thread.
    QVERIFY(!QSqlDatabase::contains(sWorkerConnection));
    QCOMPARE(QSqlDatabase::connectionNames().size(), nConnections);
}

void tst_KXTable::workerKeepsStatementsWithoutHoldingTheTable()
{
    QSqlQuery sql(m_db);
    QVERIFY(sql.exec(QStringLiteral("CREATE TABLE kept(id varchar PRIMARY KEY NOT NULL, parent varchar)")));
    KXTable table(m_db, QStringLiteral("kept"), true);
    auto row = [&](const QString& sID, const QString& sParent) {
        auto record = table.newRecord();
        record->setValue(QStringLiteral("id"), sID, 0);
        record->setValue(QStringLiteral("parent"), sParent, 0);
        return record;
    };
    QVERIFY(table.batchAppendRecords({row("a1", "A"), row("a2", "A"), row("b1", "B")}));

    // The worker reads the same shapes again and again with other values; between its
    // reads the interface thread drops the table and makes it again.
    QSemaphore readDone, tableRemade;
    // Only the worker appends here, and the test thread reads the list after wait(), so it needs
    // no lock.
    QList<int> counts;
    QString sFirst;
    QThread* worker = QThread::create([&] {
        for (const char* parent : {"A", "B", "none", "A"})
            counts << table.getRecordList(QStringLiteral("parent"), QString::fromLatin1(parent)).size();
        readDone.release();
        tableRemade.acquire();
        counts << table.getRecordList(QStringLiteral("parent"), QStringLiteral("A")).size();
        table.appendRecord(row("c1", "C"));
        counts << table.getRecordList(QStringLiteral("parent"), QStringLiteral("C")).size();
        const auto first = table.getFirstRecord(QStringLiteral("parent"), QStringLiteral("C"));
        sFirst = first ? first->stringValue(QStringLiteral("id")) : QString();
    });
    worker->start();
    QVERIFY(readDone.tryAcquire(1, 10000));
    // A statement left open on the worker's connection would hold the table.
    QVERIFY2(sql.exec(QStringLiteral("DROP TABLE kept")), qPrintable(sql.lastError().text()));
    QVERIFY(sql.exec(QStringLiteral("CREATE TABLE kept(id varchar PRIMARY KEY NOT NULL, parent varchar)")));
    tableRemade.release();
    QVERIFY(worker->wait(10000));
    delete worker;
    // Before the drop, A has 2 rows, B has 1, "none" has 0 and A again 2. In the new table A has
    // 0, and C has the 1 row that the worker itself added.
    QCOMPARE(counts, (QList<int>{2, 1, 0, 2, 0, 1}));
    QCOMPARE(sFirst, QStringLiteral("c1"));
    QVERIFY(sql.exec(QStringLiteral("DROP TABLE kept")));
}

void tst_KXTable::privateDatabaseRefusedOnOtherThread()
{
    // ":memory:" is a new empty database per connection; a clone would silently see nothing.
    QSqlDatabase priv = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_private"));
    priv.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(priv.open());
    QVERIFY(QSqlQuery(priv).exec(QStringLiteral("CREATE TABLE t(id varchar PRIMARY KEY, v varchar)")));
    {
        KXTable table(priv, QStringLiteral("t"), true);
        auto record = table.newRecord();
        record->setValue(QStringLiteral("id"), QStringLiteral("1"), 0);
        QVERIFY(table.appendRecord(record));
        // Starts as true, so a worker that never got as far as the write cannot be mistaken for
        // one that was refused.
        bool bWrote = true;
        QString sError;
        QThread* worker = QThread::create([&] {
            bWrote = table.appendRecord(record);
            sError = table.lastError();
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(!bWrote);
        QVERIFY(!sError.isEmpty());
        QCOMPARE(table.recordsCount(), 1);
    }
    priv.close();
    // The table's scope has already ended, and this drops the last handle of the test, which
    // removeDatabase() requires.
    priv = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_private"));
}

void tst_KXTable::setModel()
{
    QVERIFY(m_table->batchAppendRecords({item("a", "x"), item("b", "y")}));
    QSqlTableModel model(nullptr, m_table->getDB());
    // The name must be that of the bound table, and the model must exist; either failing gives
    // false instead of a model tied to the wrong rows.
    QVERIFY(!m_table->setModel(&model, QStringLiteral("other")));
    QVERIFY(!m_table->setModel(nullptr, QStringLiteral("items")));
    QVERIFY(m_table->setModel(&model, QStringLiteral("items")));
    QCOMPARE(m_table->model(), &model);
    // With this strategy, edits made in the model stay there until they are submitted explicitly,
    // so a view cannot write to the table by itself.
    QCOMPARE(model.editStrategy(), QSqlTableModel::OnManualSubmit);
    QVERIFY(model.select());
    QCOMPARE(model.rowCount(), 2);

    QSqlDatabase foreign = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_foreign"));
    {
        QSqlTableModel other(nullptr, foreign);
        // The table name is right here, so the refusal rests on the model using another connection
        // than the table does.
        QVERIFY(!m_table->setModel(&other, QStringLiteral("items")));
    }
    foreign = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_foreign"));
}

void tst_KXTable::writersWhileModelReads()
{
    constexpr int kWriters = 4;
    constexpr int kBatches = 40;
    constexpr int kRows = 150;
    // Each writer removes every third batch it wrote, by its parent field.
    constexpr int kKeptPerWriter = (kBatches - (kBatches + 2) / 3) * kRows;

    // No writer touches this row. It gives the interface thread something to update during the run
    // and adds one to the final count.
    QVERIFY(m_table->appendRecord(item("fixed", "0")));
    QSqlTableModel model(nullptr, m_table->getDB());
    QVERIFY(m_table->setModel(&model, QStringLiteral("items")));

    std::atomic<int> nFailures{0};
    std::atomic<int> nDone{0};
    // Each writer appends to the list at its own index, so the lists need no lock; the counters
    // are shared by all writers and are therefore atomic.
    QStringList errors[kWriters];
    QList<QThread*> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the threads start after this loop has ended, when a
        // reference to it would no longer be valid.
        writers << QThread::create([&, w] {
            for (int b = 0; b < kBatches; ++b) {
                const QString sParent = QStringLiteral("w%1b%2").arg(w).arg(b);
                QList<std::shared_ptr<IKXRecord>> records;
                for (int r = 0; r < kRows; ++r)
                    records << item(QStringLiteral("%1r%2").arg(sParent).arg(r), QStringLiteral("n%1").arg(r), sParent, r);
                bool bOk = m_table->batchAppendRecords(records);
                // Batches 0, 3, ..., 39 are removed again, 14 of the 40, so each writer leaves 26
                // * 150 = 3900 rows.
                if (bOk && b % 3 == 0)
                    bOk = m_table->removeRecords(QStringLiteral("parent"), sParent);
                if (!bOk) {
                    ++nFailures;
                    errors[w] << m_table->lastError();
                }
            }
            // Counts a writer as done even if some of its batches failed, so the reading loop
            // below still ends.
            ++nDone;
        });
    }
    QElapsedTimer timer;
    timer.start();
    for (QThread* writer : writers)
        writer->start();

    int nSelects = 0;
    QStringList readErrors;
    auto fixed = m_table->getFirstRecord(QStringLiteral("id"), QStringLiteral("fixed"));
    while (nDone.load() < kWriters && timer.elapsed() < 30000) {
        if (!model.select())
            readErrors << model.lastError().text();
        // Reading to the end finishes the select. Left half read, it could keep its lock on the
        // shared table and hold up the writers.
        while (model.canFetchMore())
            model.fetchMore();
        // The interface thread writes too, on the connection that the model reads.
        if (!m_table->setFieldValue(fixed, QStringLiteral("name"), QString::number(nSelects)))
            readErrors << m_table->lastError();
        ++nSelects;
    }
    for (QThread* writer : writers) {
        QVERIFY(writer->wait(30000));
        delete writer;
    }
    qInfo("%d selects, writers done in %lld ms", nSelects, timer.elapsed());

    // Comparing with an empty list makes a failing run print the collected error texts, which a
    // plain count would not.
    QCOMPARE(readErrors, QStringList());
    for (const QStringList& list : errors)
        QCOMPARE(list, QStringList());
    QCOMPARE(nFailures.load(), 0);
    QVERIFY2(timer.elapsed() < 30000, "writers did not finish in time");
    // Four writers with 3900 rows each and the fixed row make 15601.
    QCOMPARE(m_table->recordsCount(), kWriters * kKeptPerWriter + 1);
    QVERIFY(model.select());
    // The model loads a large SQLite result in steps, and rowCount() counts just the rows loaded
    // so far, so they must all be fetched before it is compared.
    while (model.canFetchMore())
        model.fetchMore();
    QCOMPARE(model.rowCount(), kWriters * kKeptPerWriter + 1);
}

// Nothing here needs a window or a widget, as QSqlTableModel works without a GUI, so a core
// application is enough.
QTEST_GUILESS_MAIN(tst_KXTable)
#include "tst_kxtable.moc"
