#include "server/kxnotedocumentstore.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnotepagehistory.h"
#include "server/kxnotelistingrecords.h"
#include "server/kxnotelistslice.h"
#include "server/kxnotepagestore.h"
#include "server/kxnotepreviewtext.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotesearchstore.h"
#include "server/kxsearchindex.h"
#include "server/kxnotestoresession.h"
#include "server/kxnotetrashstore.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Bytes of rows a whole-folder listing holds to order them itself; a larger folder is
// ordered by the database and leaves in parts as it is read.
const size_t HeldListingBytes = 1024 * 1024;

using KXNoteListingRecords::readNote;

bool loadNote(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sNoteId, KXNoteRow& row)
{
    KXSqlStatement stmt = connection.prepare(KX_NOTE_SELECT " WHERE d.id = ?1 AND d.owner_id = ?2 AND d.trashed = 0");
    stmt.bind(1, sNoteId).bind(2, sOwnerId);
    if (!stmt.next())
        return false;
    readNote(stmt, row);
    return true;
}

// A whole folder's notes as a JSON array, when they fit in HeldListingBytes; when they
// do not, nothing is written and held is false.
struct Held {
    bool held;
    bool ok;
};
Held writeWholeFolder(KXSqlConnection& connection, const std::string& sFolderId, KXJsonWriter& json)
{
    // Read in the index's order and put in order here: the database's sort of the full
    // rows costs more than reading them. The rows (and their strings' storage) stay with
    // the thread for its next listing.
    thread_local std::vector<KXNoteRow> rows;
    size_t nRows = 0, nBytes = 0, nTextBytes = 0;
    {
        KXSqlStatement stmt = connection.prepare(KX_NOTE_SELECT " WHERE d.folder_id = ?1 AND d.trashed = 0");
        stmt.bind(1, sFolderId);
        while (stmt.next()) {
            if (nRows == rows.size())
                rows.emplace_back();
            KXNoteRow& row = rows[nRows++];
            readNote(stmt, row);
            nTextBytes += 2 * row.title.size() + row.preview.size();
            nBytes += sizeof(KXNoteRow) + row.title.size() + row.preview.size();
            if (nBytes > HeldListingBytes)
                break;
        }
        if (stmt.failed() || nBytes > HeldListingBytes) {
            std::vector<KXNoteRow>().swap(rows);
            return Held{false, false};
        }
    }
    std::vector<const KXNoteRow*> order(nRows);
    for (size_t i = 0; i < nRows; ++i)
        order[i] = &rows[i];
    // Latest change first, then the page made last first, as the database orders them.
    std::sort(order.begin(), order.end(), [](const KXNoteRow* a, const KXNoteRow* b) {
        return a->updatedAt != b->updatedAt ? a->updatedAt > b->updatedAt : a->key > b->key;
    });
    // The answer grows once: a note's record is about this long besides its title (twice)
    // and preview.
    const size_t RecordBytes = 340;
    json.reserve(json.text().size() + nRows * RecordBytes + nTextBytes + 1024);
    json.beginArray();
    bool bOk = true;
    for (size_t i = 0; i < nRows && bOk; ++i) {
        KXNoteRecordWriter::writeNote(json, *order[i], nullptr, true);
        bOk = json.flushIfFull();
    }
    json.endArray();
    // Rows of a large folder are not kept.
    if (nBytes > HeldListingBytes / 4)
        std::vector<KXNoteRow>().swap(rows);
    return Held{true, bOk};
}

} // namespace

bool KXNoteDocumentStore::writeFolderNotes(KXSqlConnection& connection, const std::string& sFolderId,
                                           KXJsonWriter& json, KXNoteListSlice& slice)
{
    if (slice.limit == 0) {
        json.beginArray().endArray();
        return true;
    }
    bool bServed = false;
    const bool bListed = KXNoteListingRecords::writeFolder(connection, sFolderId, json, slice, bServed);
    if (bServed)
        return bListed;
    // Records are pending (or PostgreSQL): the notes' own rows.
    if (slice.isWhole()) {
        const Held whole = writeWholeFolder(connection, sFolderId, json);
        if (whole.held)
            return whole.ok;
    }
    // A window, or a folder too large to hold: the database puts the rows in order and
    // they leave as they come. No index holds a note's last change (its own or its
    // page's): a window after a place is the first rows of what follows it, whatever
    // lies before.
#define KX_FOLDER_NOTES KX_NOTE_SELECT " WHERE d.folder_id = ?1 AND d.trashed = 0"
#define KX_FOLDER_ORDER " ORDER BY changed DESC, d.page_key DESC"
    static const KXNoteListSlice::Sql sql = {
        KX_FOLDER_NOTES KX_FOLDER_ORDER,
        KX_FOLDER_NOTES KX_FOLDER_ORDER " LIMIT ?2 OFFSET ?3",
        KX_FOLDER_NOTES " AND (" KX_NOTE_CHANGED ", d.page_key) < (?2, ?3)" KX_FOLDER_ORDER " LIMIT ?4",
    };
#undef KX_FOLDER_ORDER
#undef KX_FOLDER_NOTES
    KXSqlStatement stmt = slice.prepare(connection, sql, sFolderId);
    const auto emit = [](const KXSqlStatement& row, KXJsonWriter& out, KXNoteRow& note) {
        readNote(row, note);
        KXNoteRecordWriter::writeNote(out, note, nullptr, true);
    };
    return slice.write<KXNoteRow>(stmt, json, emit, [](const KXNoteRow& note) {
        return KXNoteListPosition::afterNote(note.updatedAt, note.key);
    });
}

bool KXNoteDocumentStore::insertNote(KXSqlConnection& connection, const std::string& sOwnerId,
                                     const std::string& sFolderId, const std::string& sTitle,
                                     const std::string& sBody, KXNoteRow& row)
{
    row.id = KXNoteUserStore::newId();
    row.pageId = KXNoteUserStore::newId();
    row.ownerId = sOwnerId;
    row.folderId = sFolderId;
    row.title = sTitle;
    row.createdAt = row.updatedAt = KXServerText::nowMs();
    if (row.id.empty() || row.pageId.empty())
        return false;
    const std::string sPlain = KXHtmlSanitizer::plainText(sBody);
    KXSqlStatement page = connection.prepare(
        "INSERT INTO pages(id, owner_id, title, body, plain_text, preview_text, version, updated_by,"
        " created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 1, ?2, ?7, ?7)");
    page.bind(1, row.pageId).bind(2, sOwnerId).bind(3, sTitle).bind(4, sBody).bind(5, sPlain)
        .bind(6, KXNotePreviewText::of(sBody)).bind(7, row.createdAt);
    KXSqlStatement document = connection.prepare(
        "INSERT INTO documents(id, owner_id, folder_id, page_id, trashed, created_at, updated_at, page_key)"
        " VALUES(?1, ?2, ?3, ?4, 0, ?5, ?5, (SELECT key FROM pages WHERE id = ?4))");
    document.bind(1, row.id).bind(2, sOwnerId).bind(3, sFolderId).bind(4, row.pageId).bind(5, row.createdAt);
    return page.exec() && document.exec()
           && KXSearchIndex::pageWritten(connection, sOwnerId, row.pageId, {}, {&sTitle, &sPlain});
}

int KXNoteDocumentStore::createNote(const KXNoteUser& user, const std::string& sFolderId,
                                    const std::string& sRawTitle, KXJsonWriter& json, const std::string& sBody)
{
    std::string sTitle;
    if (KXNotePageStore::checkTitle(sRawTitle, sTitle) != KXNoteError::Ok)
        return KXNoteError::BadName;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    if (!KXNoteFolderStore::loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    KXNoteRow row;
    if (!insertNote(*session, user.id, folder.id, sTitle, sBody, row) || !session.commit())
        return KXNoteError::Internal;
    KXNoteRecordWriter::writeNote(json, row);
    return KXNoteError::Ok;
}

int KXNoteDocumentStore::moveNote(const KXNoteUser& user, const std::string& sNoteId, const std::string& sFolderId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNoteRow note;
    KXFolderRow folder;
    if (!loadNote(*session, user.id, sNoteId, note)
        || !KXNoteFolderStore::loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    if (note.folderId == folder.id)
        return KXNoteError::Ok;
    KXSqlStatement update = session->prepare("UPDATE documents SET folder_id = ?2, updated_at = ?3 WHERE id = ?1");
    update.bind(1, note.id).bind(2, folder.id).bind(3, KXServerText::nowMs());
    if (!update.exec() || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteDocumentStore::deleteNote(const KXNoteUser& user, const std::string& sNoteId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNoteRow note;
    if (!loadNote(*session, user.id, sNoteId, note))
        return KXNoteError::NotFound;
    KXSqlStatement update = session->prepare("UPDATE documents SET trashed = 1, updated_at = ?2 WHERE id = ?1");
    update.bind(1, note.id).bind(2, KXServerText::nowMs());
    // The text it had goes on as a version of its own once the note is back and changed.
    if (!update.exec() || !KXNotePageHistory::closeVersion(*session, note.pageId)
        || !KXNoteTrashStore::addEntry(*session, user.id, note.id, KXTrashNote, note.title, note.folderId)
        || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteDocumentStore::search(const KXNoteUser& user, const std::string& sText, int64_t nStart,
                                int64_t nLength, KXJsonWriter& json)
{
    return KXNoteSearchStore(m_database).search(user, sText, nStart, nLength, json);
}

int KXNoteDocumentStore::copyTo(const KXNoteUser& user, const std::string& sPageId, const std::string& sFolderId,
                                KXJsonWriter& json)
{
    // The copy goes into the caller's tree; what it copies is checked against the page
    // owner's note and shares, which stay as checked until the copy commits.
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write,
                               {user.id, KXNotePageStore::lockOwner(m_database, user.id, sPageId)});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    KXFolderRow folder;
    if (KXNotePageStore::loadReadable(*session, user.id, sPageId, page) != KXNoteError::Ok
        || !KXNoteFolderStore::loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    KXNoteRow row;
    if (!insertNote(*session, user.id, folder.id, page.title, page.body, row) || !session.commit())
        return KXNoteError::Internal;
    KXNoteRecordWriter::writeNote(json, row);
    return KXNoteError::Ok;
}
