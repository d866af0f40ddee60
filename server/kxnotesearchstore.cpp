#include "server/kxnotesearchstore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxsearchphrase.h"
#include "server/kxsearchtext.h"
#include "server/kxservertext.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <unordered_set>

namespace {

// Rows of the index that hold the text: the cover query (?2) finds the candidates and
// kx_occurrences (the phrase, ?4) keeps those holding the text, before their page is
// looked up (the filter needs the index alone). Every owner's hits come, as bm25 counts
// them; the LEFT JOIN keeps the index driving the join. Titles that start with the text
// (?3, a LIKE prefix pattern) rank by title alone, and others' hits not at all: they need
// no length (-1).
const char* const indexedSql =
    "SELECT p.key, p.title, CASE WHEN p.owner_id IS NOT ?1 OR p.title LIKE ?3 ESCAPE '\\' THEN -1"
    " ELSE kx_tokens(page_search) END, p.updated_at, p.owner_id = ?1, kx_occurrences(page_search, ?4) FROM page_search"
    " LEFT JOIN pages p ON p.key = page_search.rowid"
    " WHERE page_search MATCH ?2 AND kx_occurrences(page_search, ?4) > 0";

// The scan of short texts: the user's newest notes (?3 of them), LIKE on title and body.
const char* const scannedSql =
    "SELECT p.key, p.title, 0.0, p.updated_at FROM (SELECT page_id FROM documents"
    " WHERE owner_id = ?1 AND trashed = 0 ORDER BY rowid DESC LIMIT ?3) d JOIN pages p ON p.id = d.page_id"
    " WHERE p.title LIKE ?2 ESCAPE '\\' OR p.plain_text LIKE ?2 ESCAPE '\\'";

// PostgreSQL: the trigram indexes of the folded title and plain_text serve the LIKE
// patterns (?2). Case is folded by ICU's root locale, the index's own folding: Unicode
// letters, as on SQLite, whatever the database's locale. The score is SQLite's bm25 for
// one phrase (?3): the occurrences, the title's counting ten times, saturated (k1 1.2)
// against the note's length in trigrams over the average length (b 0.75); lower is
// better. The average is the hits' (SQLite's is the whole index's), and the idf, the same
// for every hit of one phrase, changes no order and is left out.
#define KX_PG_FOLDED(value) "lower(" value " COLLATE \"und-x-icu\")"
#define KX_PG_MATCHES \
    " (" KX_PG_FOLDED("p.title") " LIKE " KX_PG_FOLDED("?2::text") " ESCAPE '\\' OR " \
    KX_PG_FOLDED("p.plain_text") " LIKE " KX_PG_FOLDED("?2::text") " ESCAPE '\\')"
#define KX_PG_OCCURRENCES(column) \
    "(length(" KX_PG_FOLDED(column) ") - length(replace(" KX_PG_FOLDED(column) ", " KX_PG_FOLDED("?3::text") \
    ", '')))::float8 / length(" KX_PG_FOLDED("?3::text") ")"
#define KX_PG_FREQUENCY "(10.0 * " KX_PG_OCCURRENCES("p.title") " + " KX_PG_OCCURRENCES("p.plain_text") ")"
#define KX_PG_TRIGRAMS "(greatest(length(p.title) - 2, 0) + greatest(length(p.plain_text) - 2, 0))"
const char* const postgresIndexedSql =
    "SELECT p.key, p.title, -" KX_PG_FREQUENCY " / (" KX_PG_FREQUENCY " + 1.2 * (0.25 + 0.75 * " KX_PG_TRIGRAMS
    " / greatest(avg(" KX_PG_TRIGRAMS ") OVER (), 1))), p.updated_at FROM documents d JOIN pages p"
    " ON p.id = d.page_id WHERE d.owner_id = ?1 AND d.trashed = 0 AND" KX_PG_MATCHES;

// PostgreSQL's scan of short texts, which give trigrams nothing to look up: the user's
// newest notes (?3 of them), as on SQLite.
const char* const postgresScannedSql =
    "SELECT p.key, p.title, 0.0, p.updated_at FROM (SELECT page_id FROM documents"
    " WHERE owner_id = ?1 AND trashed = 0 ORDER BY created_at DESC, id DESC LIMIT ?3) d"
    " JOIN pages p ON p.id = d.page_id WHERE" KX_PG_MATCHES;
#undef KX_PG_TRIGRAMS
#undef KX_PG_FREQUENCY
#undef KX_PG_OCCURRENCES
#undef KX_PG_MATCHES
#undef KX_PG_FOLDED

// Pages of the user's notes in the bin, which the index still holds.
const char* const binnedSql =
    "SELECT p.key FROM documents d JOIN pages p ON p.id = d.page_id WHERE d.owner_id = ?1 AND d.trashed = 1";

const char* const hitSql =
    "SELECT d.id, d.owner_id, d.folder_id, d.page_id, p.title, d.created_at,"
    " CASE WHEN d.updated_at > p.updated_at THEN d.updated_at ELSE p.updated_at END, p.plain_text FROM pages p JOIN documents d ON d.page_id = p.id"
    " WHERE p.key = ?1";

const size_t indexMinChars = 3;

} // namespace

namespace {

// A hit's place: tier 0 when the title is the text, 1 when it starts with it, 2 for any
// other hit (ASCII case folded); within the first two, shorter titles first, then in
// text order; then by bm25 (lower is better), the latest change and the key.
struct RankedHit {
    int tier = 2;
    size_t titleLength = 0;
    std::string title;   // kept for tiers 0 and 1 only
    double score = 0;
    int64_t updatedAt = 0;
    int64_t key = 0;

    bool operator<(const RankedHit& other) const
    {
        if (tier != other.tier)
            return tier < other.tier;
        if (tier < 2) {
            if (titleLength != other.titleLength)
                return titleLength < other.titleLength;
            if (title != other.title)
                return title < other.title;
        }
        if (score != other.score)
            return score < other.score;
        if (updatedAt != other.updatedAt)
            return updatedAt > other.updatedAt;
        return key < other.key;
    }
};

// The best hits offered, at most nKeep of them (the worst of them on top of the heap).
class BestHits
{
public:
    explicit BestHits(size_t nKeep) : m_keep(nKeep) {}

    void offer(const RankedHit& hit)
    {
        if (m_best.size() < m_keep) {
            m_best.push(hit);
        } else if (m_keep > 0 && hit < m_best.top()) {
            m_best.pop();
            m_best.push(hit);
        }
    }
    // Their keys, best first.
    std::vector<int64_t> ordered()
    {
        std::vector<int64_t> keys(m_best.size());
        for (size_t i = m_best.size(); i > 0; --i) {
            keys[i - 1] = m_best.top().key;
            m_best.pop();
        }
        return keys;
    }

private:
    size_t m_keep;
    std::priority_queue<RankedHit> m_best;
};

int titleTier(const std::string& sTitle, const std::string& sLowText)
{
    if (sTitle.size() < sLowText.size())
        return 2;
    for (size_t i = 0; i < sLowText.size(); ++i) {
        const char c = sTitle[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != sLowText[i])
            return 2;
    }
    return sTitle.size() == sLowText.size() ? 0 : 1;
}

} // namespace

bool KXNoteSearchStore::rankedKeys(KXSqlConnection& connection, const std::string& sUserId,
                                   const std::string& sText, int64_t nStart, int64_t nLength,
                                   std::vector<int64_t>& keys, int64_t& nTotal)
{
    nTotal = 0;
    const bool bPostgres = connection.engine() == KXSqlConnection::PostgreSQL;
    const bool bIndexed = KXServerText::utf8Length(sText) >= indexMinChars;
    // SQLite's index holds the pages of notes in the bin too; PostgreSQL's query joins
    // the live notes.
    std::unordered_set<int64_t> binned;
    if (bIndexed && !bPostgres) {
        KXSqlStatement bin = connection.prepare(binnedSql);
        bin.bind(1, sUserId);
        while (bin.next())
            binned.insert(bin.integer(0));
        if (!bin.isValid() || bin.failed())
            return false;
    }
    const char* const sSql = bPostgres ? (bIndexed ? postgresIndexedSql : postgresScannedSql)
                                       : (bIndexed ? indexedSql : scannedSql);
    const bool bPhrase = bIndexed && !bPostgres;
    KXSearchPhrase phrase(bPhrase ? sText : std::string());
    KXSqlStatement stmt = connection.prepare(sSql);
    stmt.bind(1, sUserId);
    if (!bIndexed)
        stmt.bind(2, KXSearchText::likeContains(sText)).bind(3, ShortScanNotes);
    else if (bPostgres)
        stmt.bind(2, KXSearchText::likeContains(sText)).bind(3, sText);
    else
        stmt.bind(2, phrase.query())
            .bind(3, KXSearchText::likePrefix(sText))
            .bindPointer(4, &phrase, KXSearchPhrase::PointerType);
    // One pass over the hits: each is counted, and the best nStart + nLength are kept.
    // The index's hits of a title not starting with the text get their bm25 once the
    // pass has counted them all (every owner's).
    struct Unscored {
        int64_t key;
        int64_t updatedAt;
        double occurrences;
        int64_t tokens;
    };
    // At most as many as an int32 counts, without nStart + nLength overflowing first.
    const int64_t nMostKept = std::numeric_limits<int32_t>::max();
    BestHits best(static_cast<size_t>(nStart >= nMostKept - nLength ? nMostKept : nStart + nLength));
    std::vector<Unscored> unscored;
    const std::string sLowText = KXServerText::asciiLower(sText);
    int64_t nIndexHits = 0;
    RankedHit hit;
    std::string sTitle;
    while (stmt.next()) {
        ++nIndexHits;
        if (bPhrase && stmt.integer(4) == 0)
            continue;
        hit.key = stmt.integer(0);
        if (binned.count(hit.key))
            continue;
        ++nTotal;
        hit.updatedAt = stmt.integer(3);
        if (bPhrase && stmt.integer(2) >= 0) {
            unscored.push_back(Unscored{hit.key, hit.updatedAt, stmt.real(5), stmt.integer(2)});
            continue;
        }
        stmt.readText(1, sTitle);
        hit.tier = titleTier(sTitle, sLowText);
        hit.titleLength = hit.tier < 2 ? KXServerText::utf8Length(sTitle) : 0;
        hit.title = hit.tier < 2 ? sTitle : std::string();
        hit.score = bPhrase ? 0.0 : stmt.real(2);
        best.offer(hit);
    }
    if (!stmt.isValid() || stmt.failed())
        return false;
    for (const Unscored& pending : unscored) {
        hit.tier = 2;
        hit.titleLength = 0;
        hit.title.clear();
        hit.score = phrase.score(pending.occurrences, pending.tokens, nIndexHits);
        hit.updatedAt = pending.updatedAt;
        hit.key = pending.key;
        best.offer(hit);
    }
    const std::vector<int64_t> ordered = best.ordered();
    for (size_t i = static_cast<size_t>(std::min<int64_t>(nStart, static_cast<int64_t>(ordered.size())));
         i < ordered.size(); ++i)
        keys.push_back(ordered[i]);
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

bool KXNoteSearchStore::writeHit(KXSqlConnection& connection, int64_t nKey, const std::string& sText,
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
    KXNoteRecordWriter::writeSearchHit(json, row, KXSearchText::highlight(row.title, sText), sPath,
                                       KXSearchText::snippet(sBody, sText));
    return true;
}

int KXNoteSearchStore::search(const KXNoteUser& user, const std::string& sRawText, int64_t nStart,
                              int64_t nLength, KXJsonWriter& json)
{
    // Control characters (a NUL among them) are no text anyone searches for; as blanks
    // they can neither end the index query early nor break it.
    const std::string sText = KXServerText::trimmed(KXServerText::controlsAsBlanks(sRawText));
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    std::vector<int64_t> keys;
    int64_t nTotal = 0;
    if (!sText.empty() && !rankedKeys(*session, user.id, sText, nStart, nLength, keys, nTotal))
        return KXNoteError::Internal;
    json.beginObject().key("pages").beginArray();
    std::unordered_map<std::string, std::string> paths;
    for (int64_t nKey : keys) {
        if (!writeHit(*session, nKey, sText, paths, json))
            return KXNoteError::Internal;
    }
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}
