// Mapping a folder listing of 1,000 notes into the "notes" table against the plain way:
// parse the same text with QJsonDocument and insert the same values with one prepared
// statement in one transaction, on the same connection.
#include "bench/kxbenchsupport.h"
#include "service/kxnoterecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace {

constexpr int kNotes = 1000;

// Two listings of the same notes with other titles, taken in turn, so every mapping
// has rows to write (a listing equal to the rows in the table writes nothing).
QString listingText(int variant)
{
    QJsonArray documents;
    for (int i = 0; i < kNotes; ++i) {
        // The IDs depend on i alone and only the title carries the variant, so the second listing
        // updates the same 1,000 notes instead of adding others. Note 7 is "Meeting notes 7 v0" in
        // one text and "Meeting notes 7 v1" in the other.
        documents.append(QJsonObject{
            {"id", QStringLiteral("doc-%1-6b1f0c2e9a").arg(i)}, {"tenant_id", "t1"}, {"folder_id", "F1"},
            {"page_id", QStringLiteral("page-%1").arg(i)}, {"title", QStringLiteral("Meeting notes %1 v%2").arg(i).arg(variant)},
            {"owner_id", "u1"}, {"created_by", "u1"}, {"status", 1},
            {"updated_at", "2024-03-01T10:26:11.000Z"}, {"created_at", "2024-02-01T09:00:00.000Z"},
            {"page", QJsonObject{{"id", QStringLiteral("page-%1").arg(i)}}}});
    }
    const QJsonObject data{{"parent", QJsonObject{{"id", "F1"}}}, {"folders", QJsonArray()}, {"documents", documents}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"status", "SUCCESS"}, {"errCode", 0}, {"data", data}})
                                 .toJson(QJsonDocument::Compact));
}

void BM_MapListing(benchmark::State& state)
{
    const auto table = KXBench::notesTable();
    // Both texts are built before the loop, so the time covers parsing and writing but not making
    // the JSON.
    const QString texts[2] = {listingText(0), listingText(1)};
    int n = 0;
    for (auto _ : state) {
        // The counter picks texts 0, 1, 0, 1 and so on. A result other than 0 counts as a failed
        // mapping.
        if (KXNoteRecords::mapFolderListing(texts[n++ % 2], table, QStringLiteral("F1")) != 0)
            state.SkipWithError("mapping failed");
    }
    // Counts notes, not listings, so the reported rate is notes per second and compares directly
    // with the plain insert.
    state.SetItemsProcessed(state.iterations() * kNotes);
}

void BM_PlainInsert(benchmark::State& state)
{
    const auto table = KXBench::notesTable();
    const QString texts[2] = {listingText(0), listingText(1)};
    int n = 0;
    // Values are bound by position, so this order must stay the same as the column list in the
    // INSERT below. Swapping two names in one place only would write values into the wrong columns
    // without an error.
    static const char* const kColumns[] = {"id", "tenant_id", "folder_id", "parent", "page_id", "name", "owner_id",
                                           "created_by", "status", "type", "updated_at", "created_at"};
    QSqlDatabase db = table->getDB();
    for (auto _ : state) {
        const QJsonObject data = QJsonDocument::fromJson(texts[n++ % 2].toUtf8()).object().value("data").toObject();
        // One transaction spans the delete and all the inserts. Without it SQLite would commit
        // every statement by itself, and the commits would dominate the time.
        db.transaction();
        QSqlQuery remove(db);
        // Clears the folder first, so that a note no longer in the listing would not stay behind
        // in the table.
        remove.prepare(QStringLiteral("DELETE FROM notes WHERE parent = ?"));
        remove.addBindValue(QStringLiteral("F1"));
        remove.exec();
        QSqlQuery query(db);
        // Prepared once per listing and run 1,000 times with new values; each run needs all twelve
        // places bound again.
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO notes (id,tenant_id,folder_id,parent,page_id,name,"
                                     "owner_id,created_by,status,type,updated_at,created_at) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const QJsonValue& v : data.value("documents").toArray()) {
            const QJsonObject o = v.toObject();
            int i = 0;
            for (const char* column : kColumns) {
                // Two columns have another name in the JSON: parent is filled from folder_id and
                // name from title. For the first note that gives parent "F1" and name "Meeting
                // notes 0 v0".
                const QString key = column == QLatin1String("parent") ? QStringLiteral("folder_id")
                                  : column == QLatin1String("name") ? QStringLiteral("title")
                                                                    : QLatin1String(column);
                // The listing has no type field, so each row gets the constant 2. The constant
                // goes through QJsonValue so that both branches give a QVariant.
                query.bindValue(i++, column == QLatin1String("type") ? QJsonValue(2).toVariant() : o.value(key).toVariant());
            }
            if (!query.exec())
                state.SkipWithError("insert failed");
        }
        db.commit();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

} // namespace

BENCHMARK(BM_MapListing)->Name("folderListing1k/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainInsert)->Name("folderListing1k/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    return KXBench::run(argc, argv);
}
