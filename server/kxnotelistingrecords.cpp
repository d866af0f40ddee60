#include "server/kxnotelistingrecords.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnoterows.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"
#include "server/kxsqltransaction.h"

#include <cstdio>
#include <vector>

namespace {

// Notes rendered per round: the rows of one round are held while their records are
// written, so a large queue (a new format, a bulk insert) takes bounded memory.
const int RenderBatch = 500;

struct Rendered {
    std::string id;
    std::string folderId;
    int64_t listedAt = 0;
    std::string record;
};

// The next RenderBatch queued notes after ?2, in the order of their ids: each round
// starts past the last one (what earlier rounds handled stays in the queue until the
// end, and PostgreSQL would walk its removed entries again).
#define KX_QUEUED_BATCH \
    "SELECT document_id FROM note_listing_queue WHERE document_id > ?2 ORDER BY document_id LIMIT ?1"

bool readBatch(KXSqlConnection& connection, const std::string& sAfter, std::vector<std::string>& ids,
               std::vector<Rendered>& batch)
{
    {
        KXSqlStatement queued = connection.prepare(KX_QUEUED_BATCH);
        queued.bind(1, RenderBatch).bind(2, sAfter);
        while (queued.next())
            ids.push_back(queued.text(0));
        if (queued.failed())
            return false;
    }
    if (ids.empty())
        return true;
    KXSqlStatement stmt = connection.prepare(KX_NOTE_SELECT " WHERE d.id IN (" KX_QUEUED_BATCH ") AND d.trashed = 0");
    stmt.bind(1, RenderBatch).bind(2, sAfter);
    KXNoteRow row;
    while (stmt.next()) {
        KXNoteListingRecords::readNote(stmt, row);
        KXJsonWriter json;
        KXNoteRecordWriter::writeNote(json, row, nullptr, true);
        batch.push_back(Rendered{row.id, row.folderId, row.updatedAt, json.take()});
    }
    return !stmt.failed();
}

// One statement stores this many records (of the sizes below, largest first): a
// round trip to a database server each, not one per note.
const size_t StoreSizes[] = {100, 10, 1};

const char* storeSql(size_t nRows)
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const size_t nSize : StoreSizes) {
            std::string sSql = "INSERT INTO note_listings(document_id, folder_id, listed_at, record) VALUES";
            for (size_t i = 0; i < nSize; ++i) {
                sSql += (i ? ",(?" : "(?") + std::to_string(4 * i + 1) + ",?" + std::to_string(4 * i + 2) + ",?"
                        + std::to_string(4 * i + 3) + ",?" + std::to_string(4 * i + 4) + ")";
            }
            sSql += " ON CONFLICT(document_id) DO UPDATE SET folder_id = excluded.folder_id,"
                    " listed_at = excluded.listed_at, record = excluded.record";
            out.push_back(sSql);
        }
        return out;
    }();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (StoreSizes[i] == nRows)
            return texts[i].c_str();
    }
    return nullptr;
}

bool storeBatch(KXSqlConnection& connection, const std::vector<Rendered>& batch)
{
    size_t nAt = 0;
    for (const size_t nSize : StoreSizes) {
        while (batch.size() - nAt >= nSize) {
            KXSqlStatement store = connection.prepare(storeSql(nSize));
            for (size_t i = 0; i < nSize; ++i) {
                const Rendered& rendered = batch[nAt + i];
                const int nFirst = int(4 * i + 1);
                store.bind(nFirst, rendered.id).bind(nFirst + 1, rendered.folderId).bind(nFirst + 2, rendered.listedAt)
                    .bind(nFirst + 3, rendered.record);
            }
            if (!store.exec())
                return false;
            nAt += nSize;
        }
    }
    return true;
}

bool readFormat(KXSqlConnection& connection, std::string& sFormat)
{
    KXSqlStatement stmt = connection.prepare("SELECT value FROM meta WHERE key = 'listing_format'");
    if (stmt.next())
        sFormat = stmt.text(0);
    return !stmt.failed();
}

} // namespace

std::string KXNoteListingRecords::format()
{
    // The record of a sample note, digested (FNV-1a): any change to what the writer
    // writes for a listing gives another format, and the stored records are written
    // again at the next start without anyone having to remember it.
    static const std::string sFormat = [] {
        KXNoteRow row;
        row.id = "n\"1";
        row.ownerId = "o/1";
        row.folderId = "f?1";
        row.pageId = "p&1";
        row.title = "T\\ \xe7\xac\x94\xe8\xae\xb0 \x01";
        row.createdAt = 1700000000123;
        row.updatedAt = 1700000000456;
        row.preview = "first line";
        KXJsonWriter json;
        KXNoteRecordWriter::writeNote(json, row, nullptr, true);
        uint64_t nHash = 14695981039346656037ull;
        for (const unsigned char c : json.text())
            nHash = (nHash ^ c) * 1099511628211ull;
        char sHex[17];
        std::snprintf(sHex, sizeof sHex, "%016llx", static_cast<unsigned long long>(nHash));
        return std::string(sHex);
    }();
    return sFormat;
}

void KXNoteListingRecords::readNote(const KXSqlStatement& stmt, KXNoteRow& row)
{
    stmt.columns(row.id, row.ownerId, row.folderId, row.pageId, row.title, row.createdAt, row.updatedAt,
                 row.preview);
}

bool KXNoteListingRecords::renderQueued(KXSqlConnection& connection)
{
    std::vector<std::string> ids;
    std::vector<Rendered> batch;
    std::string sAfter;
    do {
        ids.clear();
        batch.clear();
        if (!readBatch(connection, sAfter, ids, batch) || !storeBatch(connection, batch))
            return false;
        if (!ids.empty())
            sAfter = ids.back();
    } while (ids.size() == size_t(RenderBatch));
    // Notes in the bin or gone have no record; they leave the queue with the others.
    return sAfter.empty() || connection.execute("DELETE FROM note_listing_queue");
}

bool KXNoteListingRecords::refresh(KXSqlConnection& connection, std::string& sError)
{
    std::string sFormat;
    {
        KXSqlTransaction reader(connection, KXSqlTransaction::Read);
        if (!readFormat(connection, sFormat)) {
            sError = connection.lastError();
            return false;
        }
        KXSqlStatement pending = connection.prepare("SELECT 1 FROM note_listing_queue LIMIT 1");
        const bool bPending = pending.next();
        if (pending.failed()) {
            sError = connection.lastError();
            return false;
        }
        if (sFormat == format() && !bPending)
            return true;
    }
    KXSqlTransaction writer(connection, KXSqlTransaction::Write);
    bool bOk = writer.isActive();
    if (bOk && sFormat != format()) {
        bOk = connection.execute("DELETE FROM note_listings")
              && connection.execute("INSERT INTO note_listing_queue(document_id) SELECT id FROM documents"
                                    " WHERE trashed = 0 ON CONFLICT(document_id) DO NOTHING");
        KXSqlStatement stored = connection.prepare(
            "INSERT INTO meta(key, value) VALUES('listing_format', ?1)"
            " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        stored.bind(1, format());
        bOk = bOk && stored.exec();
    }
    // The commit renders the queue.
    bOk = bOk && writer.commit();
    if (!bOk)
        sError = "cannot write the notes' listing records: " + connection.lastError();
    return bOk;
}

bool KXNoteListingRecords::writeFolder(KXSqlConnection& connection, const std::string& sFolderId,
                                       KXJsonWriter& json, int64_t nLimit, int64_t nOffset, bool& bServed)
{
    bServed = false;
    if (connection.engine() != KXSqlConnection::SQLite)
        return true;
    {
        KXSqlStatement pending = connection.prepare("SELECT 1 FROM note_listing_queue LIMIT 1");
        if (pending.next() || pending.failed())
            return true;
    }
#define KX_LISTED "SELECT record FROM note_listings WHERE folder_id = ?1 ORDER BY listed_at DESC, document_id"
    KXSqlStatement stmt = KXNoteRecordWriter::prepareWindow(connection, KX_LISTED, KX_LISTED " LIMIT ?2 OFFSET ?3",
                                                            sFolderId, nLimit, nOffset);
#undef KX_LISTED
    bServed = true;
    json.beginArray();
    while (stmt.next()) {
        stmt.appendText(0, json.valueText());
        if (!json.flushIfFull())
            return false;
    }
    json.endArray();
    return !stmt.failed();
}
