#include "server/kxsearchengines.h"

#include "server/kxsearchmatch.h"
#include "server/kxsearchranking.h"
#include "server/kxsearchtokenizer.h"
#include "server/kxsqlconnection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The index's rows that hold every term, every owner's, read from the index alone: the
// query (?1) finds the candidates and kx_search_match (?2) keeps those holding every
// term, leaving in the row what ranking needs; the join adds the columns' lengths (the
// LEFT JOIN keeps the index driving it). Which of them are the user's live notes, and
// the titles and times ranking may need, come after, for the few hits that can reach the
// page asked for.
const char* const indexedSql =
    "SELECT page_search.rowid, s.sz FROM page_search LEFT JOIN page_search_docsize s ON s.id = page_search.rowid"
    " WHERE page_search MATCH ?1 AND kx_search_match(page_search, ?2)";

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

// A row of the index that holds every term.
struct IndexHit {
    int64_t key = 0;
    KXSearchMatch::Facts facts;
    size_t weights = 0; // where its weights start in the flat list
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
    std::vector<uint32_t> weights;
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
        m_buffers.weights.clear();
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

bool readIndexHits(KXSqlConnection& connection, const KXSearchQuery& query, RankingBuffers& buffers)
{
    KXSearchTokenizer::Row row(query);
    KXSqlStatement stmt = connection.prepare(indexedSql);
    stmt.bind(1, query.indexQuery()).bindPointer(2, &row, KXSearchTokenizer::PointerType);
    const size_t nTerms = query.terms().size();
    IndexHit hit;
    while (stmt.next()) {
        hit.key = stmt.integer(0);
        // The filter has just checked this row.
        hit.facts = row.facts;
        if (!row.hasRow || row.rowid != hit.key
            || !KXSearchTokenizer::columnSizes(stmt.blob(1), hit.facts.titleChars, hit.facts.bodyChars))
            return false;
        hit.weights = buffers.weights.size();
        buffers.weights.insert(buffers.weights.end(), row.weights.begin(), row.weights.begin() + std::ptrdiff_t(nTerms));
        buffers.hits.push_back(hit);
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

// The hits that are the user's live notes. The index holds the pages of notes in the bin
// and every user's. Other users' notes are few on most services: their pages are then
// read as a list; otherwise every hit's page tells whose it is (and reading more of that
// list than a quarter of the hits would cost more than it saves).
bool keepUsersLive(KXSqlConnection& connection, const std::string& sUserId, const std::vector<IndexHit>& hits,
                   PageFactsMap& facts, std::vector<const IndexHit*>& kept)
{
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
    if (!bOwnersListed) {
        std::vector<int64_t> all;
        all.reserve(hits.size());
        for (const IndexHit& hit : hits)
            all.push_back(hit.key);
        if (!readPages(connection, all, facts))
            return false;
    }
    for (const IndexHit& hit : hits) {
        if (binned.count(hit.key))
            continue;
        if (bOwnersListed ? others.count(hit.key) != 0 : [&] {
                const auto page = facts.find(hit.key);
                return page == facts.end() || page->second.ownerId != sUserId;
            }())
            continue;
        kept.push_back(&hit);
    }
    return true;
}

} // namespace

bool KXSearchEngines::rankSqlite(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query,
                                 int64_t nStart, int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal)
{
    nTotal = 0;
    const RankingBuffersLease buffers;
    if (!readIndexHits(connection, query, *buffers.operator->()))
        return false;
    std::vector<IndexHit>& hits = buffers->hits;
    if (hits.empty())
        return true;
    PageFactsMap facts;
    std::vector<const IndexHit*>& scored = buffers->scored;
    if (!keepUsersLive(connection, sUserId, hits, facts, scored))
        return false;
    nTotal = static_cast<int64_t>(scored.size());
    if (nStart >= nTotal)
        return true;
    uint64_t nAllChars = 0;
    for (const IndexHit* pHit : scored)
        nAllChars += uint64_t(pHit->facts.titleChars) + pHit->facts.bodyChars;
    const double dAverage = double(nAllChars) / double(nTotal);
    const int64_t nKept = keptHits(nStart, nLength);

    // Titles that may equal or start with the whole text come first, shortest first: they
    // are read in groups of one length until the page is full.
    std::vector<const IndexHit*>& titled = buffers->titled;
    const auto firstScored = std::stable_partition(scored.begin(), scored.end(),
                                                   [](const IndexHit* pHit) { return !pHit->facts.titleMayStart; });
    titled.assign(firstScored, scored.end());
    scored.erase(firstScored, scored.end());
    std::stable_sort(titled.begin(), titled.end(), [](const IndexHit* a, const IndexHit* b) {
        return a->facts.titleChars < b->facts.titleChars;
    });
    std::vector<KXSearchRanking::Hit> ranked;
    int64_t nTitleHits = 0;
    std::vector<int64_t> group;
    for (size_t i = 0; i < titled.size();) {
        if (nTitleHits >= nKept) {
            // The rest are no better than the page's last: ranked by score with the others.
            scored.insert(scored.end(), titled.begin() + std::ptrdiff_t(i), titled.end());
            break;
        }
        size_t nEnd = i;
        group.clear();
        for (; nEnd < titled.size() && titled[nEnd]->facts.titleChars == titled[i]->facts.titleChars; ++nEnd)
            group.push_back(titled[nEnd]->key);
        if (!readPages(connection, group, facts))
            return false;
        for (; i < nEnd; ++i) {
            const auto page = facts.find(titled[i]->key);
            if (page == facts.end())
                continue;
            KXSearchRanking::Hit hit;
            hit.key = titled[i]->key;
            hit.updatedAt = page->second.updatedAt;
            hit.tier = KXSearchRanking::tierOf(KXSearchTokens::folded(page->second.title), query.wholeText());
            if (hit.tier < KXSearchRanking::Scored) {
                hit.titleLength = titled[i]->facts.titleChars;
                hit.title = page->second.title;
                ranked.push_back(std::move(hit));
                ++nTitleHits;
            } else {
                scored.push_back(titled[i]);
            }
        }
    }

    // The other hits by score, then the latest change and the key: the best of them that
    // the page can hold, with every hit of the same score as the last of those.
    const size_t nWanted = static_cast<size_t>(nKept - std::min(nKept, nTitleHits));
    const size_t nTerms = query.terms().size();
    if (nWanted > 0 && !scored.empty()) {
        std::vector<std::pair<double, const IndexHit*>>& scores = buffers->scores;
        scores.reserve(scored.size());
        for (const IndexHit* pHit : scored) {
            const uint64_t nChars = uint64_t(pHit->facts.titleChars) + pHit->facts.bodyChars;
            scores.emplace_back(KXSearchRanking::score(&buffers->weights[pHit->weights], nTerms, nChars, dAverage,
                                                       pHit->facts.closeness),
                                pHit);
        }
        if (scores.size() > nWanted) {
            std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(nWanted - 1), scores.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            const double dLast = scores[nWanted - 1].first;
            scores.erase(std::partition(scores.begin(), scores.end(),
                                        [dLast](const auto& entry) { return entry.first >= dLast; }),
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
            KXSearchRanking::Hit hit;
            hit.score = entry.first;
            hit.updatedAt = page->second.updatedAt;
            hit.key = entry.second->key;
            ranked.push_back(std::move(hit));
        }
    }
    std::sort(ranked.begin(), ranked.end());
    for (size_t i = static_cast<size_t>(nStart); i < ranked.size() && static_cast<int64_t>(i) < nKept; ++i)
        keys.push_back(ranked[i].key);
    return true;
}
