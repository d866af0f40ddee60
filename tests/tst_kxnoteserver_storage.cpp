// The storage layer behaves the same on both engines: values come back as they were
// bound, comparisons read as numbers, a failed write stores nothing, the same statement
// may run nested. Runs on SQLite and, in the *_postgresql set, on PostgreSQL.
#include "tests/support/kxlocalnoteservice.h"

#include "server/kxnoteservicedb.h"
#include "server/kxnotestoresession.h"
#include "server/kxsqlconnection.h"

#include <QtTest>

#include <cstdint>
#include <limits>
#include <memory>

// All tests write to one table, probe, and leave their rows there, so each uses keys of its own.
// The order of the slots matters: changesCountsRows() updates the two rows that
// sameStatementNested() inserted and finds none when run by itself.
class TstKXNoteServerStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textRoundTrip_data();
    void textRoundTrip();
    void numbersAndNulls();
    void bytesRoundTrip();
    void failedWriteStoresNothing();
    void sameStatementNested();
    void changesCountsRows();
    void longListInOneSnapshot();

private:
    // Declared before the database so that it is destroyed last: the connections are closed before
    // the helper that supplied the location goes away.
    KXLocalNoteService m_service;
    KXNoteServiceDb m_database;
};

void TstKXNoteServerStorage::initTestCase()
{
    QVERIFY2(m_service.prepare(), qPrintable(m_service.lastError()));
    std::string sError;
    QVERIFY2(m_database.open(m_service.databaseLocation().toStdString(), sError), sError.c_str());
    KXNoteServiceDb::Lease connection = m_database.acquire();
    // The primary key on k is what failedWriteStoresNothing() runs into on purpose. PostgreSQL has
    // no type called BLOB, so on that engine the storage layer has to supply its own.
    QVERIFY(connection->execute("CREATE TABLE probe(k TEXT PRIMARY KEY, t TEXT, n INTEGER, b BLOB)"));
}

void TstKXNoteServerStorage::textRoundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    // An empty text must not turn into a null. The read below would notice, because comparing a
    // null with '' gives null and not true.
    QTest::newRow("empty") << QByteArray("");
    // Both placeholder styles occur inside the value, ?1 as SQLite writes it and $1 as PostgreSQL
    // does. Neither may be replaced, nor may the quote or the comment dashes have any effect.
    QTest::newRow("quotes and placeholders") << QByteArray("it's ?1 and $1 -- 'x'");
    QTest::newRow("backslashes") << QByteArray("C:\\notes\\%_");
    QTest::newRow("Chinese") << QByteArray("笔记 和 文件夹");
    // This character takes four bytes in UTF-8, more than the Chinese ones above need.
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x93\x9d note");
    QTest::newRow("long") << QByteArray(100000, 'x');
}

void TstKXNoteServerStorage::textRoundTrip()
{
    QFETCH(QByteArray, value);
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write);
    QVERIFY(session.isValid());
    // The row's name serves as the key, so the data rows don't collide in the shared table.
    const std::string sKey = QTest::currentDataTag();
    KXSqlStatement insert = session->prepare("INSERT INTO probe(k, t) VALUES(?1, ?2)");
    insert.bind(1, sKey).bind(2, value.toStdString());
    QVERIFY(insert.exec());
    QVERIFY(session.commit());
    KXNoteServiceDb::Lease connection = m_database.acquire();
    // The engine itself also compares the stored text with the same value bound again. SQLite
    // gives 1 for a true comparison and PostgreSQL a boolean; both must read as the integer 1.
    KXSqlStatement read = connection->prepare("SELECT t, t = ?2 FROM probe WHERE k = ?1");
    read.bind(1, sKey).bind(2, value.toStdString());
    QVERIFY(read.next());
    QCOMPARE(QByteArray::fromStdString(read.text(0)), value);
    QCOMPARE(read.integer(1), int64_t(1));
}

void TstKXNoteServerStorage::numbersAndNulls()
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    // The two ends of the 64-bit range. A detour through a double would round 9223372036854775807
    // up to 9223372036854775808, so these values show that every bit is kept.
    const int64_t nBig = std::numeric_limits<int64_t>::max();
    const int64_t nSmall = std::numeric_limits<int64_t>::min();
    KXSqlStatement insert = connection->prepare("INSERT INTO probe(k, n, t) VALUES(?1, ?2, ?3)");
    insert.bind(1, "big").bind(2, nBig).bindNull(3);
    QVERIFY(insert.exec());
    KXSqlStatement again = connection->prepare("INSERT INTO probe(k, n, t) VALUES(?1, ?2, ?3)");
    // This row gets an empty text where the other one gets a null, so the reads below can tell
    // whether the two are kept apart.
    again.bind(1, "small").bind(2, nSmall).bind(3, "");
    QVERIFY(again.exec());
    KXSqlStatement read = connection->prepare(
        "SELECT n, t, COALESCE(t, 'none'), n > 0, EXISTS(SELECT 1 FROM probe WHERE k = 'big') FROM probe WHERE k = ?1");
    read.bind(1, "big");
    QVERIFY(read.next());
    QCOMPARE(read.integer(0), nBig);
    QVERIFY(read.isNull(1));
    // A null reads as an empty string, so text() alone can't tell it from an empty value; isNull()
    // has to be asked.
    QCOMPARE(read.text(1), std::string());
    QCOMPARE(read.text(2), std::string("none"));
    QCOMPARE(read.integer(3), int64_t(1));
    QCOMPARE(read.integer(4), int64_t(1));
    KXSqlStatement small = connection->prepare("SELECT n, t, n > 0 FROM probe WHERE k = ?1");
    small.bind(1, "small");
    QVERIFY(small.next());
    QCOMPARE(small.integer(0), nSmall);
    QVERIFY(!small.isNull(1));
    QCOMPARE(small.integer(2), int64_t(0));
}

void TstKXNoteServerStorage::bytesRoundTrip()
{
    std::string sBytes;
    // Holds each byte value twice. The zero bytes at positions 0 and 256 would cut the data short
    // if it were handled as a C string anywhere.
    for (int i = 0; i < 512; ++i)
        sBytes.push_back(static_cast<char>(i % 256));
    KXNoteServiceDb::Lease connection = m_database.acquire();
    KXSqlStatement insert = connection->prepare("INSERT INTO probe(k, b) VALUES(?1, ?2)");
    insert.bind(1, "bytes").bindBlob(2, sBytes);
    QVERIFY(insert.exec());
    KXSqlStatement read = connection->prepare("SELECT b FROM probe WHERE k = ?1");
    read.bind(1, "bytes");
    QVERIFY(read.next());
    QCOMPARE(read.blob(0), sBytes);
}

void TstKXNoteServerStorage::failedWriteStoresNothing()
{
    {
        // The session lives only in this block and is never committed. By the closing brace the
        // first insert must be undone too, although it succeeded by itself.
        KXNoteStoreSession session(m_database, KXSqlTransaction::Write);
        QVERIFY(session.isValid());
        KXSqlStatement first = session->prepare("INSERT INTO probe(k, t) VALUES(?1, ?2)");
        first.bind(1, "kept-out").bind(2, "a");
        QVERIFY(first.exec());
        // The same key again breaks the primary key: the whole transaction goes.
        KXSqlStatement clash = session->prepare("INSERT INTO probe(k, t) VALUES(?1, ?2)");
        clash.bind(1, "kept-out").bind(2, "b");
        QVERIFY(!clash.exec());
        QVERIFY(clash.failed());
    }
    // Starts at -1 so that the 0 checked below can only have come from the query.
    int64_t nCount = -1;
    KXNoteStoreSession reader(m_database, KXSqlTransaction::Read);
    QVERIFY(reader.count("SELECT COUNT(*) FROM probe WHERE k = ?1", "kept-out", nCount));
    QCOMPARE(nCount, int64_t(0));
    // The connection serves the next request as if nothing happened.
    KXNoteStoreSession next(m_database, KXSqlTransaction::Write);
    QVERIFY(next.isValid());
    KXSqlStatement insert = next->prepare("INSERT INTO probe(k, t) VALUES(?1, ?2)");
    insert.bind(1, "after").bind(2, "c");
    QVERIFY(insert.exec());
    QVERIFY(next.commit());
}

void TstKXNoteServerStorage::sameStatementNested()
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    for (const char* sKey : {"nest-1", "nest-2"}) {
        KXSqlStatement insert = connection->prepare("INSERT INTO probe(k, n) VALUES(?1, 1)");
        insert.bind(1, sKey);
        QVERIFY(insert.exec());
    }
    // Both loops prepare exactly this text. If they shared one statement, the inner loop would
    // move or reset the outer one, and the four pairs of two keys would not come out.
    const char* const sSql = "SELECT k FROM probe WHERE k LIKE 'nest-%' ORDER BY k";
    KXSqlStatement outer = connection->prepare(sSql);
    QStringList pairs;
    while (outer.next()) {
        KXSqlStatement inner = connection->prepare(sSql);
        while (inner.next())
            pairs << QString::fromStdString(outer.text(0) + "/" + inner.text(0));
        QVERIFY(!inner.failed());
    }
    // next() returns false at the end of the rows and also on an error, so failed() is needed to
    // know that the list was complete.
    QVERIFY(!outer.failed());
    QCOMPARE(pairs, (QStringList{"nest-1/nest-1", "nest-1/nest-2", "nest-2/nest-1", "nest-2/nest-2"}));
}

void TstKXNoteServerStorage::changesCountsRows()
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    KXSqlStatement update = connection->prepare("UPDATE probe SET n = n + 1 WHERE k LIKE ?1");
    update.bind(1, "nest-%");
    QVERIFY(update.exec());
    // The rows nest-1 and nest-2 from the test before this one.
    QCOMPARE(connection->changes(), 2);
    KXSqlStatement none = connection->prepare("UPDATE probe SET n = 0 WHERE k = ?1");
    none.bind(1, "no such key");
    QVERIFY(none.exec());
    // The count belongs to the latest statement: an update that matches nothing must give 0 and
    // not leave the earlier 2 standing.
    QCOMPARE(connection->changes(), 0);
}

// More rows than one batch of a server-side read, with other statements run in between.
void TstKXNoteServerStorage::longListInOneSnapshot()
{
    {
        KXNoteStoreSession writer(m_database, KXSqlTransaction::Write);
        QVERIFY(writer.isValid());
        for (int i = 0; i < 700; ++i) {
            KXSqlStatement insert = writer->prepare("INSERT INTO probe(k, n) VALUES(?1, ?2)");
            // Padded to four digits, so 7 becomes row-0007 and sorting by text equals sorting by
            // number. Unpadded, row-10 would come before row-2 and the check on n below would
            // fail.
            insert.bind(1, QStringLiteral("row-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()).bind(2, i);
            QVERIFY(insert.exec());
        }
        QVERIFY(writer.commit());
    }
    KXNoteStoreSession reader(m_database, KXSqlTransaction::Read);
    QVERIFY(reader.isValid());
    KXSqlStatement list = reader->prepare("SELECT k, n FROM probe WHERE k LIKE 'row-%' ORDER BY k");
    int nRows = 0;
    while (list.next()) {
        QCOMPARE(list.integer(1), int64_t(nRows));
        // Seven times, at rows 0, 100 and so on up to 600, another query runs in the same session
        // while the list is still open. The list must then carry on at the next row, with none
        // skipped or repeated.
        if (nRows % 100 == 0) {
            int64_t nCount = 0;
            QVERIFY(reader.count("SELECT COUNT(*) FROM probe WHERE k = ?1", list.text(0), nCount));
            QCOMPARE(nCount, int64_t(1));
        }
        ++nRows;
    }
    QVERIFY(!list.failed());
    QCOMPARE(nRows, 700);
}

QTEST_GUILESS_MAIN(TstKXNoteServerStorage)
#include "tst_kxnoteserver_storage.moc"
