/*
 * Lists the bin, restores items from it and deletes them for good. A bin entry is a row of its own
 * that points to a folder or document marked as trashed, so each operation has to keep both in
 * step within one transaction. restore, remove and empty open the session and commit, while
 * addEntry and removeEntry work on a connection whose transaction the caller ends.
 */
#include "server/kxnotetrashstore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnotepagehistory.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxsearchindex.h"
#include "server/kxservertext.h"

#include <vector>

namespace {

// What is needed to act on an entry: the item's id, its kind and the folder it was deleted from.
// KXTrashFolder marks a folder; any other type is treated as a document.
struct Entry {
    std::string originId;
    int type = 0;
    std::string parentId;
};

// The owner is part of the condition, so another user's entry looks like a missing one. A failed
// query gives false too.
bool loadEntry(KXSqlConnection& connection, const std::string& sOwnerId, int64_t nId, Entry& entry)
{
    KXSqlStatement stmt = connection.prepare(
        "SELECT origin_id, origin_type, parent_id FROM trash WHERE id = ?1 AND owner_id = ?2");
    stmt.bind(1, nId).bind(2, sOwnerId);
    if (!stmt.next())
        return false;
    stmt.columns(entry.originId, entry.type, entry.parentId);
    return true;
}

// Finds a name for a restored folder that is not taken in its new parent. If "Notes" and "Notes
// (2)" are taken, the result is "Notes (3)". The suffix is always added to the stored name, so
// suffixes don't pile up during the search, and after "Notes (10000)" it gives up.
bool freeFolderName(KXSqlConnection& connection, const std::string& sParentId, const std::string& sFolderId,
                    std::string& sName)
{
    KXSqlStatement stmt = connection.prepare("SELECT name FROM folders WHERE id = ?1");
    stmt.bind(1, sFolderId);
    if (!stmt.next())
        return false;
    const std::string sBase = stmt.text(0);
    sName = sBase;
    for (int n = 2; KXNoteFolderStore::nameTaken(connection, sParentId, sName, sFolderId); ++n) {
        if (n > 10000)
            return false;
        sName = sBase + " (" + std::to_string(n) + ")";
    }
    return true;
}

// Deletes by id alone, without the owner; callers have loaded the entry through loadEntry first.
// Deleting no row still counts as success.
bool dropEntry(KXSqlConnection& connection, int64_t nId)
{
    KXSqlStatement stmt = connection.prepare("DELETE FROM trash WHERE id = ?1");
    stmt.bind(1, nId);
    return stmt.exec();
}

} // namespace

bool KXNoteTrashStore::addEntry(KXSqlConnection& connection, const std::string& sOwnerId,
                                const std::string& sOriginId, int nType, const std::string& sTitle,
                                const std::string& sParentId)
{
    std::string sIds, sNames;
    // Stores the path as it is at the time of deletion, so the bin can show it even if the folders
    // above are renamed or removed later.
    if (!KXNoteFolderStore::folderPath(connection, sParentId, sIds, sNames))
        return false;
    const int64_t nNow = KXServerText::nowMs();
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO trash(owner_id, origin_id, origin_type, title, parent_id, path_ids, path_names,"
        " created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)");
    stmt.bind(1, sOwnerId).bind(2, sOriginId).bind(3, nType).bind(4, sTitle).bind(5, sParentId)
        .bind(6, sIds).bind(7, sNames).bind(8, nNow);
    return stmt.exec();
}

int KXNoteTrashStore::list(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    int64_t nTotal = 0;
    if (!session.count("SELECT COUNT(*) FROM trash WHERE owner_id = ?1", user.id, nTotal))
        return KXNoteError::Internal;
    KXSqlStatement stmt = session->prepare(
        "SELECT id, origin_id, origin_type, title, path_ids, path_names, created_at, updated_at FROM trash"
        " WHERE owner_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2 OFFSET ?3");
    stmt.bind(1, user.id).bind(2, nLength).bind(3, nStart);
    json.beginObject().key("trashes").beginArray();
    const size_t nBegin = json.written();
    KXTrashRow row;
    // The bin holds only what the user owns, so these two are set once and stay the same for every
    // row.
    row.deletedBy = user.id;
    row.deletedUser = user.name;
    // The first entry is written whatever its size, so that a page always moves forward. Size is
    // tested before the next row is fetched, so a page can exceed the limit by its last entry.
    int64_t nWritten = 0;
    // An entry carries the path it was deleted from, as long as its depth: a page ends
    // early once it is large.
    while ((nWritten == 0 || json.written() - nBegin < KXNoteFolderStore::MaxPageBytes) && stmt.next()) {
        stmt.columns(row.id, row.originId, row.originType, row.title, row.pathIds, row.pathNames, row.createdAt,
                     row.updatedAt);
        KXNoteRecordWriter::writeTrash(json, row);
        ++nWritten;
    }
    if (stmt.failed())
        return KXNoteError::Internal;
    json.endArray().field("total", nTotal);
    // Tells the caller where to go on, since a page may be shorter than asked for: with 50
    // entries, start 20 and 12 written, "next" is 32. It is left out once the last entry was
    // reached.
    if (nStart + nWritten < nTotal)
        json.field("next", nStart + nWritten);
    json.endObject();
    return KXNoteError::Ok;
}

int KXNoteTrashStore::restore(const KXNoteUser& user, int64_t nId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    Entry entry;
    if (!loadEntry(*session, user.id, nId, entry))
        return KXNoteError::NotFound;
    // The item goes back to the folder it came from, or to the user's root folder if that one
    // can't be loaded any more.
    KXFolderRow parent;
    const std::string sTarget = KXNoteFolderStore::loadFolder(*session, user.id, entry.parentId, parent)
                                    ? parent.id : user.rootFolderId;
    const int64_t nNow = KXServerText::nowMs();
    // Only folders get a free name; a document keeps its title. In both branches the trashed = 1
    // condition makes the update touch no row when the item is gone or no longer in the bin.
    if (entry.type == KXTrashFolder) {
        std::string sName;
        if (!freeFolderName(*session, sTarget, entry.originId, sName))
            return KXNoteError::Internal;
        KXSqlStatement update = session->prepare(
            "UPDATE folders SET trashed = 0, parent_id = ?3, name = ?4, updated_at = ?5"
            " WHERE id = ?1 AND owner_id = ?2 AND trashed = 1");
        update.bind(1, entry.originId).bind(2, user.id).bind(3, sTarget).bind(4, sName).bind(5, nNow);
        if (!update.exec())
            return KXNoteError::Internal;
    } else {
        KXSqlStatement update = session->prepare(
            "UPDATE documents SET trashed = 0, folder_id = ?3, updated_at = ?4"
            " WHERE id = ?1 AND owner_id = ?2 AND trashed = 1");
        update.bind(1, entry.originId).bind(2, user.id).bind(3, sTarget).bind(4, nNow);
        if (!update.exec())
            return KXNoteError::Internal;
    }
    // Has to be read before dropEntry, whose own DELETE would replace the count.
    const bool bRestored = session->changes() == 1;
    if (!dropEntry(*session, nId) || !session.commit())
        return KXNoteError::Internal;
    // An entry whose item vanished is dropped, and the caller hears that nothing came back.
    return bRestored ? KXNoteError::Ok : KXNoteError::NotFound;
}

// Deletes the item together with its entry, but doesn't commit: after a code other than Ok the
// caller must let the transaction roll back, as some rows may be gone already.
int KXNoteTrashStore::removeEntry(KXSqlConnection& connection, const std::string& sOwnerId, int64_t nId)
{
    Entry entry;
    if (!loadEntry(connection, sOwnerId, nId, entry))
        return KXNoteError::NotFound;
    if (entry.type == KXTrashFolder) {
        KXSqlStatement drop = connection.prepare("DELETE FROM folders WHERE id = ?1 AND owner_id = ?2 AND trashed = 1");
        drop.bind(1, entry.originId).bind(2, sOwnerId);
        if (!drop.exec())
            return KXNoteError::Internal;
    } else {
        // The page id is stored in the document row, so it is fetched before that row is deleted.
        // If no document is found, only the entry is dropped; a failed query must not be taken for
        // that case.
        KXSqlStatement page = connection.prepare(
            "SELECT page_id FROM documents WHERE id = ?1 AND owner_id = ?2 AND trashed = 1");
        page.bind(1, entry.originId).bind(2, sOwnerId);
        if (page.next()) {
            const std::string sPageId = page.text(0);
            KXSqlStatement dropDocument = connection.prepare("DELETE FROM documents WHERE id = ?1");
            dropDocument.bind(1, entry.originId);
            KXSqlStatement dropShares = connection.prepare("DELETE FROM shares WHERE page_id = ?1");
            dropShares.bind(1, sPageId);
            // The search index is told which title and text the page had, and these can't be read
            // once the page is deleted. If the page has no row, both stay empty.
            std::string sTitle, sPlain;
            {
                KXSqlStatement old = connection.prepare("SELECT title, plain_text FROM pages WHERE id = ?1");
                old.bind(1, sPageId);
                if (old.next())
                    old.columns(sTitle, sPlain);
                if (old.failed())
                    return KXNoteError::Internal;
            }
            KXSqlStatement dropPage = connection.prepare("DELETE FROM pages WHERE id = ?1");
            dropPage.bind(1, sPageId);
            // The statements prepared above run only here, in this order: document, shares and
            // history go before the page they belong to, and the index follows last. The first
            // failure skips the rest.
            if (!dropDocument.exec() || !dropShares.exec() || !KXNotePageHistory::forget(connection, sPageId)
                || !dropPage.exec()
                || !KXSearchIndex::pageWritten(connection, sOwnerId, sPageId, {&sTitle, &sPlain}, {}))
                return KXNoteError::Internal;
        } else if (page.failed()) {
            return KXNoteError::Internal;
        }
    }
    return dropEntry(connection, nId) ? KXNoteError::Ok : KXNoteError::Internal;
}

int KXNoteTrashStore::remove(const KXNoteUser& user, int64_t nId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    const int nCode = removeEntry(*session, user.id, nId);
    // Returning without a commit undoes whatever removeEntry had deleted before it failed.
    if (nCode != KXNoteError::Ok)
        return nCode;
    return session.commit() ? KXNoteError::Ok : KXNoteError::Internal;
}

int KXNoteTrashStore::empty(const KXNoteUser& user)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    // The ids are collected first and the query is closed at the end of its block, so that no open
    // SELECT runs over the table while removeEntry deletes from it.
    std::vector<int64_t> ids;
    {
        KXSqlStatement stmt = session->prepare("SELECT id FROM trash WHERE owner_id = ?1");
        stmt.bind(1, user.id);
        while (stmt.next())
            ids.push_back(stmt.integer(0));
        if (stmt.failed())
            return KXNoteError::Internal;
    }
    // All or nothing: one entry that can't be removed, even one not found, leaves the whole bin as
    // it was. A bin that is already empty gives Ok.
    for (int64_t nId : ids) {
        if (removeEntry(*session, user.id, nId) != KXNoteError::Ok)
            return KXNoteError::Internal;
    }
    return session.commit() ? KXNoteError::Ok : KXNoteError::Internal;
}
