// Listing one folder of the "notes" table the way the views and the tree do, on the
// store's table against a plain copy of it (same columns and key, no further index).
#include "bench/kxbenchsupport.h"

#include <QSqlQuery>
#include <QSqlTableModel>

namespace {

// 200 folders of 50 rows make 10,000 rows in each table.
constexpr int kFolders = 200;
constexpr int kRowsPerFolder = 50;

// Used for filling and for looking up, so the IDs asked for are exactly those stored.
QString folderId(int i)
{
    return QStringLiteral("folder-%1-a41c").arg(i);
}

void fill(KXTable& table)
{
    QList<std::shared_ptr<IKXRecord>> rows;
    for (int i = 0; i < kFolders * kRowsPerFolder; ++i) {
        auto record = KXBench::filledRecord(table, i);
        record->setValue(QStringLiteral("id"), QStringLiteral("doc-%1-77e2").arg(i), 0);
        // Taking the folders in turn spreads each one over the whole table: folder 3 owns rows 3,
        // 203, 403 and so on. A listing therefore can't profit from its rows lying side by side.
        record->setValue(QStringLiteral("parent"), folderId(i % kFolders), 0);
        record->setValue(QStringLiteral("type"), i % 5 ? 2 : 1, 0);
        rows << record;
    }
    table.batchAppendRecords(rows);
}

struct Tables
{
    std::shared_ptr<KXTable> store;
    std::shared_ptr<KXTable> plain;
};

const Tables& tables()
{
    // The order counts: the store's table must exist before its SQL can be read, and the copy must
    // be created before it is filled.
    static const Tables s_tables = [] {
        Tables t;
        KXNoteDataBase::instance()->initMemoryDB();
        t.store = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
        QSqlDatabase db = t.store->getDB();
        QSqlQuery query(db);
        // SQLite keeps the text of each CREATE statement here. Indexes made by their own statement
        // are separate entries, so they don't come along, while a key declared within the table's
        // text does.
        query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'notes'"));
        query.next();
        QString sSql = query.value(0).toString();
        // Relies on the stored text starting exactly like this. If it didn't match, the statement
        // would name the existing table again and no copy would be made.
        sSql.replace(QStringLiteral("CREATE TABLE notes("), QStringLiteral("CREATE TABLE notes_plain("));
        query.exec(sSql);
        t.plain = std::make_shared<KXTable>(db, QStringLiteral("notes_plain"), true);
        fill(*t.store);
        fill(*t.plain);
        return t;
    }();
    return s_tables;
}

// A view's re-select: a table model filtered on the folder, every row fetched.
void listByModel(benchmark::State& state, KXTable& table)
{
    QSqlTableModel model(nullptr, table.getDB());
    table.setModel(&model, table.getTableName());
    int nFolder = 0;
    for (auto _ : state) {
        // Each iteration asks for the next folder and starts again after 200, so no folder is
        // listed twice in a row. The ID can be put between quotes as it is because folderId()
        // never produces a quote.
        model.setFilter(QStringLiteral("parent = '%1'").arg(folderId(nFolder++ % kFolders)));
        model.select();
        // SQLite doesn't report the size of a result, so the model fetches rows in blocks and
        // rowCount() counts only those fetched so far.
        while (model.canFetchMore())
            model.fetchMore();
        if (model.rowCount() != kRowsPerFolder)
            state.SkipWithError("wrong row count");
    }
}

// The folder loader's and picker's look-up of one folder's children.
void listByRecords(benchmark::State& state, KXTable& table)
{
    int nFolder = 0;
    for (auto _ : state) {
        const auto rows = table.getRecordList(QStringLiteral("parent"), folderId(nFolder++ % kFolders));
        if (rows.size() != kRowsPerFolder)
            state.SkipWithError("wrong row count");
    }
}

// tables() is evaluated before listByModel() starts, so creating and filling both tables stays out
// of the timed loop.
void BM_ModelStore(benchmark::State& state) { listByModel(state, *tables().store); }
void BM_ModelPlain(benchmark::State& state) { listByModel(state, *tables().plain); }
void BM_RecordsStore(benchmark::State& state) { listByRecords(state, *tables().store); }
void BM_RecordsPlain(benchmark::State& state) { listByRecords(state, *tables().plain); }

} // namespace

BENCHMARK(BM_ModelStore)->Name("folderModel/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelPlain)->Name("folderModel/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordsStore)->Name("folderRecords/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordsPlain)->Name("folderRecords/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return KXBench::run(argc, argv);
}
