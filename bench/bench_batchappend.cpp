// batchAppendRecords of 10,000 "notes" rows against the plain way: one prepared one-row
// INSERT executed per row, in one transaction on the same connection.
#include "bench/kxbenchsupport.h"

#include <QSqlQuery>

namespace {

constexpr int kRows = 10000;

// Rows shaped like a folder listing: 100 folders of notes with every column filled.
QList<std::shared_ptr<IKXRecord>> makeRows(const KXTable& table)
{
    QList<std::shared_ptr<IKXRecord>> rows;
    for (int i = 0; i < kRows; ++i) {
        auto record = KXBench::filledRecord(table, i);
        // The running index makes each id distinct within the set, so no two of the rows share
        // one.
        record->setValue(QStringLiteral("id"), QStringLiteral("doc-%1-6b1f0c2e9a").arg(i), 0);
        // The remainder spreads the rows evenly: row 250 goes to folder-50, and each folder gets
        // 100 rows.
        record->setValue(QStringLiteral("parent"), QStringLiteral("folder-%1").arg(i % 100), 0);
        record->setValue(QStringLiteral("name"), QStringLiteral("Meeting notes %1").arg(i), 0);
        record->setValue(QStringLiteral("status"), 0, 0);
        record->setValue(QStringLiteral("type"), 2, 0);
        record->setValue(QStringLiteral("is_root"), 0, 0);
        record->setValue(QStringLiteral("created_at"), QStringLiteral("2024-03-01 10:%1").arg(i % 60), 0);
        rows << record;
    }
    return rows;
}

void BM_BatchAppend(benchmark::State& state)
{
    const auto table = KXBench::notesTable();
    // Built once before the loop, so generating the records is not part of the measured time.
    const auto rows = makeRows(*table);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration appends the same ids again, so the previous iteration's rows are cleared
        // first, with the clock paused.
        table->clear();
        state.ResumeTiming();
        if (!table->batchAppendRecords(rows))
            state.SkipWithError(qPrintable(table->lastError()));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PerRowInsert(benchmark::State& state)
{
    const auto table = KXBench::notesTable();
    const auto rows = makeRows(*table);
    const QStringList columns = table->getTableSchema();
    // One placeholder per column: three columns give "?,?,?," and the chop drops the trailing
    // comma.
    QString sMarks = QStringLiteral("?,").repeated(columns.size());
    sMarks.chop(1);
    const QString sSql = QStringLiteral("INSERT INTO notes (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), sMarks);
    QSqlDatabase db = table->getDB();
    for (auto _ : state) {
        state.PauseTiming();
        table->clear();
        state.ResumeTiming();
        // Begin, prepare and commit all run with the clock on, so their cost counts once per
        // 10,000 rows; without the transaction SQLite would commit after each insert.
        db.transaction();
        QSqlQuery query(db);
        query.prepare(sSql);
        for (const auto& record : rows) {
            // Positions follow the column list used to build the statement, so value i lands in
            // the column named at i.
            for (int i = 0; i < columns.size(); ++i)
                query.bindValue(i, record->value(columns.at(i)));
            if (!query.exec())
                state.SkipWithError("insert failed");
        }
        db.commit();
    }
    // Items are rows, not iterations, which makes the reported rate rows per second, comparable
    // with the batch case.
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_BatchAppend)->Name("batchAppend10k/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PerRowInsert)->Name("batchAppend10k/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    return KXBench::run(argc, argv);
}
