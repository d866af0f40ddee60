#include "kxnotesearchstore.h"

#include "kxjsonwriter.h"
#include "kxnoteerror.h"
#include "kxnotefolderstore.h"
#include "kxnoterecordwriter.h"
#include "kxnotestoresession.h"
#include "kxsearchtext.h"
#include "kxservertext.h"

namespace {

// Tier 0: the title is the text; 1: it starts with it; 2: any other hit (both ASCII
// case folded). ?3 is the text, ?4 its LIKE prefix pattern. Titles of the first two
// tiers follow each other shortest first ("Note 1", "Note 10", ..., "Note 100").
#define KX_TITLE_TIER \
    "CASE WHEN p.title = ?3 COLLATE NOCASE THEN 0 WHEN p.title LIKE ?4 ESCAPE '\\' THEN 1 ELSE 2 END"
#define KX_TITLE_ORDER \
    KX_TITLE_TIER ", CASE WHEN p.title LIKE ?4 ESCAPE '\\' THEN length(p.title) END," \
    " CASE WHEN p.title LIKE ?4 ESCAPE '\\' THEN p.title END"

// Index hits, titles weighing ten times the body in bm25.
const char* const rankedSql =
    "SELECT p.key FROM page_search JOIN pages p ON p.key = page_search.rowid"
    " JOIN documents d ON d.page_id = p.id"
    " WHERE page_search MATCH ?2 AND d.owner_id = ?1 AND d.trashed = 0"
    " ORDER BY " KX_TITLE_ORDER ", bm25(page_search, 10.0, 1.0), MAX(d.updated_at, p.updated_at) DESC, p.key";

// The scan of short texts: the user's newest notes (?5 of them), LIKE on title and body.
const char* const scannedSql =
    "SELECT p.key FROM (SELECT page_id, updated_at FROM documents WHERE owner_id = ?1 AND trashed = 0"
    " ORDER BY rowid DESC LIMIT ?5) d JOIN pages p ON p.id = d.page_id"
    " WHERE p.title LIKE ?2 ESCAPE '\\' OR p.plain_text LIKE ?2 ESCAPE '\\'"
    " ORDER BY " KX_TITLE_ORDER ", MAX(d.updated_at, p.updated_at) DESC, p.key";

const char* const hitSql =
    "SELECT d.id, d.owner_id, d.folder_id, d.page_id, p.title, d.created_at,"
    " MAX(d.updated_at, p.updated_at), p.plain_text FROM pages p JOIN documents d ON d.page_id = p.id"
    " WHERE p.key = ?1";

const size_t indexMinChars = 3;

// The folder's names below the root, " / "-joined ("" for the root itself).
std::string pathText(const std::string& sNames)
{
    std::string sOut;
    const size_t nFirst = sNames.find('/');
    if (nFirst == std::string::npos)
        return sOut;
    size_t nFrom = nFirst + 1;
    while (true) {
        const size_t nAt = sNames.find('/', nFrom);
        if (!sOut.empty())
            sOut += " / ";
        sOut.append(sNames, nFrom, nAt == std::string::npos ? std::string::npos : nAt - nFrom);
        if (nAt == std::string::npos)
            break;
        nFrom = nAt + 1;
    }
    return sOut;
}

} // namespace

bool KXNoteSearchStore::rankedKeys(KXSqlConnection& connection, const std::string& sUserId,
                                   const std::string& sText, int64_t nStart, int64_t nLength,
                                   std::vector<int64_t>& keys, int64_t& nTotal)
{
    const bool bIndexed = KXServerText::utf8Length(sText) >= indexMinChars;
    KXSqlStatement stmt = connection.prepare(bIndexed ? rankedSql : scannedSql);
    stmt.bind(1, sUserId)
        .bind(2, bIndexed ? KXSearchText::ftsPhrase(sText) : KXSearchText::likeContains(sText))
        .bind(3, sText)
        .bind(4, KXSearchText::likePrefix(sText));
    if (!bIndexed)
        stmt.bind(5, ShortScanNotes);
    nTotal = 0;
    while (stmt.next()) {
        if (nTotal >= nStart && nTotal - nStart < nLength)
            keys.push_back(stmt.integer(0));
        ++nTotal;
    }
    return stmt.isValid() && !stmt.failed();
}

bool KXNoteSearchStore::writeHit(KXSqlConnection& connection, int64_t nKey, const std::string& sText,
                                 std::vector<std::pair<std::string, std::string>>& paths, KXJsonWriter& json)
{
    KXSqlStatement stmt = connection.prepare(hitSql);
    stmt.bind(1, nKey);
    if (!stmt.next())
        return !stmt.failed();
    KXNoteRow row;
    std::string sBody;
    stmt.columns(row.id, row.ownerId, row.folderId, row.pageId, row.title, row.createdAt, row.updatedAt, sBody);
    std::string sPath;
    bool bKnown = false;
    for (const auto& known : paths) {
        if (known.first == row.folderId) {
            sPath = known.second;
            bKnown = true;
            break;
        }
    }
    if (!bKnown) {
        std::string sIds, sNames;
        if (KXNoteFolderStore::folderPath(connection, row.folderId, sIds, sNames))
            sPath = pathText(sNames);
        paths.emplace_back(row.folderId, sPath);
    }
    KXNoteRecordWriter::writeSearchHit(json, row, KXSearchText::highlight(row.title, sText), sPath,
                                       KXSearchText::snippet(sBody, sText));
    return true;
}

int KXNoteSearchStore::search(const KXNoteUser& user, const std::string& sRawText, int64_t nStart,
                              int64_t nLength, KXJsonWriter& json)
{
    const std::string sText = KXServerText::trimmed(sRawText);
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    std::vector<int64_t> keys;
    int64_t nTotal = 0;
    if (!sText.empty() && !rankedKeys(*session, user.id, sText, nStart, nLength, keys, nTotal))
        return KXNoteError::Internal;
    json.beginObject().key("pages").beginArray();
    std::vector<std::pair<std::string, std::string>> paths;
    for (int64_t nKey : keys) {
        if (!writeHit(*session, nKey, sText, paths, json))
            return KXNoteError::Internal;
    }
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}
