#include "server/kxnotesearchstore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotelistslice.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxsearchengines.h"
#include "server/kxsearchindex.h"
#include "server/kxsearchquery.h"
#include "server/kxsearchspelling.h"
#include "server/kxsearchtext.h"

#include <memory>

namespace {

const char* const hitSql =
    "SELECT d.id, d.owner_id, d.folder_id, d.page_id, p.title, d.created_at,"
    " CASE WHEN d.updated_at > p.updated_at THEN d.updated_at ELSE p.updated_at END, p.plain_text FROM pages p JOIN documents d ON d.page_id = p.id"
    " WHERE p.key = ?1";

} // namespace

namespace {

// The word (folded) as the user would have typed it: where its letters stand as in the
// term, in the term's case ("QAbstractItemModle" -> "QAbstractItemModel").
std::string inTermsCase(const KXSearchTokens::Chars& typed, const std::string& sWord)
{
    KXSearchTokens::Chars word = KXSearchTokens::decoded(sWord);
    for (size_t i = 0; i < word.size() && i < typed.size(); ++i) {
        if (KXSearchTokens::fold(typed[i]) == word[i])
            word[i] = typed[i];
    }
    return KXSearchTokens::utf8(word);
}

} // namespace

bool KXNoteSearchStore::corrected(KXSqlConnection& connection, const std::string& sUserId,
                                  const KXSearchQuery& query, KXSearchQuery& fixed, bool& bChanged)
{
    bChanged = false;
    size_t nLooked = 0;
    for (size_t i = 0; i < query.terms().size() && nLooked < MostCorrectedTerms; ++i) {
        const KXSearchQuery::Term& term = query.terms()[i];
        if (!KXSearchSpelling::isCorrectable(term.chars))
            continue;
        ++nLooked;
        // A term the user's notes hold (a word of them, or a part of one) is no
        // misspelling; with one term only, the search has just said it is none.
        bool bHeld = false;
        if (query.terms().size() > 1) {
            if (!KXSearchIndex::holdsWord(connection, sUserId, KXSearchTokens::utf8(term.chars), bHeld))
                return false;
            if (!bHeld && !KXSearchEngines::holdsAny(connection, sUserId, KXSearchQuery(term.shown), bHeld))
                return false;
        }
        if (bHeld)
            continue;
        std::vector<std::string> words;
        if (!KXSearchSpelling::nearest(connection, sUserId, term.chars, 1, words))
            return false;
        if (words.empty())
            continue;
        fixed = (bChanged ? fixed : query).withTerm(i, inTermsCase(KXSearchTokens::decoded(term.shown), words.front()));
        bChanged = true;
    }
    return true;
}

std::string KXNoteSearchStore::pathOf(KXSqlConnection& connection, const std::string& sFolderId,
                                      std::unordered_map<std::string, std::string>& paths)
{
    // Walks up to the root once per folder and request: the hits of one page share
    // most of their ancestors. The root's own path is empty.
    const auto known = paths.find(sFolderId);
    if (known != paths.end())
        return known->second;
    std::string sPath;
    paths[sFolderId] = sPath; // a cycle, should one ever be stored, ends here
    std::string sParentId, sName;
    bool bBelowRoot = false;
    {
        KXSqlStatement stmt = connection.prepare("SELECT parent_id, name, is_root FROM folders WHERE id = ?1");
        stmt.bind(1, sFolderId);
        bBelowRoot = stmt.next() && stmt.integer(2) == 0;
        if (bBelowRoot)
            stmt.columns(sParentId, sName);
    }
    if (bBelowRoot) {
        const std::string sParentPath = sParentId.empty() ? std::string() : pathOf(connection, sParentId, paths);
        sPath = sParentPath.empty() ? sName : sParentPath + " / " + sName;
    }
    paths[sFolderId] = sPath;
    return sPath;
}

bool KXNoteSearchStore::writeHit(KXSqlConnection& connection, int64_t nKey, const KXSearchQuery& query,
                                 std::unordered_map<std::string, std::string>& paths, KXJsonWriter& json)
{
    KXSqlStatement stmt = connection.prepare(hitSql);
    stmt.bind(1, nKey);
    if (!stmt.next())
        return !stmt.failed();
    KXNoteRow row;
    std::string sBody;
    stmt.columns(row.id, row.ownerId, row.folderId, row.pageId, row.title, row.createdAt, row.updatedAt, sBody);
    const std::string sPath = pathOf(connection, row.folderId, paths);
    KXNoteRecordWriter::writeSearchHit(json, row, KXSearchText::highlight(row.title, query), sPath,
                                       KXSearchText::snippet(sBody, query));
    return true;
}

int KXNoteSearchStore::search(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
                              KXJsonWriter& json)
{
    const KXSearchQuery query(sText);
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    std::vector<int64_t> keys;
    int64_t nTotal = 0;
    if (!KXSearchEngines::rank(*session, user.id, query, nStart, nLength, keys, nTotal))
        return KXNoteError::Internal;
    // Nothing found: the nearest words of the user's notes for the misspelt terms.
    std::unique_ptr<KXSearchQuery> pFixed;
    if (nTotal == 0 && !query.isEmpty()) {
        KXSearchQuery fixed = query;
        bool bChanged = false;
        if (!corrected(*session, user.id, query, fixed, bChanged))
            return KXNoteError::Internal;
        if (bChanged && !KXSearchEngines::rank(*session, user.id, fixed, nStart, nLength, keys, nTotal))
            return KXNoteError::Internal;
        if (bChanged && nTotal > 0)
            pFixed = std::make_unique<KXSearchQuery>(fixed);
    }
    const KXSearchQuery& shown = pFixed ? *pFixed : query;
    json.beginObject().key("pages").beginArray();
    std::unordered_map<std::string, std::string> paths;
    // A hit carries its folder's path: a page of hits in deep folders ends early.
    const size_t nBegin = json.written();
    int64_t nWritten = 0;
    for (int64_t nKey : keys) {
        if (nWritten > 0 && json.written() - nBegin >= KXNoteListSlice::MaxPageBytes)
            break;
        if (!writeHit(*session, nKey, shown, paths, json))
            return KXNoteError::Internal;
        ++nWritten;
    }
    json.endArray().field("total", nTotal).field("approximate", pFixed != nullptr);
    if (nWritten < int64_t(keys.size()))
        json.field("next", nStart + nWritten);
    if (pFixed)
        json.field("corrected", pFixed->shownText());
    json.endObject();
    return KXNoteError::Ok;
}
