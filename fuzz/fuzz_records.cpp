// Every mapping of a service answer into the store: the input is one answer, handed to
// each list mapping (folder listing, folder children, folder tree, shared to me, my
// shares, recycle bin, search, unread state), to the created-object mapping and, as a
// token answer, to the user mapping. Besides not crashing: a mapping adds no more rows
// than it reports, never a row without an id, and a failed answer leaves the table as
// it was. A folder-tree page gives the folders the JSON document of the same answer
// gives (it is read straight from its text where it can be), each handed on once.
#include "common/kxjsonkeycheck.h"
#include "fuzz/kxfuzz.h"
#include "store/kxnotedatabase.h"
#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"

#include <QJsonDocument>

#include <string_view>

#include <functional>

namespace {

std::shared_ptr<KXTable> table(const char* sName)
{
    return KXNoteDataBase::instance()->getTable(QLatin1String(sName));
}

const char* const kTables[] = {"user", "notes", "page", "noteshared", "myshare", "notetrash"};

void clearAll()
{
    for (const char* sName : kTables)
        table(sName)->clear();
    KXNoteRecords::clearUsers();
}

bool everyRowHasAnId(const std::shared_ptr<KXTable>& t)
{
    for (const std::shared_ptr<IKXRecord>& rec : t->getRecordList())
        if (rec->stringValue("id").isEmpty())
            return false;
    return true;
}

// A paged mapping: rows added never exceed the rows it reports, none without an id.
void paged(const char* sTable, const QString& answer,
           const std::function<int(const QString&, std::shared_ptr<KXTable>, int*, bool*)>& map)
{
    const std::shared_ptr<KXTable> t = table(sTable);
    const int nBefore = t->recordsCount();
    int nRows = -1;
    bool bAnswered = true;
    map(answer, t, &nRows, &bAnswered);
    const int nAdded = t->recordsCount() - nBefore;
    KXFuzz::check(nRows >= 0 && nAdded >= 0 && nAdded <= nRows, "rows added beyond the rows reported");
    KXFuzz::check(bAnswered || nAdded == 0, "rows added from an answer that is not a success");
    KXFuzz::check(everyRowHasAnId(t), "a row without an id");
}

void listing(const QString& answer)
{
    const std::shared_ptr<KXTable> notes = table("notes");
    // A listing replaces the listed folder's rows; an answer that is not a success keeps them.
    std::shared_ptr<IKXRecord> keep = notes->newRecord();
    keep->setValue("id", QStringLiteral("kept"), 0);
    keep->setValue("parent", QStringLiteral("fuzz-folder"), 0);
    notes->appendRecord(keep);
    const int nListing = KXNoteRecords::mapFolderListing(answer, notes, QStringLiteral("fuzz-folder"));
    KXFuzz::check(nListing == 0 || notes->getFirstRecord("id", QStringLiteral("kept")) != nullptr,
                  "a failed listing removed rows");
    KXFuzz::check(everyRowHasAnId(notes), "a listed row without an id");

    QList<std::shared_ptr<IKXRecord>> children;
    const int nChildren = KXNoteRecords::mapFolderChildren(answer, notes, children);
    KXFuzz::check(nChildren == 0 || children.isEmpty(), "children from a failed answer");
    for (const std::shared_ptr<IKXRecord>& child : children)
        KXFuzz::check(!child->stringValue("id").isEmpty(), "a child folder without an id");
}

void tree(const QString& answer)
{
    const std::shared_ptr<KXTable> notes = table("notes");
    QList<std::shared_ptr<IKXRecord>> records;
    QStringList handed;
    int nTotal = -1;
    const int nRes = KXNoteRecords::mapFolderTree(
        answer, notes, records, nTotal, [&](const QList<std::shared_ptr<IKXRecord>>& mapped, int nFirst) {
            KXFuzz::check(nFirst == handed.size() && nFirst < mapped.size(), "a tree chunk skipped or handed on twice");
            for (int i = nFirst; i < mapped.size(); ++i)
                handed << mapped.at(i)->stringValue("id");
        });
    KXFuzz::check(nRes == 0 || (records.isEmpty() && handed.isEmpty()), "folders from a failed tree page");
    QJsonObject data;
    KXFuzz::check(KXNoteRequest::parseEnvelope(answer, data) == nRes, "the tree page's result differs from its envelope's");
    if (nRes != 0)
        return;
    QList<std::shared_ptr<IKXRecord>> expected;
    for (const QJsonValue& v : data.value(QLatin1String("folders")).toArray()) {
        const std::shared_ptr<IKXRecord> rec = v.isObject() ? KXNoteRecords::mapObject(KXNoteRecords::Folder, v.toObject(), notes) : nullptr;
        if (rec && !rec->stringValue("id").isEmpty())
            expected << rec;
    }
    KXFuzz::check(records.size() == expected.size() && handed.size() == records.size(), "tree page folders missing or extra");
    for (int i = 0; i < records.size() && i < expected.size(); ++i) {
        KXFuzz::check(handed.value(i) == records.at(i)->stringValue("id"), "a tree chunk out of order");
        for (const QString& field : notes->getTableSchema()) {
            const QVariant got = records.at(i)->value(field), want = expected.at(i)->value(field);
            KXFuzz::check(got == want && got.userType() == want.userType(), "a tree page folder read otherwise than as JSON");
        }
    }
}

void created(const QString& answer)
{
    const std::shared_ptr<KXTable> notes = table("notes");
    for (const KXNoteRecords::Kind kind : {KXNoteRecords::Folder, KXNoteRecords::Note}) {
        QString sNewId;
        const int nBefore = notes->recordsCount();
        const int nRes = KXNoteRecords::mapSingle(kind, answer, notes, true, sNewId);
        KXFuzz::check(nRes == 0 || (sNewId.isEmpty() && notes->recordsCount() == nBefore),
                      "a failed answer created an object");
    }
    // The flat user object of a token answer, read as the module reads it: names with NUL
    // or named twice never reach Qt's reader (it leaks on them).
    const QByteArray text = answer.toUtf8();
    if (!KXJsonKeyCheck::isSafe(std::string_view(text.constData(), size_t(text.size()))))
        return;
    const QJsonDocument user = QJsonDocument::fromJson(text);
    if (user.isObject())
        KXFuzz::check(KXNoteRecords::mapObject(KXNoteRecords::User, user.object(), table("user")) != nullptr,
                      "no user record");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::setup();
    KXFuzz::check(KXNoteDataBase::instance()->initMemoryDB(), "the store opens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = KXFuzz::text(data, size);
    clearAll();
    listing(answer);
    tree(answer);
    paged("noteshared", answer, KXNoteRecords::mapSharedToMe);
    paged("myshare", answer, KXNoteRecords::mapMyShares);
    paged("notetrash", answer, KXNoteRecords::mapTrash);
    paged("notes", answer, [](const QString& text, std::shared_ptr<KXTable> table, int* pnRows, bool* pbAnswered) {
        const int res = KXNoteRecords::mapSearch(text, table, pnRows, 100);
        *pbAnswered = res == 0;
        return res;
    });
    KXNoteRecords::mapUnreadState(answer);
    created(answer);
    return 0;
}
