// Reloading the My Notes list for a folder of 10,000 notes (reloadList: table model
// select with the folder filter, every row fetched into the proxy, sorted folders
// first and newest first) against the plain way: the same SELECT read into a
// std::vector of rows and std::stable_sort on the same keys. Also the time from the
// reload to the end of the list's first paint.
#include "bench/kxbenchsupport.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <vector>

namespace {

constexpr int kNotes = 10000;
const QString kFolder = QStringLiteral("folder-bench");

// The view with the folder set as listed, without asking the service for it.
class BenchView : public KXMyNoteViewWidget
{
public:
    // Only sets the inherited member. The rows on show change with the next reloadList().
    void showFolder(const QString& sId) { m_currentFolderId = sId; }
};

std::shared_ptr<KXTable> fillTable()
{
    KXNoteDataBase::instance()->initMemoryDB();
    auto table = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    QList<std::shared_ptr<IKXRecord>> rows;
    // Adds 2,000 rows outside the folder, 200 in each of ten others, so the folder filter has
    // something to leave out.
    for (int i = 0; i < kNotes + 2000; ++i) {
        auto record = table->newRecord();
        const bool inFolder = i < kNotes;
        record->setValue(QStringLiteral("id"), QStringLiteral("doc-%1-6b1f0c2e9a").arg(i), 0);
        record->setValue(QStringLiteral("parent"), inFolder ? kFolder : QStringLiteral("other-%1").arg(i % 10), 0);
        record->setValue(QStringLiteral("folder_id"), record->value(QStringLiteral("parent")), 0);
        record->setValue(QStringLiteral("page_id"), QStringLiteral("page-%1").arg(i), 0);
        // 7919 has no common factor with 10,000, so the folder's notes get each number from 0 to
        // 9999 once, in scattered order: rows 0, 1 and 2 become 0, 7919 and 5838.
        record->setValue(QStringLiteral("name"), QStringLiteral("Meeting notes %1").arg((i * 7919) % kNotes), 0);
        // Every fiftieth row is a folder (type 1), which puts 200 folders among the 10,000 rows of
        // the listed folder.
        record->setValue(QStringLiteral("type"), i % 50 == 0 ? 1 : 2, 0);
        record->setValue(QStringLiteral("status"), 0, 0);
        // Many equal times, so the ties (kept in table order) matter too.
        record->setValue(QStringLiteral("updated_at"),
                         QStringLiteral("2024-%1-%2 10:%3").arg(1 + (i * 13) % 12, 2, 10, QLatin1Char('0'))
                             .arg(1 + (i * 17) % 28, 2, 10, QLatin1Char('0')).arg((i * 31) % 60, 2, 10, QLatin1Char('0')),
                         0);
        record->setValue(QStringLiteral("created_at"), QStringLiteral("2023-01-01 00:00"), 0);
        rows << record;
    }
    table->batchAppendRecords(rows);
    return table;
}

std::shared_ptr<KXTable> notesTable()
{
    // Filled on the first call only. The view and the plain SELECT both read this table, so they
    // work on the same rows.
    static const std::shared_ptr<KXTable> table = fillTable();
    return table;
}

BenchView* view()
{
    // Created once and never deleted, so no widget destructor runs after the QApplication is gone.
    static BenchView* v = [] {
        // The table must exist and be filled before the view is initialised.
        notesTable();
        auto* created = new BenchView;
        created->initView();
        QFile sheet(QStringLiteral(KX_VIEWS_QSS));
        if (sheet.open(QIODevice::ReadOnly))
            created->listView()->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        created->resize(420, 800);
        created->show();
        // Painting needs an exposed window.
        QElapsedTimer wait;
        wait.start();
        // windowHandle() is null until the native window exists, so it is tested first. The wait
        // ends after five seconds at the latest, and the setup then goes on even without an
        // exposed window.
        while (!(created->windowHandle() && created->windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        created->showFolder(kFolder);
        return created;
    }();
    return v;
}

void BM_ReloadList(benchmark::State& state)
{
    BenchView* v = view();
    for (auto _ : state) {
        v->reloadList();
        // The proxy is counted, not the table: 10,000 of the 12,000 rows must come through the
        // filter.
        if (v->proxy()->rowCount() != kNotes)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

struct Row
{
    std::vector<QVariant> values;
};

void BM_PlainSelectAndSort(benchmark::State& state)
{
    notesTable();
    QSqlDatabase db = notesTable()->getDB();
    // The same list builds the SELECT and gives the two sort positions, so values[type] and
    // values[updated] match the order of the selected columns.
    const QStringList columns = notesTable()->getTableSchema();
    const int type = columns.indexOf(QStringLiteral("type"));
    const int updated = columns.indexOf(QStringLiteral("updated_at"));
    const QString sql = QStringLiteral("SELECT %1 FROM notes WHERE parent = ?").arg(columns.join(QLatin1Char(',')));
    for (auto _ : state) {
        QSqlQuery query(db);
        // Has to be set before exec(). The rows are read once from first to last, so the query
        // needn't keep them for going back.
        query.setForwardOnly(true);
        query.prepare(sql);
        query.addBindValue(kFolder);
        query.exec();
        std::vector<Row> rows;
        while (query.next()) {
            Row row;
            row.values.reserve(columns.size());
            for (int c = 0; c < columns.size(); ++c)
                row.values.push_back(query.value(c));
            rows.push_back(std::move(row));
        }
        // The times made in fillTable() repeat after 420 rows, so about 24 rows of the folder
        // share each one. The stable sort keeps such ties in the order the SELECT returned them.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const qlonglong ta = a.values[type].toLongLong(), tb = b.values[type].toLongLong();
            if (ta != tb)
                return ta < tb;
            // Comparing text is enough because the times are zero-padded from year to minute:
            // "2024-10-02 10:05" sorts after "2024-09-28 10:59". The > 0 puts the newest first and
            // gives false for equal times, as a sort predicate must.
            return QString::compare(a.values[updated].toString(), b.values[updated].toString()) > 0;
        });
        if (int(rows.size()) != kNotes)
            state.SkipWithError("wrong row count");
        // Keeps the compiler from dropping the sorted rows as an unused result.
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

void BM_ReloadAndFirstPaint(benchmark::State& state)
{
    BenchView* v = view();
    for (auto _ : state) {
        v->reloadList();
        // repaint() paints before it returns, whereas update() would only schedule it, so the
        // paint falls inside the timed iteration.
        v->listView()->viewport()->repaint();
    }
}

void BM_PaintOnly(benchmark::State& state)
{
    BenchView* v = view();
    // Loads the rows once outside the timing, so the list is filled even when this benchmark runs
    // alone. The difference from reloadAndFirstPaint10k shows what the reload adds.
    v->reloadList();
    for (auto _ : state)
        v->listView()->viewport()->repaint();
}

} // namespace

BENCHMARK(BM_ReloadList)->Name("reloadList10k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainSelectAndSort)->Name("reloadList10k/baseline")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReloadAndFirstPaint)->Name("reloadAndFirstPaint10k")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PaintOnly)->Name("paintOnly10k")->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    // The platform is read when the application object is created, so this must come before run().
    // A value already set is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KXNOTE_LOG_TARGET", "none");
    return KXBench::run<QApplication>(argc, argv);
}
