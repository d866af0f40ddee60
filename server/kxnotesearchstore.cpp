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

// The index's rows that hold the text, every owner's (as bm25 counts them), read from
// the index alone: the cover query (?1) finds the candidates and kx_occurrences (the
// phrase, ?2) keeps those holding the text, leaving in the phrase their occurrences and
// whether their title starts with the text; the join adds their trigrams per column
// (the LEFT JOIN keeps the index driving it). Which of them are the user's live notes,
// and the titles and times ranking may need, come after, for the few hits that can
// reach the page asked for.
const char* const indexedSql =
    "SELECT page_search.rowid, s.sz FROM page_search LEFT JOIN page_search_docsize s ON s.id = page_search.rowid"
    " WHERE page_search MATCH ?1 AND kx_occurrences(page_search, ?2) > 0";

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

// Pages of other users' notes, at most ?2 of them (two ranges of the owner index).
const char* const othersSql =
    "SELECT p.key FROM documents d JOIN pages p ON p.id = d.page_id WHERE d.owner_id < ?1 OR d.owner_id > ?1"
    " LIMIT ?2";

// What ranking may need of pages beyond the index, for up to pagesPerRead keys at once
// (unused places bound to NULL).
const int pagesPerRead = 64;
const char* pagesSql()
{
    static const std::string sSql = [] {
        std::string sText = "SELECT key, owner_id, title, updated_at FROM pages WHERE key IN (";
        for (int i = 1; i <= pagesPerRead; ++i)
            sText += (i > 1 ? ", ?" : "?") + std::to_string(i);
        return sText + ")";
    }();
    return sSql.c_str();
}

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

namespace {

// The page asked for, [nStart, nStart + nLength) of the ranked hits: the best nKept.
int64_t keptHits(int64_t nStart, int64_t nLength)
{
    // At most as many as an int32 counts, without nStart + nLength overflowing first.
    const int64_t nMostKept = std::numeric_limits<int32_t>::max();
    return nStart >= nMostKept - nLength ? nMostKept : nStart + nLength;
}

// The ordered keys from nStart on.
void pageOf(std::vector<int64_t> ordered, int64_t nStart, std::vector<int64_t>& keys)
{
    for (size_t i = static_cast<size_t>(std::min<int64_t>(nStart, static_cast<int64_t>(ordered.size())));
         i < ordered.size(); ++i)
        keys.push_back(ordered[i]);
}

// A row of the index that holds the text.
struct IndexHit {
    int64_t key = 0;
    double occurrences = 0;  // weighted, as kx_occurrences counts them
    int64_t titleTokens = 0; // the title's trigrams
    int64_t tokens = 0;      // the row's trigrams (bm25's length)
    bool startsTitle = false;
};

// What ranking needs of a page beyond the index.
struct PageFacts {
    std::string ownerId;
    std::string title;
    int64_t updatedAt = 0;
};
using PageFactsMap = std::unordered_map<int64_t, PageFacts>;

// What a search ranks in. A thread keeps them for its next search while they are small:
// memory handed back to the system and taken again costs a page fault every 4 KiB,
// hundreds a search of some thousand hits.
struct RankingBuffers {
    // Hits of up to this many (about 1 MiB in all) are kept.
    static const size_t KeptHits = 16384;

    std::vector<IndexHit> hits;
    std::vector<const IndexHit*> titled;
    std::vector<const IndexHit*> scored;
    std::vector<std::pair<double, const IndexHit*>> scores;
};

// This thread's buffers, empty, for as long as it lives.
class RankingBuffersLease
{
public:
    RankingBuffersLease() : m_buffers(threadBuffers()) {}
    ~RankingBuffersLease()
    {
        if (m_buffers.hits.capacity() > RankingBuffers::KeptHits)
            m_buffers = RankingBuffers();
        m_buffers.hits.clear();
        m_buffers.titled.clear();
        m_buffers.scored.clear();
        m_buffers.scores.clear();
    }
    RankingBuffersLease(const RankingBuffersLease&) = delete;
    RankingBuffersLease& operator=(const RankingBuffersLease&) = delete;

    RankingBuffers* operator->() const { return &m_buffers; }

private:
    static RankingBuffers& threadBuffers()
    {
        static thread_local RankingBuffers buffers;
        return buffers;
    }

    RankingBuffers& m_buffers;
};

bool readIndexHits(KXSqlConnection& connection, KXSearchPhrase& phrase, std::vector<IndexHit>& hits)
{
    KXSqlStatement stmt = connection.prepare(indexedSql);
    stmt.bind(1, phrase.query()).bindPointer(2, &phrase, KXSearchPhrase::PointerType);
    IndexHit hit;
    while (stmt.next()) {
        hit.key = stmt.integer(0);
        // The filter has just checked this row.
        if (!phrase.hasRow || phrase.row != hit.key
            || !KXSearchPhrase::columnSizes(stmt.blob(1), hit.titleTokens, hit.tokens))
            return false;
        hit.occurrences = phrase.rowOccurrences;
        hit.startsTitle = phrase.rowStartsTitle;
        hits.push_back(hit);
    }
    return stmt.isValid() && !stmt.failed();
}

// The keys a statement gives, and how many rows it gave.
bool readKeys(KXSqlStatement& stmt, std::unordered_set<int64_t>& keys, int64_t& nRead)
{
    nRead = 0;
    for (; stmt.next(); ++nRead)
        keys.insert(stmt.integer(0));
    return stmt.isValid() && !stmt.failed();
}

// The facts of the pages of these keys that facts does not hold yet.
bool readPages(KXSqlConnection& connection, const std::vector<int64_t>& keys, PageFactsMap& facts)
{
    std::vector<int64_t> missing;
    for (int64_t nKey : keys) {
        if (!facts.count(nKey))
            missing.push_back(nKey);
    }
    for (size_t nFrom = 0; nFrom < missing.size(); nFrom += pagesPerRead) {
        KXSqlStatement stmt = connection.prepare(pagesSql());
        for (size_t i = 0; i < size_t(pagesPerRead); ++i) {
            if (nFrom + i < missing.size())
                stmt.bind(int(i) + 1, missing[nFrom + i]);
            else
                stmt.bindNull(int(i) + 1);
        }
        while (stmt.next()) {
            PageFacts& page = facts[stmt.integer(0)];
            stmt.readText(1, page.ownerId);
            stmt.readText(2, page.title);
            page.updatedAt = stmt.integer(3);
        }
        if (!stmt.isValid() || stmt.failed())
            return false;
    }
    return true;
}

// The index's hits ranked from what the index tells of them, the pages looked up only
// where that is not enough: whose note a hit is (when other users' notes are many), the
// titles of the shortest titles starting with the text, and the times of the hits whose
// score ties with the last place asked for.
bool rankIndexHits(KXSqlConnection& connection, const std::string& sUserId, const std::string& sText,
                   int64_t nStart, int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal)
{
    KXSearchPhrase phrase(sText);
    const RankingBuffersLease buffers;
    std::vector<IndexHit>& hits = buffers->hits;
    if (!readIndexHits(connection, phrase, hits))
        return false;
    if (hits.empty())
        return true;
    // The index holds the pages of notes in the bin and every user's. Other users' notes
    // are few on most services: their pages are then read as a list; otherwise every
    // hit's page tells whose it is (and reading more of that list than a quarter of the
    // hits would cost more than it saves).
    std::unordered_set<int64_t> binned, others;
    int64_t nBinned = 0, nOthers = 0;
    KXSqlStatement bin = connection.prepare(binnedSql);
    bin.bind(1, sUserId);
    if (!readKeys(bin, binned, nBinned))
        return false;
    const int64_t nMostOthers = 64 + static_cast<int64_t>(hits.size()) / 4;
    KXSqlStatement other = connection.prepare(othersSql);
    other.bind(1, sUserId).bind(2, nMostOthers + 1);
    if (!readKeys(other, others, nOthers))
        return false;
    const bool bOwnersListed = nOthers <= nMostOthers;
    PageFactsMap facts;
    if (!bOwnersListed) {
        std::vector<int64_t> all;
        all.reserve(hits.size());
        for (const IndexHit& hit : hits)
            all.push_back(hit.key);
        if (!readPages(connection, all, facts))
            return false;
    }
    std::vector<const IndexHit*>& titled = buffers->titled;
    std::vector<const IndexHit*>& scored = buffers->scored;
    for (const IndexHit& hit : hits) {
        if (binned.count(hit.key))
            continue;
        if (bOwnersListed ? others.count(hit.key) != 0 : [&] {
                const auto page = facts.find(hit.key);
                return page == facts.end() || page->second.ownerId != sUserId;
            }())
            continue;
        ++nTotal;
        (hit.startsTitle ? titled : scored).push_back(&hit);
    }
    const int64_t nKept = keptHits(nStart, nLength);
    if (nStart >= nTotal)
        return true;

    // Titles that start with the text come first, shortest first. A title holds its
    // length less two trigrams (titles are valid UTF-8 without control characters:
    // every write checks), so they are read in groups of one length until the page is
    // full; should a title read not have the length its trigrams tell, all are read.
    std::vector<RankedHit> ranked;
    const std::string sLowText = KXServerText::asciiLower(sText);
    std::stable_sort(titled.begin(), titled.end(),
                     [](const IndexHit* a, const IndexHit* b) { return a->titleTokens < b->titleTokens; });
    int64_t nTitleHits = 0;
    bool bLengthsHold = true;
    std::vector<int64_t> group;
    for (size_t i = 0; i < titled.size() && (nTitleHits < nKept || !bLengthsHold);) {
        size_t nEnd = i;
        group.clear();
        for (; nEnd < titled.size() && titled[nEnd]->titleTokens == titled[i]->titleTokens; ++nEnd)
            group.push_back(titled[nEnd]->key);
        if (!readPages(connection, group, facts))
            return false;
        for (; i < nEnd; ++i) {
            const auto page = facts.find(titled[i]->key);
            if (page == facts.end())
                continue;
            RankedHit hit;
            hit.key = titled[i]->key;
            hit.updatedAt = page->second.updatedAt;
            hit.titleLength = KXServerText::utf8Length(page->second.title);
            if (hit.titleLength != static_cast<size_t>(titled[i]->titleTokens) + 2)
                bLengthsHold = false;
            hit.tier = titleTier(page->second.title, sLowText);
            if (hit.tier < 2) {
                hit.title = page->second.title;
                ranked.push_back(std::move(hit));
                ++nTitleHits;
            } else {
                // Case folded beyond ASCII only: ranked by bm25 with the others.
                scored.push_back(titled[i]);
            }
        }
    }

    // The other hits by bm25, then the latest change and the key: the best of them that
    // the page can hold, with every hit of the same score as the last of those.
    const size_t nWanted = static_cast<size_t>(nKept - std::min(nKept, nTitleHits));
    if (nWanted > 0 && !scored.empty()) {
        const int64_t nIndexHits = static_cast<int64_t>(hits.size());
        std::vector<std::pair<double, const IndexHit*>>& scores = buffers->scores;
        scores.reserve(scored.size());
        for (const IndexHit* pHit : scored)
            scores.emplace_back(phrase.score(pHit->occurrences, pHit->tokens, nIndexHits), pHit);
        if (scores.size() > nWanted) {
            std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(nWanted - 1), scores.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const double dLast = scores[nWanted - 1].first;
            scores.erase(std::partition(scores.begin(), scores.end(),
                                        [dLast](const auto& entry) { return entry.first <= dLast; }),
                         scores.end());
        }
        group.clear();
        for (const auto& entry : scores)
            group.push_back(entry.second->key);
        if (!readPages(connection, group, facts))
            return false;
        for (const auto& entry : scores) {
            const auto page = facts.find(entry.second->key);
            if (page == facts.end())
                continue;
            RankedHit hit;
            hit.score = entry.first;
            hit.updatedAt = page->second.updatedAt;
            hit.key = entry.second->key;
            ranked.push_back(std::move(hit));
        }
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<int64_t> ordered;
    for (size_t i = 0; i < ranked.size() && static_cast<int64_t>(i) < nKept; ++i)
        ordered.push_back(ranked[i].key);
    pageOf(std::move(ordered), nStart, keys);
    return true;
}

} // namespace

bool KXNoteSearchStore::rankedKeys(KXSqlConnection& connection, const std::string& sUserId,
                                   const std::string& sText, int64_t nStart, int64_t nLength,
                                   std::vector<int64_t>& keys, int64_t& nTotal)
{
    nTotal = 0;
    const bool bPostgres = connection.engine() == KXSqlConnection::PostgreSQL;
    const bool bIndexed = KXServerText::utf8Length(sText) >= indexMinChars;
    if (bIndexed && !bPostgres)
        return rankIndexHits(connection, sUserId, sText, nStart, nLength, keys, nTotal);
    KXSqlStatement stmt = connection.prepare(bPostgres ? (bIndexed ? postgresIndexedSql : postgresScannedSql)
                                                       : scannedSql);
    stmt.bind(1, sUserId).bind(2, KXSearchText::likeContains(sText));
    if (bIndexed)
        stmt.bind(3, sText);
    else
        stmt.bind(3, ShortScanNotes);
    // One pass over the hits: each is counted, and the best nStart + nLength are kept.
    BestHits best(static_cast<size_t>(keptHits(nStart, nLength)));
    const std::string sLowText = KXServerText::asciiLower(sText);
    RankedHit hit;
    std::string sTitle;
    while (stmt.next()) {
        ++nTotal;
        hit.key = stmt.integer(0);
        hit.updatedAt = stmt.integer(3);
        stmt.readText(1, sTitle);
        hit.tier = titleTier(sTitle, sLowText);
        hit.titleLength = hit.tier < 2 ? KXServerText::utf8Length(sTitle) : 0;
        hit.title = hit.tier < 2 ? sTitle : std::string();
        hit.score = stmt.real(2);
        best.offer(hit);
    }
    if (!stmt.isValid() || stmt.failed())
        return false;
    pageOf(best.ordered(), nStart, keys);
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
