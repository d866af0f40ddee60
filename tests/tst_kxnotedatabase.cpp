/*
 * Tests the in-memory SQLite store of the note module, from the race to create its singleton up to
 * its use from a worker thread. All slots work on the one store of the process, so their order
 * counts: the first two need it unopened, the third opens it, and the rest look up tables in it.
 * Slots that run on data rows compare the store with expectations spelled out in the matching
 * _data function. A slot that writes rows clears the table again, so that the next one finds it
 * empty.
 */
#include "store/kxnotedatabase.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {

// The names getTable must know once the store is open and must not know before.
// noTablesBeforeInit, getTable_data and nullIdRejectedByNotesOnly_data loop over this list, while
// tableLayout_data spells its rows out, so a table added here needs a layout row there as well.
const QStringList kTables{"user", "notes", "page", "noteshared", "myshare", "notetrash"};

QStringList s_warnings;
// Holds what qInstallMessageHandler returned, so that collectWarnings can pass messages on and
// secondInitKeepsRows can put the old handler back.
QtMessageHandler s_previous = nullptr;

// Keeps a copy of each warning and forwards every message, so QtTest still logs what it would have
// logged without the collector.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Debug and info messages are not collected; only these two levels can make
    // secondInitKeepsRows fail.
    if (type == QtWarningMsg || type == QtCriticalMsg)
        s_warnings << text;
    s_previous(type, context, text);
}

} // namespace

// The note store: one store per process, its six tables as laid out, look-up by name,
// a second opening that keeps the rows, and rows seen from every thread.
class tst_KXNoteDataBase : public QObject
{
    Q_OBJECT
private slots:
    // Order matters: the first two run before the store is opened.
    void instanceFromTwoThreads();
    void noTablesBeforeInit();
    void initOpensSharedMemoryDatabase();
    void getTable_data();
    void getTable();
    void tableLayout_data();
    void tableLayout();
    void nullIdRejectedByNotesOnly_data();
    void nullIdRejectedByNotesOnly();
    void folderListingUsesParentIndex_data();
    void folderListingUsesParentIndex();
    void secondInitKeepsRows();
    void workerThreadSeesRows();
};

// Races two first calls of instance() against each other. Each thread writes its own element of
// seen, so the two writes need no lock, and the main thread reads them only after both threads
// have ended.
void tst_KXNoteDataBase::instanceFromTwoThreads()
{
    QSemaphore ready;
    QSemaphore go;
    KXNoteDataBase* seen[2] = {nullptr, nullptr};
    QList<QThread*> threads;
    for (int i = 0; i < 2; ++i) {
        // i is captured by value because the loop goes on while the thread runs. The other locals
        // are captured by reference, which is why the function waits for both threads before it
        // uses the results.
        threads << QThread::create([&, i] {
            ready.release();
            go.acquire();
            seen[i] = KXNoteDataBase::instance();
        });
        threads.last()->start();
    }
    // Takes one permit from each thread, so both are running before go is released. The two calls
    // of instance() then start as close together as possible.
    ready.acquire(2);
    go.release(2);
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(10000));
        delete thread;
    }
    QVERIFY(seen[0]);
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(KXNoteDataBase::instance(), seen[0]);
}

// Holds only as long as no slot has called initMemoryDB: looking up a table must not open the
// store as a side effect.
void tst_KXNoteDataBase::noTablesBeforeInit()
{
    for (const QString& sName : kTables)
        QVERIFY2(!KXNoteDataBase::instance()->getTable(sName), qPrintable(sName));
}

void tst_KXNoteDataBase::initOpensSharedMemoryDatabase()
{
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QVERIFY(QSqlDatabase::contains(QStringLiteral("NoteMemoryDB")));
    const QSqlDatabase db = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"))->getDB();
    QCOMPARE(db.connectionName(), QStringLiteral("NoteMemoryDB"));
    // Reachable from every connection of the process, and never a file.
    QVERIFY(db.databaseName().startsWith(QLatin1String("file:")));
    // In an SQLite URI, mode=memory keeps the data off the disk, and cache=shared lets connections
    // of this process that use the same name work on the same data. Without the second, each
    // connection would get an empty database of its own.
    QVERIFY(db.databaseName().contains(QLatin1String("mode=memory")));
    QVERIFY(db.databaseName().contains(QLatin1String("cache=shared")));
    QSqlQuery query(db);
    // The third column of database_list is the path of the database file, which SQLite leaves
    // empty for a database in memory. This checks the database as opened, not just the name it was
    // opened with.
    QVERIFY(query.exec(QStringLiteral("PRAGMA database_list")) && query.next());
    QCOMPARE(query.value(2).toString(), QString());
}

void tst_KXNoteDataBase::getTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("registered");
    for (const QString& sName : kTables)
        QTest::newRow(qPrintable(sName)) << sName << true;
    // The look-up compares names exactly, although SQLite itself ignores case in table names.
    QTest::newRow("case differs") << QStringLiteral("Notes") << false;
    QTest::newRow("unknown") << QStringLiteral("folders") << false;
    QTest::newRow("empty") << QString() << false;
    // This table exists in every SQLite database. It must still not be found, because getTable
    // covers the store's registered tables, not whatever the database holds.
    QTest::newRow("catalogue") << QStringLiteral("sqlite_master") << false;
}

void tst_KXNoteDataBase::getTable()
{
    QFETCH(QString, name);
    QFETCH(bool, registered);
    const auto table = KXNoteDataBase::instance()->getTable(name);
    QCOMPARE(bool(table), registered);
    if (registered) {
        QCOMPARE(table->getTableName(), name);
        QCOMPARE(KXNoteDataBase::instance()->getTable(name), table);
    }
}

void tst_KXNoteDataBase::tableLayout_data()
{
    // "column type [pk] [notnull]" per column, in table order.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("layout");
    // Makes the entries for columns without key or not-null mark: plain("integer", {"status",
    // "type"}) gives "status integer" and "type integer".
    const auto plain = [](const QString& sType, const QStringList& names) {
        QStringList list;
        for (const QString& sName : names)
            list << sName + QLatin1Char(' ') + sType;
        return list;
    };
    // Three or five reserved columns end each layout except myshare, which has two.
    const QStringList r3 = plain("varchar", {"reserved1", "reserved2", "reserved3"});
    const QStringList r5 = r3 + plain("varchar", {"reserved4", "reserved5"});
    QTest::newRow("user") << "user"
                          << QStringList{"id varchar pk"}
                                 + plain("varchar", {"password", "erpCode", "name", "avatar_url", "token"}) + r3;
    // The only id declared NOT NULL; nullIdRejectedByNotesOnly checks the effect.
    QTest::newRow("notes") << "notes"
                           << QStringList{"id varchar pk notnull"}
                                  + plain("varchar", {"tenant_id", "folder_id", "page_id", "name"})
                                  + plain("integer", {"status", "type"})
                                  + plain("varchar", {"parent", "full_path", "full_name", "owner_id"})
                                  + plain("integer", {"is_root"})
                                  + plain("varchar", {"created_by", "created_at", "updated_at"}) + r5;
    QTest::newRow("page") << "page"
                          << QStringList{"id varchar pk"}
                                 + plain("varchar", {"title", "preview_text", "updated_by", "created_by", "cover_img_url",
                                                     "tags", "summary", "author", "lastModifier", "created_at",
                                                     "updated_at"})
                                 + r3;
    // folder_id is an integer here but a varchar in notes.
    QTest::newRow("noteshared") << "noteshared"
                                << QStringList{"id varchar pk"}
                                       + plain("varchar", {"share_by", "document_id", "page_id"})
                                       + plain("integer", {"folder_id", "permission_type"})
                                       + plain("varchar", {"title", "created_at", "updated_at", "author"})
                                       + plain("integer", {"read_amount"}) + plain("varchar", {"lastModifier", "share"})
                                       + r5;
    QTest::newRow("myshare") << "myshare"
                             << QStringList{"id varchar pk"} + plain("varchar", {"title"})
                                    + plain("integer", {"isCollected", "isFollowed", "followCount"})
                                    + plain("varchar", {"created_at"}) + plain("integer", {"unreadCount"})
                                    + plain("varchar", {"reserved1", "reserved2"});
    QTest::newRow("notetrash") << "notetrash"
                               << QStringList{"id varchar pk"}
                                      + plain("varchar", {"tenant_id", "business", "title", "origin_id"})
                                      + plain("integer", {"origin_type"}) + plain("varchar", {"path_ids", "path_names"})
                                      + plain("integer", {"status"}) + plain("varchar", {"deleted_by"})
                                      + plain("datetime", {"created_at", "updated_at"})
                                      + plain("varchar", {"deleted_user"}) + r5;
}

void tst_KXNoteDataBase::tableLayout()
{
    QFETCH(QString, name);
    QFETCH(QStringList, layout);
    const auto table = KXNoteDataBase::instance()->getTable(name);
    QVERIFY(table);
    QSqlQuery query(table->getDB());
    QVERIFY(query.prepare(QStringLiteral("SELECT name, type, pk, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid")));
    query.addBindValue(name);
    QVERIFY(query.exec());
    QStringList actual;
    while (query.next()) {
        // SQLite reports the standard type names in upper case.
        QString sColumn = query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString().toLower();
        // pk is the column's place in the primary key, counted from 1, and 0 for a column outside
        // it.
        if (query.value(2).toInt())
            sColumn += QStringLiteral(" pk");
        if (query.value(3).toInt())
            sColumn += QStringLiteral(" notnull");
        // No expected layout contains this word, so a column that gains a default value fails the
        // comparison.
        if (!query.value(4).isNull())
            sColumn += QStringLiteral(" default");
        actual << sColumn;
    }
    QCOMPARE(actual, layout);
    QCOMPARE(table->getTableSchema().size(), layout.size());

    // The statement as stored: the name followed directly by the column list.
    QVERIFY(query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?")));
    query.addBindValue(name);
    QVERIFY(query.exec() && query.next());
    QVERIFY2(query.value(0).toString().startsWith(QStringLiteral("CREATE TABLE %1(").arg(name)),
             qPrintable(query.value(0).toString()));
    QVERIFY(!query.next());
}

// SQLite accepts NULL in a primary key of an ordinary table unless it is an INTEGER PRIMARY KEY or
// the column says NOT NULL. So the five tables that leave this out take a record without id.
void tst_KXNoteDataBase::nullIdRejectedByNotesOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    for (const QString& sName : kTables)
        QTest::newRow(qPrintable(sName)) << sName << (sName != QLatin1String("notes"));
}

void tst_KXNoteDataBase::nullIdRejectedByNotesOnly()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const auto table = KXNoteDataBase::instance()->getTable(name);
    QVERIFY(table->clear());
    auto record = table->newRecord();
    // reserved1 is a column all six tables have, so the same record fits each of them.
    record->setValue(QStringLiteral("reserved1"), QStringLiteral("no id"), 0);
    QCOMPARE(table->batchAppendRecords({record}), accepted);
    QCOMPARE(table->recordsCount(), accepted ? 1 : 0);
    QVERIFY(table->clear());
}

void tst_KXNoteDataBase::folderListingUsesParentIndex_data()
{
    // The record layer's look-up and a view's model filter.
    QTest::addColumn<QString>("where");
    QTest::newRow("is") << QStringLiteral("parent IS ?");
    QTest::newRow("equals") << QStringLiteral("parent = ?");
}

// Asks SQLite for its plan instead of measuring time. The plan has to name the notes_parent index
// for both ways of writing the condition.
void tst_KXNoteDataBase::folderListingUsesParentIndex()
{
    QFETCH(QString, where);
    QSqlQuery query(KXNoteDataBase::instance()->getTable(QStringLiteral("notes"))->getDB());
    QVERIFY(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM notes WHERE ") + where));
    query.addBindValue(QStringLiteral("folder"));
    QVERIFY(query.exec());
    QStringList plan;
    // Column 3 of a plan row is its readable text, which names the index a search uses.
    while (query.next())
        plan << query.value(3).toString();
    QVERIFY2(plan.join(QLatin1Char(' ')).contains(QLatin1String("INDEX notes_parent")), qPrintable(plan.join(';')));
}

void tst_KXNoteDataBase::secondInitKeepsRows()
{
    const auto notes = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    auto record = notes->newRecord();
    record->setValue(QStringLiteral("id"), QStringLiteral("kept"), 0);
    // The quote, the percent sign and the underscores have a meaning in SQL text or LIKE patterns;
    // the name must come back unchanged.
    record->setValue(QStringLiteral("name"), QStringLiteral("it's 100% _mine_"), 0);
    QVERIFY(notes->appendRecord(record));

    s_warnings.clear();
    // The collector is in place for this one call and removed before the first check, because a
    // failing QVERIFY leaves the function at once.
    s_previous = qInstallMessageHandler(collectWarnings);
    const bool bOk = KXNoteDataBase::instance()->initMemoryDB();
    qInstallMessageHandler(s_previous);
    QVERIFY(bOk);
    QCOMPARE(s_warnings, QStringList());

    // Looked up again rather than reusing notes, since the question is what a caller gets after
    // the second opening.
    const auto again = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    QVERIFY(again);
    const auto found = again->getFirstRecord(QStringLiteral("id"), QStringLiteral("kept"));
    QVERIFY(found);
    QCOMPARE(found->stringValue(QStringLiteral("name")), QStringLiteral("it's 100% _mine_"));
    QVERIFY(again->clear());
}

void tst_KXNoteDataBase::workerThreadSeesRows()
{
    const auto notes = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    auto record = notes->newRecord();
    record->setValue(QStringLiteral("id"), QStringLiteral("from ui"), 0);
    record->setValue(QStringLiteral("type"), 1, 0);
    QVERIFY(notes->appendRecord(record));

    int nType = 0;
    bool bWrote = false;
    QThread* worker = QThread::create([&] {
        const auto table = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
        // If the row is not found, nType stays 0 and the comparison after the thread fails. A
        // QVERIFY in here would only leave the lambda, not the test.
        if (auto row = table->getFirstRecord(QStringLiteral("id"), QStringLiteral("from ui")))
            nType = row->intValue(QStringLiteral("type"));
        auto own = table->newRecord();
        own->setValue(QStringLiteral("id"), QStringLiteral("from worker"), 0);
        bWrote = table->appendRecord(own);
    });
    worker->start();
    // nType and bWrote belong to the worker until this wait has succeeded; they are read only
    // afterwards.
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(nType, 1);
    QVERIFY(bWrote);
    QVERIFY(notes->getFirstRecord(QStringLiteral("id"), QStringLiteral("from worker")));
    QVERIFY(notes->clear());
}

// Runs on a QCoreApplication, which is enough for SQL and threads and needs no display.
QTEST_GUILESS_MAIN(tst_KXNoteDataBase)
#include "tst_kxnotedatabase.moc"
