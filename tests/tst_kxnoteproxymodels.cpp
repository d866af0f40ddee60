/*
 * Loads rows into an in-memory SQLite table and checks what a view would get from the note
 * proxies: row order, titles, tooltips, icons, flags and rename signals. QTest runs init() and
 * cleanup() around each data row, so a case starts with an empty table and a fresh proxy. Rows are
 * written with plain SQL behind the table model's back, so a test must call selectAll() before the
 * proxy can show them. SQL filters are set on the table model, while sort keys are set on the
 * proxy as column numbers found with fieldIndex().
 */
#include "views/kxmynoteproxymodel.h"
#include "views/kxnotemysharemodel.h"
#include "views/kxnotesqlfilter.h"
#include "views/kxnotetablemodel.h"
#include "views/kxnotetrashproxymodel.h"
#include "views/kxsharetomeproxymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QtTest>
#include <memory>

namespace {

// The id has to stay the first column: proxyIds() reads column 0 and expects ids there. The
// primary key also makes a repeated id fail on insert instead of adding a second row.
const char* const kNotesColumns =
    "id varchar PRIMARY KEY NOT NULL, tenant_id varchar, folder_id varchar, page_id varchar,"
    " name varchar, status integer, type integer, parent varchar, full_path varchar,"
    " full_name varchar, owner_id varchar, is_root integer, created_by varchar,"
    " created_at varchar, updated_at varchar, reserved1 varchar, reserved2 varchar,"
    " reserved3 varchar, reserved4 varchar, reserved5 varchar";

// The tests fill this by position, as in {"f1", 1, "b", "2024-01-01 10:00"}, so reordering the
// members would put values into the wrong columns. Leaving out the last value places the row under
// "root".
struct Row
{
    QString id;
    int type;
    QString name;
    QString updatedAt;
    QString parent = QStringLiteral("root");
};

} // namespace

// QTest::addColumn and QFETCH carry the rows in a QVariant-like way and need the list type known
// to the meta-type system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Row>)

// The proxies over a table of the store's layout: model contract while the table and
// its filter change, multi-key sorting, titles and icons, rename signals, SQL filters.
class tst_KXNoteProxyModels : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelContractWhileChanging_data();
    void modelContractWhileChanging();
    void sortCases_data();
    void sortCases();
    void titlesAndTips_data();
    void titlesAndTips();
    void iconsFollowTheRowKind();
    void renameSignals_data();
    void renameSignals();
    void onlyFolderRowsAreEditable();
    void hostileFolderIds_data();
    void hostileFolderIds();
    void likeKeysMatchLiterally_data();
    void likeKeysMatchLiterally();

private:
    void exec(const QString& sql);
    void insert(const Row& row);
    void insertRows(const QList<Row>& rows);
    QStringList proxyIds() const;
    bool sortedByTypeAndName() const;

    QSqlDatabase m_db;
    std::unique_ptr<QSqlTableModel> m_table;
    // Holds a plain pointer to m_table as its source model, so wherever both are replaced or
    // dropped the proxy goes first.
    std::unique_ptr<KXMyNoteProxyModel> m_proxy;
};

// The named connection keeps this database apart from the default one. An SQLite ":memory:"
// database lives as long as its connection, so closing it in cleanup() is enough to discard the
// rows.
void tst_KXNoteProxyModels::init()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_proxy"));
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
    exec(QStringLiteral("CREATE TABLE notes(%1)").arg(QLatin1String(kNotesColumns)));
    m_table.reset(new QSqlTableModel(nullptr, m_db));
    m_table->setTable(QStringLiteral("notes"));
    // With manual submit the table model caches field edits until they are submitted, instead of
    // writing on each change or when the current row changes.
    m_table->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_proxy.reset(new KXMyNoteProxyModel);
    m_proxy->setSourceModel(m_table.get());
}

// Order matters here. The models hold the connection and go first, then m_db is replaced by an
// empty handle, because removeDatabase() warns and leaves queries unusable while a handle to that
// connection is still around. The next init() can then add the same name again.
void tst_KXNoteProxyModels::cleanup()
{
    m_proxy.reset();
    m_table.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_proxy"));
}

// QVERIFY2 returns from this helper alone. A failing statement marks the test as failed, but the
// calling test function carries on with its next line.
void tst_KXNoteProxyModels::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

void tst_KXNoteProxyModels::insert(const Row& row)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO notes(id, type, name, updated_at, parent, page_id)"
                             " VALUES(?, ?, ?, ?, ?, ?)"));
    q.addBindValue(row.id);
    q.addBindValue(row.type);
    q.addBindValue(row.name);
    q.addBindValue(row.updatedAt);
    q.addBindValue(row.parent);
    // The page id is derived from the row id, so "n1" gets "p-n1" and stays distinct from the id
    // itself.
    q.addBindValue(QStringLiteral("p-") + row.id);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// One transaction around the loop spares SQLite a commit per row, which counts with the 600 rows
// of the contract test. A failed insert does not roll back the others.
void tst_KXNoteProxyModels::insertRows(const QList<Row>& rows)
{
    m_db.transaction();
    for (const Row& r : rows)
        insert(r);
    m_db.commit();
}

// Column 0 answers differently by role: the edit role gives the raw id, while the display role
// gives the title or "No Title". Reading it by display role would compare titles instead of rows.
QStringList tst_KXNoteProxyModels::proxyIds() const
{
    QStringList ids;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        ids << m_proxy->index(r, 0).data(Qt::EditRole).toString();
    return ids;
}

// Builds a (type, name) pair per row and checks that none is smaller than the one before it. The
// type is compared as a number and decides first, so (1, "name 7") comes before (2, "name 0").
// Names compare as text, which puts "name 10" before "name 2". Equal pairs are accepted.
bool tst_KXNoteProxyModels::sortedByTypeAndName() const
{
    const auto key = [&](int row) {
        const QModelIndex i = m_proxy->index(row, 0);
        return qMakePair(m_proxy->fieldText(i, "type").toInt(), m_proxy->fieldText(i, "name"));
    };
    for (int r = 1; r < m_proxy->rowCount(); ++r) {
        if (key(r) < key(r - 1))
            return false;
    }
    return true;
}

void tst_KXNoteProxyModels::modelContractWhileChanging_data()
{
    QTest::addColumn<bool>("oneReset");
    QTest::newRow("plain table model") << false;
    QTest::newRow("table model loading in one reset") << true;
}

// The tester listens to the proxy's signals throughout and aborts on the first breach of the model
// rules, so the steps below are checked even where no QCOMPARE follows them.
void tst_KXNoteProxyModels::modelContractWhileChanging()
{
    QFETCH(bool, oneReset);
    if (oneReset) {
        // The proxy made by init() still points at the old table model, so it is replaced before
        // that table model is destroyed.
        m_proxy.reset(new KXMyNoteProxyModel);
        m_table.reset(new KXNoteTableModel(nullptr, m_db));
        m_table->setTable(QStringLiteral("notes"));
        m_table->setEditStrategy(QSqlTableModel::OnManualSubmit);
        m_proxy->setSourceModel(m_table.get());
    }
    QAbstractItemModelTester tester(m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // More rows than the SQL model's first batch: selectAll must load them all.
    QList<Row> rows;
    // The remainders produce known groups: i % 7 gives 86 rows of type 1, i % 50 repeats each name
    // twelve times so that sorting meets ties, and i % 3 puts 200 rows under "other", the count
    // expected after filtering.
    for (int i = 0; i < 600; ++i)
        rows << Row{QStringLiteral("n%1").arg(i), i % 7 == 0 ? 1 : 2, QStringLiteral("name %1").arg(i % 50),
                    QStringLiteral("2024-01-%1 10:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                    i % 3 ? QStringLiteral("root") : QStringLiteral("other")};
    insertRows(rows);
    QVERIFY(m_proxy->selectAll());
    QCOMPARE(m_proxy->rowCount(), 600);

    const int type = m_proxy->fieldIndex(QStringLiteral("type"));
    // Sorting twice in a row makes the proxy rearrange rows that are already sorted by other keys.
    // Just the second order is compared; the first is there for the tester to watch.
    m_proxy->setSortKeys({{type, Qt::AscendingOrder}, {m_proxy->fieldIndex(QStringLiteral("updated_at")), Qt::DescendingOrder}});
    m_proxy->setSortKeys({{type, Qt::AscendingOrder}, {m_proxy->fieldIndex(QStringLiteral("name")), Qt::AscendingOrder}});
    QVERIFY(sortedByTypeAndName());

    m_table->setFilter(KXNoteSqlFilter::equals(QStringLiteral("parent"), QStringLiteral("other")));
    m_proxy->selectAll();
    QCOMPARE(m_proxy->rowCount(), 200);

    // A direct title write shows at once; the next reload sorts the row into place.
    const int name = m_proxy->fieldIndex(QStringLiteral("name"));
    // A persistent index keeps pointing at the same row if the proxy moves it, so the title can be
    // read back without searching. The write goes to the name column, but the visible title is
    // read from column 0.
    const QPersistentModelIndex last = m_proxy->index(m_proxy->rowCount() - 1, 0);
    QVERIFY(m_proxy->setEditData(last.sibling(last.row(), name), QStringLiteral("")));
    QCOMPARE(last.data().toString(), QStringLiteral("No Title"));

    // The new row carries the parent "other", so it passes the filter still in force: 200 + 1 =
    // 201.
    insert({QStringLiteral("late"), 2, QStringLiteral("late"), QStringLiteral("2030-01-01 00:00"), QStringLiteral("other")});
    m_proxy->selectAll();
    QCOMPARE(m_proxy->rowCount(), 201);
    exec(QStringLiteral("DELETE FROM notes"));
    m_proxy->selectAll();
    QCOMPARE(m_proxy->rowCount(), 0);
}

// byTime picks the second sort key in sortCases(): updated_at descending when true, name ascending
// when false. The type ascending is the first key in both, which puts type 1 before type 2.
void tst_KXNoteProxyModels::sortCases_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("byTime");
    QTest::addColumn<QStringList>("expected");

    const QList<Row> mixed = {
        {"n1", 2, "c", "2024-03-01 10:00"}, {"f1", 1, "b", "2024-01-01 10:00"},
        {"n2", 2, "a", "2024-05-01 10:00"}, {"f2", 1, "a", "2024-02-01 10:00"},
    };
    // Within the folders f2 (February) precedes f1 (January), and within the notes n2 (May)
    // precedes n1 (March). Sorting by name gives the same ids, since a precedes b and a precedes
    // c.
    QTest::newRow("by time: folders first, newest first") << mixed << true << QStringList{"f2", "f1", "n2", "n1"};
    QTest::newRow("by name: folders first, a before b") << mixed << false << QStringList{"f2", "f1", "n2", "n1"};
    QTest::newRow("two folders b, a and a note c")
        << QList<Row>{{"x", 1, "b", "1"}, {"y", 1, "a", "2"}, {"z", 2, "c", "3"}} << false << QStringList{"y", "x", "z"};
    // t3 has the later day and leads. The other three share one time and must stay as inserted:
    // t1, t2, t4. A descending sort done by reversing an ascending one would turn them round.
    QTest::newRow("time ties keep the table order")
        << QList<Row>{{"t1", 2, "z", "2024-01-01 10:00"}, {"t2", 2, "y", "2024-01-01 10:00"},
                      {"t3", 2, "x", "2024-01-02 10:00"}, {"t4", 2, "w", "2024-01-01 10:00"}}
        << true << QStringList{"t3", "t1", "t2", "t4"};
    QTest::newRow("name ties keep the table order")
        << QList<Row>{{"s1", 2, "same", "1"}, {"s2", 1, "same", "2"}, {"s3", 2, "same", "3"}, {"s4", 1, "same", "4"}}
        << false << QStringList{"s2", "s4", "s1", "s3"};
    // Comparison goes by character code, where "B" (0x42) is lower than "a" (0x61), so Banana
    // precedes apple.
    QTest::newRow("names compare case-sensitively")
        << QList<Row>{{"l", 2, "apple", "1"}, {"u", 2, "Banana", "2"}} << false << QStringList{"u", "l"};
    QTest::newRow("empty name first")
        << QList<Row>{{"e1", 2, "b", "1"}, {"e2", 2, "", "2"}} << false << QStringList{"e2", "e1"};
}

void tst_KXNoteProxyModels::sortCases()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, byTime);
    QFETCH(QStringList, expected);
    insertRows(rows);
    // Attached before the rows are loaded, so the load and the sort that follow are both watched.
    QAbstractItemModelTester tester(m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_proxy->selectAll();
    const QString second = byTime ? QStringLiteral("updated_at") : QStringLiteral("name");
    const Qt::SortOrder order = byTime ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_proxy->setSortKeys({{m_proxy->fieldIndex(QStringLiteral("type")), Qt::AscendingOrder},
                          {m_proxy->fieldIndex(second), order}});
    QCOMPARE(proxyIds(), expected);
    // A reload keeps the keys, and sorting again with the same keys changes nothing.
    m_proxy->selectAll();
    QCOMPARE(proxyIds(), expected);
    // Passes back the keys the proxy reports, which also proves that sortKeys() returns them in
    // the form setSortKeys() takes.
    m_proxy->setSortKeys(m_proxy->sortKeys());
    QCOMPARE(proxyIds(), expected);
}

// The proxies agree on "No Title" for an untitled row but differ in the tooltip: for my notes and
// my shares it repeats the placeholder, for shared notes and trash it stays empty.
void tst_KXNoteProxyModels::titlesAndTips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("tip");
    QTest::newRow("my notes, named") << "mynote" << "Plan" << "Plan" << "Plan";
    QTest::newRow("my notes, untitled") << "mynote" << "" << "No Title" << "No Title";
    QTest::newRow("shared, untitled") << "shared" << "" << "No Title" << "";
    QTest::newRow("shared, titled") << "shared" << "T" << "T" << "T";
    QTest::newRow("my share, untitled") << "myshare" << "" << "No Title" << "No Title";
    QTest::newRow("trash, untitled") << "trash" << "" << "No Title" << "";
}

// My notes take their title from the name column of the notes table. The other three kinds are
// tested on a table with a title column, so the shared table model is pointed at that one before
// the proxy is attached.
void tst_KXNoteProxyModels::titlesAndTips()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, display);
    QFETCH(QString, tip);
    std::unique_ptr<KXNoteProxyModel> proxy;
    if (kind == QLatin1String("mynote")) {
        insert({QStringLiteral("a"), 2, title, QStringLiteral("1")});
        proxy.reset(new KXMyNoteProxyModel);
    } else {
        exec(QStringLiteral("CREATE TABLE other(id varchar PRIMARY KEY, title varchar, permission_type integer, origin_type integer)"));
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO other(id, title) VALUES('a', ?)"));
        q.addBindValue(title);
        QVERIFY(q.exec());
        m_table->setTable(QStringLiteral("other"));
        if (kind == QLatin1String("shared"))
            proxy.reset(new KXShareToMeProxyModel);
        else if (kind == QLatin1String("myshare"))
            proxy.reset(new KXNoteMyShareModel);
        else
            proxy.reset(new KXNoteTrashProxyModel);
    }
    proxy->setSourceModel(m_table.get());
    QAbstractItemModelTester tester(proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy->selectAll();
    QCOMPARE(proxy->rowCount(), 1);
    QCOMPARE(proxy->index(0, 0).data(Qt::DisplayRole).toString(), display);
    QCOMPARE(proxy->index(0, 0).data(Qt::ToolTipRole).toString(), tip);
    // The proxies present a flat list, so a row must report no parent.
    QVERIFY(!proxy->index(0, 0).parent().isValid());
}

// Pixmaps are compared by cache key, which copies of one pixmap share. Equal keys therefore mean
// the same icon without comparing pixels, provided the proxy hands out copies of one pixmap
// instead of building a new one per call.
void tst_KXNoteProxyModels::iconsFollowTheRowKind()
{
    auto key = [](KXNoteProxyModel* p, int row) {
        return p->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey();
    };
    insertRows({{"folder", 1, "f", "1"}, {"note", 2, "n", "2"}, {"odd", 3, "o", "3"}});
    m_proxy->selectAll();
    QCOMPARE(m_proxy->rowCount(), 3);
    QVERIFY(key(m_proxy.get(), 0) != key(m_proxy.get(), 1));
    // A row of type 3 is neither of the two usual kinds and gets the folder icon, the same as type
    // 1.
    QCOMPARE(key(m_proxy.get(), 2), key(m_proxy.get(), 0));

    exec(QStringLiteral("CREATE TABLE other(id varchar PRIMARY KEY, title varchar, permission_type integer, origin_type integer)"));
    // The two rows differ in both permission_type and origin_type, so one table serves three
    // proxies: the share proxy tells them apart by its icons, the trash proxy does too, and the
    // my-share proxy does not.
    exec(QStringLiteral("INSERT INTO other VALUES('a', 't', 1, 8), ('b', 't', 2, 2)"));
    m_table->setTable(QStringLiteral("other"));
    KXShareToMeProxyModel shared;
    shared.setSourceModel(m_table.get());
    shared.selectAll();
    QVERIFY(key(&shared, 0) != key(&shared, 1)); // editable share vs. read-only share
    KXNoteTrashProxyModel trash;
    trash.setSourceModel(m_table.get());
    trash.selectAll();
    KXNoteMyShareModel myShare;
    myShare.setSourceModel(m_table.get());
    myShare.selectAll();
    QVERIFY(key(&trash, 0) != key(&trash, 1));   // deleted folder vs. deleted note
    QCOMPARE(key(&myShare, 0), key(&myShare, 1)); // always the note icon
}

// The new name is trimmed for the decision but passed on untrimmed: " Old " counts as unchanged,
// whereas " New" starts a rename and arrives with its space.
void tst_KXNoteProxyModels::renameSignals_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("begins");
    QTest::newRow("spaces only") << QVariant("   ") << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("same name") << QVariant("Old") << false;
    QTest::newRow("same name padded") << QVariant(" Old ") << false;
    QTest::newRow("new name, leading space kept") << QVariant(" New") << true;
    QTest::newRow("quote in name") << QVariant("it's") << true;
}

// setData() returns false even for an accepted name, because the proxy just announces the rename
// and leaves the row alone. beginSetData carries the value as its second argument; finishEdit
// comes once whether or not a rename began.
void tst_KXNoteProxyModels::renameSignals()
{
    QFETCH(QVariant, value);
    QFETCH(bool, begins);
    insert({QStringLiteral("f"), 1, QStringLiteral("Old"), QStringLiteral("1")});
    m_proxy->selectAll();
    QSignalSpy begin(m_proxy.get(), &KXMyNoteProxyModel::beginSetData);
    // finishEdit is overloaded, so the spy has to name the variant that takes a QModelIndex.
    QSignalSpy finished(m_proxy.get(), QOverload<QModelIndex>::of(&KXNoteProxyModel::finishEdit));
    const QModelIndex idx = m_proxy->index(0, 0);
    QVERIFY(!m_proxy->setData(idx, value, Qt::EditRole));
    QCOMPARE(begin.count(), begins ? 1 : 0);
    if (begins)
        QCOMPARE(begin.first().at(1), value);
    QCOMPARE(finished.count(), 1);
    // Nothing is written: the table still holds the old name.
    m_proxy->selectAll();
    QCOMPARE(m_proxy->index(0, 0).data().toString(), QStringLiteral("Old"));
    QVERIFY(!m_proxy->setData(QModelIndex(), value));
}

void tst_KXNoteProxyModels::onlyFolderRowsAreEditable()
{
    insertRows({{"f", 1, "folder", "1"}, {"n", 2, "note", "2"}});
    m_proxy->selectAll();
    // Sorting by type fixes the positions: the folder is row 0 and the note is row 1.
    m_proxy->setSortKeys({{m_proxy->fieldIndex(QStringLiteral("type")), Qt::AscendingOrder}});
    QVERIFY(m_proxy->flags(m_proxy->index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(m_proxy->flags(m_proxy->index(1, 0)) & Qt::ItemIsEditable));
}

// These ids contain characters that mean something in SQL text, in LIKE patterns or in URLs.
// Placed unescaped between quotes, "' OR 1=1 --" would make the condition true for the five rows
// instead of two.
void tst_KXNoteProxyModels::hostileFolderIds_data()
{
    QTest::addColumn<QString>("folderId");
    QTest::newRow("quote") << "a'b";
    QTest::newRow("injection") << "' OR 1=1 --";
    QTest::newRow("double quote") << "x\"y";
    QTest::newRow("percent and underscore") << "50%_";
    QTest::newRow("url characters") << "a/b?c&d#e%20";
    QTest::newRow("backslash") << "\\'";
    QTest::newRow("semicolon statement") << "x'; DELETE FROM notes; --";
}

// The three outside rows include near misses: "50%" is the start of the id "50%_", and "a" is what
// remains of "a'b" if the text ends at its quote. The final count of five shows that no second
// statement ran and deleted rows.
void tst_KXNoteProxyModels::hostileFolderIds()
{
    QFETCH(QString, folderId);
    insertRows({{"in1", 2, "one", "1", folderId}, {"in2", 1, "two", "2", folderId},
                {"out1", 2, "three", "3", "root"}, {"out2", 2, "four", "4", "50%"}, {"out3", 2, "five", "5", "a"}});
    m_table->setFilter(KXNoteSqlFilter::equals(QStringLiteral("parent"), folderId));
    m_proxy->selectAll();
    // A failed select would leave an empty list, which looks like a filter without matches, so the
    // SQL error is checked first.
    QVERIFY2(m_table->lastError().type() == QSqlError::NoError, qPrintable(m_table->lastError().text()));
    QStringList ids = proxyIds();
    ids.sort();
    QCOMPARE(ids, (QStringList{"in1", "in2"}));
    QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM notes"), m_db);
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 5);
}

// The wildcards of LIKE must count as ordinary characters. With a live "%", the key "50%" would
// also find r ("report 500"), and with a live "_", "a_b" would also find x ("axb notes"). Letter
// case is ignored, as SQLite's LIKE does for ASCII, so REPORT finds p and r.
void tst_KXNoteProxyModels::likeKeysMatchLiterally_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("percent") << "50%" << QStringList{"p"};
    QTest::newRow("underscore") << "a_b" << QStringList{"u"};
    QTest::newRow("injection") << "' OR 1=1 --" << QStringList{"i"};
    QTest::newRow("escape character") << "c\\d" << QStringList{"b"};
    QTest::newRow("lone percent") << "%" << QStringList{"p"};
    QTest::newRow("plain, case-insensitive") << "REPORT" << QStringList{"p", "r"};
    QTest::newRow("no hit") << "zzz" << QStringList{};
}

void tst_KXNoteProxyModels::likeKeysMatchLiterally()
{
    QFETCH(QString, key);
    QFETCH(QStringList, hits);
    // Row c is the counterpart of row b: if the backslash in the key were swallowed as an escape,
    // the search for c\d would find "cd path" instead.
    insertRows({{"p", 2, "report 50% done", "1"}, {"r", 2, "report 500", "2"}, {"u", 2, "a_b notes", "3"},
                {"x", 2, "axb notes", "4"}, {"i", 2, "title ' OR 1=1 -- here", "5"}, {"b", 2, "c\\d path", "6"},
                {"c", 2, "cd path", "7"}});
    m_table->setFilter(KXNoteSqlFilter::contains(QStringLiteral("name"), key));
    m_proxy->selectAll();
    QVERIFY2(m_table->lastError().type() == QSqlError::NoError, qPrintable(m_table->lastError().text()));
    QStringList ids = proxyIds();
    ids.sort();
    QCOMPARE(ids, hits);
}

// The icon test creates pixmaps, which need a GUI application object, so the plain core variant of
// this macro would not do.
QTEST_MAIN(tst_KXNoteProxyModels)
#include "tst_kxnoteproxymodels.moc"
