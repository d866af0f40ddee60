#include "server/kxnotelistingrecords.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxjsonwriter.h"
#include "server/kxnotelistslice.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnoterows.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"
#include "server/kxsqltransaction.h"
#include "server/kxservertext.h"

namespace {

// Every queued note with its columns, the queue leading (a note binned or gone since
// it was queued comes with NULLs: it has no record).
const char* const QueuedNotesSql =
    "SELECT " KX_NOTE_COLUMNS " FROM note_listing_queue q"
    " LEFT JOIN documents d ON d.id = q.document_id AND d.trashed = 0 LEFT JOIN pages p ON p.key = d.page_key";

// A missing row is not a failure: sFormat then stays empty, which differs from the sixteen digits
// of format(), so refresh treats a database without a stored format like one with outdated
// records.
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
        // A preview holds the mark of an image too (KXHtmlSanitizer::previewText).
        row.preview = std::string(KXHtmlSanitizer::ImageMark) + " first line";
        KXJsonWriter json;
        KXNoteRecordWriter::writeNote(json, row, nullptr, true);
        return KXServerText::digest(json.text());
    }();
    return sFormat;
}

void KXNoteListingRecords::readNote(const KXSqlStatement& stmt, KXNoteRow& row)
{
    stmt.columns(row.id, row.ownerId, row.folderId, row.pageId, row.title, row.createdAt, row.updatedAt,
                 row.preview, row.key);
}

bool KXNoteListingRecords::renderQueued(KXSqlConnection& connection)
{
    // One pass, a row at a time (bounded memory for a queue of every note after an
    // upgrade): the records go into a table the pass does not read.
    KXSqlStatement queued = connection.prepare(QueuedNotesSql);
    bool bAny = false;
    KXNoteRow row;
    while (queued.next()) {
        bAny = true;
        if (queued.isNull(0))
            continue;
        readNote(queued, row);
        KXJsonWriter json;
        KXNoteRecordWriter::writeNote(json, row, nullptr, true);
        KXSqlStatement store = connection.prepare(
            "INSERT INTO note_listings(document_id, folder_id, listed_at, listed_key, record) VALUES(?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT(document_id) DO UPDATE SET folder_id = excluded.folder_id,"
            " listed_at = excluded.listed_at, listed_key = excluded.listed_key, record = excluded.record");
        store.bind(1, row.id).bind(2, row.folderId).bind(3, row.updatedAt).bind(4, row.key).bind(5, json.text());
        if (!store.exec())
            return false;
    }
    if (queued.failed())
        return false;
    return !bAny || connection.execute("DELETE FROM note_listing_queue");
}

bool KXNoteListingRecords::refresh(KXSqlConnection& connection, std::string& sError)
{
    std::string sFormat;
    {
        // The read transaction ends with this block, before the write transaction begins. A start
        // with the current format and an empty queue returns from here without asking for write
        // access.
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
    // With the right format and only pending notes this block is skipped, and the commit alone
    // does the work. Otherwise the new format is stored in the same transaction that drops the old
    // records and queues the notes, so the one is not committed without the other. Notes queued
    // earlier are left as they are.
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
                                       KXJsonWriter& json, KXNoteListSlice& slice, bool& bServed)
{
    bServed = false;
    if (connection.engine() != KXSqlConnection::SQLite)
        return true;
    {
        KXSqlStatement pending = connection.prepare("SELECT 1 FROM note_listing_queue LIMIT 1");
        if (pending.next() || pending.failed())
            return true;
    }
    // The index holds the listing's order and the records: a window after a place reads
    // from that place on, whatever lies before it.
#define KX_LISTED "SELECT listed_at, listed_key, record FROM note_listings WHERE folder_id = ?1"
#define KX_LISTED_ORDER " ORDER BY listed_at DESC, listed_key DESC"
    static const KXNoteListSlice::Sql sql = {
        // A whole listing needs no places.
        "SELECT 0, 0, record FROM note_listings WHERE folder_id = ?1" KX_LISTED_ORDER,
        KX_LISTED KX_LISTED_ORDER " LIMIT ?2 OFFSET ?3",
        KX_LISTED " AND (listed_at, listed_key) < (?2, ?3)" KX_LISTED_ORDER " LIMIT ?4",
    };
#undef KX_LISTED_ORDER
#undef KX_LISTED
    KXSqlStatement stmt = slice.prepare(connection, sql, sFolderId);
    bServed = true;
    struct Listed {
        int64_t at = 0;
        int64_t key = 0;
    };
    const auto emit = [](const KXSqlStatement& row, KXJsonWriter& out, Listed& listed) {
        listed.at = row.integer(0);
        listed.key = row.integer(1);
        row.appendText(2, out.valueText());
    };
    return slice.write<Listed>(stmt, json, emit, [](const Listed& listed) {
        return KXNoteListPosition::afterNote(listed.at, listed.key);
    });
}
