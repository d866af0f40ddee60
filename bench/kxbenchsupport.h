#ifndef KXBENCHSUPPORT_H
#define KXBENCHSUPPORT_H

#include "store/kxnotedatabase.h"
#include "bench/kxratioreporter.h"

#include <QCoreApplication>
#include <functional>
#include <memory>

// What the benchmark programs share: the store's "notes" table, rows with every column
// filled, and a main that runs the benchmarks with the ratio reporter.
namespace KXBench {

// The "notes" table of the in-memory store, opened on first use; null when it cannot open.
inline std::shared_ptr<KXTable> notesTable()
{
    static const bool bOpen = KXNoteDataBase::instance()->initMemoryDB();
    return bOpen ? KXNoteDataBase::instance()->getTable(QStringLiteral("notes")) : nullptr;
}

// A new row of table with every column holding "<column>-<n>"; callers then set the
// columns their benchmark is about.
inline std::shared_ptr<IKXRecord> filledRecord(const KXTable& table, int n)
{
    auto record = table.newRecord();
    for (const QString& sColumn : table.getTableSchema())
        record->setValue(sColumn, QStringLiteral("%1-%2").arg(sColumn).arg(n), 0);
    return record;
}

// Runs the benchmarks the command line names, with the ratio reporter, inside an App;
// atEnd runs after them while the application still exists.
template <class App = QCoreApplication>
int run(int argc, char** argv, const std::function<void()>& atEnd = {})
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    KXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

} // namespace KXBench

#endif
