// Filling the navigation tree model the way the folder loader does (one batch per
// folder, breadth first) and looking folders up by id, against a plain
// QStandardItemModel with an id hash doing the same work in the same run.
#include "tree/kxnotefiletreemodel.h"
#include "host/kxrecord.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QStandardItemModel>

#include <algorithm>
#include <random>

namespace {

// Compares KXNoteFileTreeModel with a QStandardItemModel plus hash, for filling and for lookup.
// shape() generates one folder tree, and fillModel and fillBaseline both replay its batches after
// adding the same four top-level areas. The fill benchmarks time that replay, while the lookup
// benchmarks fill once and time only the search for each shuffled id. The batches list parents
// before their children, and both fills depend on that order.
const int kFolderCount = 10000;
// Folders on this level get no children.
const int kDepth = 6;

// The children of one parent, handed to the model in a single append.
struct KXBatch
{
    QString parentId;
    QList<std::shared_ptr<IKXRecord>> records;
};

struct KXShape
{
    QList<KXBatch> batches;  // in delivery order
    QStringList lookups;     // every folder id, shuffled
};

// Records carry all 20 columns although the benchmark sets at most four, so their width resembles
// a table row rather than a minimal one.
QStringList notesColumns()
{
    return {"id", "tenant_id", "folder_id", "page_id", "name", "status", "type", "parent",
            "full_path", "full_name", "owner_id", "is_root", "created_by", "created_at",
            "updated_at", "reserved1", "reserved2", "reserved3", "reserved4", "reserved5"};
}

// 10,000 folders below the root "R", at most six levels deep, four to eight child
// folders per folder, laid out breadth first as the loader walks them.
const KXShape& shape()
{
    // Built once, on the first call, and then shared by all benchmarks.
    static const KXShape s = [] {
        KXShape out;
        // The fixed seed repeats the same tree on every run with the same standard library, which
        // keeps results comparable.
        std::mt19937 rng(20240501);
        std::uniform_int_distribution<int> fanOut(4, 8);
        const QStringList columns = notesColumns();
        QList<QPair<QString, int>> queue{{QStringLiteral("R"), 0}};
        int made = 0;
        // The list grows while it is walked by index, which yields the breadth-first order.
        for (int q = 0; q < queue.size() && made < kFolderCount; ++q) {
            // A copy, not a reference: the appends below may move the list's storage.
            const QString parentId = queue.at(q).first;
            const int level = queue.at(q).second;
            if (level >= kDepth)
                continue;
            KXBatch batch{parentId, {}};
            // If "R" draws 5, it gets f0-1 to f4-1, and the children of f0-1 start at f5-2. The
            // count can run out in the middle of a parent, so the last batch may hold fewer than
            // four.
            for (int n = fanOut(rng); n > 0 && made < kFolderCount; --n, ++made) {
                const QString id = QStringLiteral("f%1-%2").arg(made).arg(level + 1);
                std::shared_ptr<IKXRecord> record = KXRecord::create(columns);
                record->setValue("id", id);
                record->setValue("name", QStringLiteral("Folder %1").arg(made));
                record->setValue("parent", parentId);
                record->setValue("type", 1);
                batch.records.append(record);
                queue.append({id, level + 1});
                out.lookups.append(id);
            }
            out.batches.append(batch);
        }
        // Shuffled so that lookups do not follow insertion order.
        std::shuffle(out.lookups.begin(), out.lookups.end(), rng);
        return out;
    }();
    return s;
}

std::shared_ptr<IKXRecord> areaRecord(const QString& id, const QString& name)
{
    std::shared_ptr<IKXRecord> record = KXRecord::create(notesColumns());
    record->setValue("id", id);
    record->setValue("name", name);
    return record;
}

// The caller owns the model. The areas go in first because the first batch hangs below "R"; the
// reset covers only them, and the folders then arrive as separate appends.
KXNoteFileTreeModel* fillModel()
{
    auto* model = new KXNoteFileTreeModel;
    model->setMyNotesRootId("R");
    model->beginResetModel();
    model->addRecordsById("superRoot", areaRecord("R", "My Notes"));
    model->addRecordsById("superRoot", areaRecord("sharedRoot", "Shared To Me"));
    model->addRecordsById("superRoot", areaRecord("myShareRoot", "My Share"));
    model->addRecordsById("superRoot", areaRecord("trashRoot", "Recycle Bin"));
    model->endResetModel();
    for (const KXBatch& batch : shape().batches)
        model->appendRecords(batch.parentId, batch.records);
    return model;
}

// The model owns the items; byId only points at them.
struct KXBaseline
{
    QStandardItemModel model;
    QHash<QString, QStandardItem*> byId;
};

KXBaseline* fillBaseline()
{
    auto* base = new KXBaseline;
    const char* areas[][2] = {{"R", "My Notes"}, {"sharedRoot", "Shared To Me"},
                              {"myShareRoot", "My Share"}, {"trashRoot", "Recycle Bin"}};
    for (const auto& area : areas) {
        auto* item = new QStandardItem(QString::fromLatin1(area[1]));
        base->model.appendRow(item);
        base->byId.insert(QString::fromLatin1(area[0]), item);
    }
    for (const KXBatch& batch : shape().batches) {
        // Found for each batch, since "R" is inserted above and other parents came in an earlier
        // batch.
        QStandardItem* parent = base->byId.value(batch.parentId);
        QList<QStandardItem*> items;
        for (const std::shared_ptr<IKXRecord>& record : batch.records) {
            auto* item = new QStandardItem(record->stringValue("name"));
            items.append(item);
            base->byId.insert(record->stringValue("id"), item);
        }
        // One call per batch, matching appendRecords on the other side.
        parent->appendRows(items);
    }
    return base;
}

void BM_Fill_TreeModel(benchmark::State& state)
{
    // Generates the tree before timing starts; otherwise the first iteration would pay for it.
    shape();
    for (auto _ : state) {
        KXNoteFileTreeModel* model = fillModel();
        // Destroying the model is kept out of the fill time.
        state.PauseTiming();
        delete model;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFolderCount);
}

void BM_Fill_Baseline(benchmark::State& state)
{
    shape();
    for (auto _ : state) {
        KXBaseline* base = fillBaseline();
        state.PauseTiming();
        delete base;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFolderCount);
}

void BM_Lookup_TreeModel(benchmark::State& state)
{
    std::unique_ptr<KXNoteFileTreeModel> model(fillModel());
    // Searches start at the first top-level row; the ids looked up all lie below "R", the first
    // area added.
    const QModelIndex root = model->index(0, 0);
    for (auto _ : state) {
        for (const QString& id : shape().lookups)
            benchmark::DoNotOptimize(model->findIndex(root, id));
    }
    state.SetItemsProcessed(state.iterations() * shape().lookups.size());
}

void BM_Lookup_Baseline(benchmark::State& state)
{
    // Filled outside the loop, so only hash access and index creation are timed.
    std::unique_ptr<KXBaseline> base(fillBaseline());
    for (auto _ : state) {
        // index() turns the item into a QModelIndex, the same kind of result findIndex is asked
        // for.
        for (const QString& id : shape().lookups)
            benchmark::DoNotOptimize(base->byId.value(id)->index());
    }
    state.SetItemsProcessed(state.iterations() * shape().lookups.size());
}

} // namespace

BENCHMARK(BM_Fill_TreeModel)->Name("treeFill10k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_Baseline)->Name("treeFill10k/baseline")->Unit(benchmark::kMillisecond);
// One iteration looks up the whole list, so 2000 us for 10,000 ids would mean 0.2 us per lookup.
BENCHMARK(BM_Lookup_TreeModel)->Name("treeLookup10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_Baseline)->Name("treeLookup10k/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The model loads pixmaps, which need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform variable is set, because the constructor reads it.
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argv, so what remains after this call
    // is unknown to both and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
