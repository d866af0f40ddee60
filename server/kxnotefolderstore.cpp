/*
 * Keeps folders as rows linked by parent_id and answers listings, tree pages and changes to them.
 * A request opens one session and loads the folders it names by id and owner, so a folder that is
 * trashed or belongs to someone else is NotFound. Changes make their checks and their update in
 * the same write session and commit as the last step. Paths, depths and heights are not stored:
 * recursive queries work them out from the links, which is why a move has to touch one row only.
 */
#include "server/kxnotefolderstore.h"

#include "server/kxnotedocumentstore.h"
#include "server/kxnoteerror.h"
#include "server/kxnotefoldertree.h"
#include "server/kxnotelistslice.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxnotetrashstore.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"

#include <algorithm>
#include <limits>

namespace {

// The columns readFolder reads.
#define KX_FOLDER_SELECT \
    "SELECT id, owner_id, COALESCE(parent_id, ''), name, is_root, created_at, updated_at FROM folders"

void readFolder(const KXSqlStatement& stmt, KXFolderRow& row)
{
    // Columns are read by position, so this order must stay that of KX_FOLDER_SELECT. The COALESCE
    // there gives a folder without a parent an empty parentId, which writeFolderRecord tests for.
    stmt.columns(row.id, row.ownerId, row.parentId, row.name, row.isRoot, row.createdAt, row.updatedAt);
}

// Child folders in name order (live siblings never share a name), each written with
// the parent's path in front; the slice's part of them.
bool writeChildFolders(KXSqlConnection& connection, const std::string& sParentId, KXJsonWriter& json,
                       KXNoteListSlice& slice)
{
    // A limit of 0 still writes an empty array, because the caller has already written the key and
    // needs a value after it.
    if (slice.limit == 0) {
        json.beginArray().endArray();
        return true;
    }
    // The children share one parent path, so it is worked out once here and not for each row.
    std::string sIds, sNames;
    if (!KXNoteFolderStore::folderPath(connection, sParentId, sIds, sNames))
        return false;
#define KX_CHILD_FOLDERS KX_FOLDER_SELECT " WHERE parent_id = ?1 AND trashed = 0"
    // The three forms are the whole list, a window by offset and a window after a cursor. The name
    // alone is enough as a cursor because it is unique among live siblings: name > ?2 neither
    // repeats nor skips one.
    static const KXNoteListSlice::Sql sql = {
        KX_CHILD_FOLDERS " ORDER BY name",
        KX_CHILD_FOLDERS " ORDER BY name LIMIT ?2 OFFSET ?3",
        KX_CHILD_FOLDERS " AND name > ?2 ORDER BY name LIMIT ?3",
    };
#undef KX_CHILD_FOLDERS
    KXSqlStatement stmt = slice.prepare(connection, sql, sParentId);
    const auto emit = [&](const KXSqlStatement& row, KXJsonWriter& out, KXFolderRow& folder) {
        readFolder(row, folder);
        KXNoteRecordWriter::writeFolder(out, folder, sIds, sNames);
    };
    return slice.write<KXFolderRow>(stmt, json, emit, [](const KXFolderRow& folder) {
        return KXNoteListPosition::afterFolder(folder.name);
    });
}

// A path that cannot be read counts as inside, so moveFolder refuses the move instead of risking a
// cycle.
bool isInside(KXSqlConnection& connection, const std::string& sFolderId, const std::string& sAncestorId)
{
    std::string sIds, sNames;
    if (!KXNoteFolderStore::folderPath(connection, sFolderId, sIds, sNames))
        return true;
    // The slashes at both ends make the search match whole ids: the path r/a12 becomes /r/a12/,
    // which holds /a12/ but not /a1/. A folder's path ends with its own id, so a folder is also
    // inside itself.
    const std::string sPath = "/" + sIds + "/";
    return sPath.find("/" + sAncestorId + "/") != std::string::npos;
}

} // namespace

bool KXNoteFolderStore::loadFolder(KXSqlConnection& connection, const std::string& sOwnerId,
                                   const std::string& sFolderId, KXFolderRow& row)
{
    // The owner is part of the condition, so callers need no separate check of whose folder it is.
    KXSqlStatement stmt = connection.prepare(KX_FOLDER_SELECT " WHERE id = ?1 AND owner_id = ?2 AND trashed = 0");
    stmt.bind(1, sFolderId).bind(2, sOwnerId);
    if (!stmt.next())
        return false;
    readFolder(stmt, row);
    return true;
}

bool KXNoteFolderStore::folderPath(KXSqlConnection& connection, const std::string& sFolderId,
                                   std::string& sIds, std::string& sNames)
{
    // The walk starts at the folder with depth 0 and climbs to the root; sorting by depth
    // descending then puts the root first, so folder b in a below root r gives r/a/b. The bound of
    // 10000 ends the walk even if the links formed a loop. Trashed ancestors are not left out.
    KXSqlStatement stmt = connection.prepare(
        "WITH RECURSIVE chain(id, parent_id, name, depth) AS ("
        " SELECT id, parent_id, name, 0 FROM folders WHERE id = ?1"
        " UNION ALL SELECT f.id, f.parent_id, f.name, c.depth + 1 FROM folders f"
        " JOIN chain c ON f.id = c.parent_id WHERE c.depth < 10000)"
        " SELECT id, name FROM chain ORDER BY depth DESC");
    stmt.bind(1, sFolderId);
    sIds.clear();
    sNames.clear();
    bool bAny = false;
    while (stmt.next()) {
        if (bAny) {
            sIds.push_back('/');
            sNames.push_back('/');
        }
        sIds += stmt.text(0);
        sNames += stmt.text(1);
        bAny = true;
    }
    // No row means an unknown id. A statement that failed midway must also give false, or a path
    // cut short would pass for a full one.
    return bAny && !stmt.failed();
}

int KXNoteFolderStore::checkName(const std::string& sRaw, std::string& sName)
{
    // Trimming comes first, so outer blanks count neither towards the length nor in the comparison
    // with siblings. The slash is refused because folderPath joins names with it.
    sName = KXServerText::trimmed(sRaw);
    if (sName.empty() || KXServerText::utf8Length(sName) > MaxNameLength
        || sName.find('/') != std::string::npos || KXServerText::hasControlChars(sName)
        || !KXServerText::isValidUtf8(sName))
        return KXNoteError::BadName;
    return KXNoteError::Ok;
}

bool KXNoteFolderStore::nameTaken(KXSqlConnection& connection, const std::string& sParentId,
                                  const std::string& sName, const std::string& sExceptId)
{
    // Trashed folders do not hold on to their names. The excepted id keeps a folder from clashing
    // with its own row; createFolder passes an empty one because its row does not exist yet.
    KXSqlStatement stmt = connection.prepare(
        "SELECT 1 FROM folders WHERE parent_id = ?1 AND name = ?2 AND trashed = 0 AND id <> ?3");
    stmt.bind(1, sParentId).bind(2, sName).bind(3, sExceptId);
    return stmt.next();
}

bool KXNoteFolderStore::writeFolderRecord(KXSqlConnection& connection, const KXFolderRow& row,
                                          KXJsonWriter& json)
{
    std::string sIds, sNames;
    // The root has no parent, so its record is written with empty paths and without a query.
    if (!row.parentId.empty() && !folderPath(connection, row.parentId, sIds, sNames))
        return false;
    KXNoteRecordWriter::writeFolder(json, row, sIds, sNames);
    return true;
}

int KXNoteFolderStore::listFolder(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json,
                                  const Window& window)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    if (!loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    int64_t nFolders = 0, nNotes = 0;
    // The totals are needed only for a window; a listing of the whole folder saves both counts.
    if (window.isPaged()
        && (!session.count("SELECT COUNT(*) FROM folders WHERE parent_id = ?1 AND trashed = 0", folder.id, nFolders)
            || !session.count("SELECT COUNT(*) FROM documents WHERE folder_id = ?1 AND trashed = 0", folder.id,
                              nNotes)))
        return KXNoteError::Internal;
    // The window runs over the folders first, then over the notes: from its start, or
    // after the place of a cursor.
    KXNoteListSlice folders, notes;
    // Without a window both slices keep their defaults and cover everything.
    if (window.isPaged()) {
        folders.limit = window.length;
        switch (window.after.kind) {
        case KXNoteListPosition::Start:
            // With 5 folders, a start of 3 gives the folders offset 3 and the notes offset 0; a
            // start of 7 gives 5 and 2, so the folders come out empty and the first two notes are
            // skipped.
            folders.offset = std::min(window.start, nFolders);
            notes.offset = window.start - folders.offset;
            break;
        case KXNoteListPosition::AfterFolder:
            folders.after = window.after;
            break;
        case KXNoteListPosition::AfterNote:
            // The folders were all listed before this place, so their array stays empty and the
            // whole window goes to the notes.
            folders.limit = 0;
            notes.after = window.after;
            break;
        }
    }
    json.beginObject().key("folders");
    // The folders must be written before the notes' limit is set, since it is what they leave
    // over: a window of 20 with 5 folders written has room for 15 notes.
    if (!writeChildFolders(*session, folder.id, json, folders))
        return KXNoteError::Internal;
    // A window its folders filled to the byte bound has no room for notes.
    if (window.isPaged())
        notes.limit = folders.more ? 0 : window.length - folders.written;
    json.key("documents");
    if (!KXNoteDocumentStore::writeFolderNotes(*session, folder.id, json, notes))
        return KXNoteError::Internal;
    json.key("parent");
    if (!writeFolderRecord(*session, folder, json))
        return KXNoteError::Internal;
    if (window.isPaged()) {
        json.field("total", nFolders + nNotes);
        // A window that ends on a folder is followed by the rest of the folders, or by
        // the notes when it took every folder.
        const bool bEndsOnNote = notes.written > 0;
        // If 20 folders fill a window of 20 and 3 notes exist, notes.limit is 0 and the cursor
        // names the last folder; the next request finds no folder after it and goes on to the
        // notes. A window that wrote nothing has no last place and so gets no cursor.
        const bool bMore = bEndsOnNote ? notes.more
                                       : folders.written > 0 && (folders.more || (notes.limit == 0 && nNotes > 0));
        if (bMore)
            json.field("next", (bEndsOnNote ? notes.last : folders.last).toCursor());
    }
    json.endObject();
    return KXNoteError::Ok;
}

int KXNoteFolderStore::children(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    if (!loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    // A default slice has no window, so the answer is a plain array of all live child folders,
    // without totals or a cursor.
    KXNoteListSlice all;
    if (!writeChildFolders(*session, folder.id, json, all))
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteFolderStore::tree(const KXNoteUser& user, const std::string& sFolderId, int64_t nStart,
                             int64_t nLength, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    std::string sIds, sNames;
    if (!loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    KXNoteFolderTree below;
    // The whole subtree is read before a page of it is written, which is what makes the total
    // known and lets nStart count across all levels.
    if (!folderPath(*session, folder.id, sIds, sNames) || !below.read(*session, folder.id, sIds, sNames))
        return KXNoteError::Internal;
    json.beginObject().key("folders");
    // The byte bound can end a page before nLength folders are written, so the next start comes
    // from the number written: from 0, with 600 of 2000 written, next is 600 even if 1000 were
    // asked for.
    const int64_t nWritten = below.writePage(json, nStart, nLength, MaxPageBytes);
    json.field("total", below.total());
    if (nStart + nWritten < below.total())
        json.field("next", nStart + nWritten);
    json.endObject();
    return KXNoteError::Ok;
}

std::string KXNoteFolderStore::depthMessage() const
{
    // The text names the store's own limit, so it is built here and not taken from a table of
    // fixed messages.
    return "the folder would lie deeper than the limit of " + std::to_string(m_maxDepth)
           + " levels below the root; it was not changed";
}

int KXNoteFolderStore::depthOf(KXSqlConnection& connection, const std::string& sFolderId)
{
    // Counts the steps up to the root: the root has depth 0, its children 1. MAX over no rows
    // still returns one row, holding null, so an unknown id is told apart by the isNull test and
    // gives -1.
    KXSqlStatement stmt = connection.prepare(
        "WITH RECURSIVE chain(id, parent_id, depth) AS ("
        " SELECT id, parent_id, 0 FROM folders WHERE id = ?1"
        " UNION ALL SELECT f.id, f.parent_id, c.depth + 1 FROM folders f"
        " JOIN chain c ON f.id = c.parent_id WHERE c.depth < 10000)"
        " SELECT MAX(depth) FROM chain");
    stmt.bind(1, sFolderId);
    return stmt.next() && !stmt.isNull(0) ? int(stmt.integer(0)) : -1;
}

int KXNoteFolderStore::heightBelow(KXSqlConnection& connection, const std::string& sFolderId, int nAtMost)
{
    // Counts the live levels under the folder, starting from the folder itself at 0, so one
    // without subfolders has height 0. The descent stops at nAtMost; a result equal to it means at
    // least that many levels.
    KXSqlStatement stmt = connection.prepare(
        "WITH RECURSIVE below(id, depth) AS (SELECT ?1, 0"
        " UNION ALL SELECT f.id, b.depth + 1 FROM folders f JOIN below b ON f.parent_id = b.id"
        " WHERE f.trashed = 0 AND b.depth < ?2)"
        " SELECT MAX(depth) FROM below");
    stmt.bind(1, sFolderId).bind(2, int64_t(nAtMost));
    return stmt.next() ? int(stmt.integer(0)) : -1;
}

int KXNoteFolderStore::createFolder(const KXNoteUser& user, const std::string& sRawName,
                                    const std::string& sParentId, KXJsonWriter& json)
{
    std::string sName;
    if (checkName(sRawName, sName) != KXNoteError::Ok)
        return KXNoteError::BadName;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow parent;
    if (!loadFolder(*session, user.id, sParentId, parent))
        return KXNoteError::NotFound;
    const int nParentDepth = depthOf(*session, parent.id);
    if (nParentDepth < 0)
        return KXNoteError::Internal;
    // With a limit of 3, a parent at depth 2 may take a new folder, which then lies at 3, while a
    // parent at depth 3 may not.
    if (nParentDepth + 1 > m_maxDepth)
        return TooDeep;
    if (nameTaken(*session, parent.id, sName, std::string()))
        return KXNoteError::NameClash;
    KXFolderRow row;
    row.id = KXNoteUserStore::newId();
    row.ownerId = user.id;
    row.parentId = parent.id;
    row.name = sName;
    row.createdAt = row.updatedAt = KXServerText::nowMs();
    KXSqlStatement insert = session->prepare(
        "INSERT INTO folders(id, owner_id, parent_id, name, is_root, trashed, created_at, updated_at)"
        " VALUES(?1, ?2, ?3, ?4, 0, 0, ?5, ?5)");
    insert.bind(1, row.id).bind(2, user.id).bind(3, parent.id).bind(4, sName).bind(5, row.createdAt);
    // An empty id means none could be made. The record is written before the commit because it
    // reads the parent's path in this session; if that fails, the function returns without
    // committing.
    if (row.id.empty() || !insert.exec() || !writeFolderRecord(*session, row, json)
        || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteFolderStore::renameFolder(const KXNoteUser& user, const std::string& sFolderId,
                                    const std::string& sRawName)
{
    std::string sName;
    if (checkName(sRawName, sName) != KXNoteError::Ok)
        return KXNoteError::BadName;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    if (!loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    // The trimmed name is compared, so adding blanks around the old name changes nothing and
    // leaves updated_at alone.
    if (folder.name == sName)
        return KXNoteError::Ok;
    // The root has no siblings, so its new name cannot clash.
    if (!folder.isRoot && nameTaken(*session, folder.parentId, sName, folder.id))
        return KXNoteError::NameClash;
    KXSqlStatement update = session->prepare("UPDATE folders SET name = ?2, updated_at = ?3 WHERE id = ?1");
    update.bind(1, folder.id).bind(2, sName).bind(3, KXServerText::nowMs());
    if (!update.exec() || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteFolderStore::moveFolder(const KXNoteUser& user, const std::string& sFolderId,
                                  const std::string& sParentId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder, parent;
    if (!loadFolder(*session, user.id, sFolderId, folder) || !loadFolder(*session, user.id, sParentId, parent))
        return KXNoteError::NotFound;
    // A move to the present parent succeeds before the other checks; past this point nameTaken
    // looks at a different set of siblings.
    if (folder.parentId == parent.id)
        return KXNoteError::Ok;
    // The root stays the root, and no folder goes into itself or its own subtree.
    if (folder.isRoot || isInside(*session, parent.id, folder.id)
        || nameTaken(*session, parent.id, folder.name, folder.id))
        return KXNoteError::NameClash;
    // The folder and everything below it must stay within the depth; a tree already
    // deeper stays where it is.
    const int nParentDepth = depthOf(*session, parent.id);
    // One level beyond the limit is enough to know: with a limit of 3, heights of 4 and 40 both
    // come back as 4, which is too much under any parent, and a large subtree is not walked to its
    // end.
    const int nHeight = heightBelow(*session, folder.id, m_maxDepth + 1);
    if (nParentDepth < 0 || nHeight < 0)
        return KXNoteError::Internal;
    // The folder lands one below the parent and its deepest descendant nHeight below that: a
    // parent at depth 2 and a height of 1 reach level 4, too deep for a limit of 3.
    if (nParentDepth + 1 + nHeight > m_maxDepth)
        return TooDeep;
    // Subfolders and notes point to their own parent by id, so they follow without being updated.
    KXSqlStatement update = session->prepare("UPDATE folders SET parent_id = ?2, updated_at = ?3 WHERE id = ?1");
    update.bind(1, folder.id).bind(2, parent.id).bind(3, KXServerText::nowMs());
    if (!update.exec() || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteFolderStore::deleteFolder(const KXNoteUser& user, const std::string& sFolderId)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow folder;
    if (!loadFolder(*session, user.id, sFolderId, folder))
        return KXNoteError::NotFound;
    if (folder.isRoot)
        return KXNoteError::NameClash;
    // Only live content keeps a folder from being deleted; subfolders and notes that are already
    // in the bin do not count.
    KXSqlStatement content = session->prepare(
        "SELECT EXISTS(SELECT 1 FROM folders WHERE parent_id = ?1 AND trashed = 0)"
        " OR EXISTS(SELECT 1 FROM documents WHERE folder_id = ?1 AND trashed = 0)");
    content.bind(1, folder.id);
    if (!content.next())
        return KXNoteError::Internal;
    if (content.integer(0) != 0)
        return KXNoteError::NotEmpty;
    KXSqlStatement update = session->prepare("UPDATE folders SET trashed = 1, updated_at = ?2 WHERE id = ?1");
    update.bind(1, folder.id).bind(2, KXServerText::nowMs());
    // The bin entry records the name and the former parent, and it shares the transaction with the
    // flag so that neither is stored without the other.
    if (!update.exec()
        || !KXNoteTrashStore::addEntry(*session, user.id, folder.id, KXTrashFolder, folder.name, folder.parentId)
        || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}
