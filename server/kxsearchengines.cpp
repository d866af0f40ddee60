/*
 * Answers two questions about a user's live notes: which keys make up a page of the ranked hits of
 * a query, and whether there is a hit at all. Both entry points settle an empty query first and
 * then branch on the connection's engine. On PostgreSQL the SQL only gathers candidates; each row
 * is then measured from its folded title and text and may still be dropped. The bool results tell
 * whether the search ran, so finding nothing is still true.
 */
#include "server/kxsearchengines.h"

#include "server/kxsearchmatch.h"
#include "server/kxsearchranking.h"
#include "server/kxsearchtokenizer.h"
#include "server/kxservertext.h"
#include "server/kxsqlconnection.h"

#include <limits>

namespace {

// PostgreSQL: the user's live notes holding every term: a term of three characters or
// more through the trigram indexes of the folded title and plain text (a LIKE pattern
// each), the short ones through the GIN index of the pages' grams. Case is folded by
// ICU's root locale there, Unicode letters as KXSearchTokens folds them; the rows are
// then measured from their text, so what counts is the same as on SQLite.
std::string postgresSql(const KXSearchQuery& query, std::vector<std::string>& parameters)
{
    // PostgreSQL uses an expression index only where the query repeats the indexed expression, so
    // a change to this text has to go together with the trigram indexes.
    const auto folded = [](const std::string& sValue) { return "lower(" + sValue + " COLLATE \"und-x-icu\")"; };
    std::string sSql = "SELECT p.key, p.title, p.plain_text, p.updated_at FROM documents d JOIN pages p"
                       " ON p.id = d.page_id WHERE d.owner_id = ?1 AND d.trashed = 0";
    std::string sGrams;
    for (const KXSearchQuery::Term& term : query.terms()) {
        const std::string sText = KXSearchTokens::utf8(term.chars);
        if (term.isShort()) {
            sGrams += (sGrams.empty() ? "" : "\n") + sText;
            continue;
        }
        // ?1 is the user, so the value at parameters[i] is ?(i + 2): after the first push the size
        // is 1 and the pattern is ?2. Title and text share that one number.
        parameters.push_back(KXServerText::likePattern(sText));
        const std::string sPattern = folded("?" + std::to_string(parameters.size() + 1) + "::text");
        sSql += " AND (" + folded("p.title") + " LIKE " + sPattern + " ESCAPE '\\' OR " + folded("p.plain_text")
                + " LIKE " + sPattern + " ESCAPE '\\')";
    }
    // All short terms travel as one value: "ab" and "c" become "ab\nc", split again by the server,
    // and @> asks for both. The SQL text thus varies only with the number of long terms and the
    // presence of short ones, and the values stay out of it, so the connection's statement cache
    // can reuse it.
    if (!sGrams.empty()) {
        parameters.push_back(sGrams);
        sSql += " AND p.search_grams @> string_to_array(?" + std::to_string(parameters.size() + 1) + ", E'\\n')";
    }
    return sSql;
}

// Runs the candidates of the query, each measured: onHit(key, title, updatedAt, facts,
// weights) for every hit; it returns false to stop.
template <typename OnHit>
bool postgresHits(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query, OnHit onHit)
{
    std::vector<std::string> parameters;
    const std::string sSql = postgresSql(query, parameters);
    KXSqlStatement stmt = connection.prepare(sSql.c_str());
    stmt.bind(1, sUserId);
    for (size_t i = 0; i < parameters.size(); ++i)
        stmt.bind(int(i) + 2, parameters[i]);
    KXSearchMatch match(query);
    KXSearchMatch::Facts facts;
    // Title, text, facts and weights are buffers used again for the next row, so onHit has to copy
    // whatever it keeps.
    std::vector<uint32_t> weights(query.terms().size());
    std::string sTitle, sText;
    while (stmt.next()) {
        stmt.readText(1, sTitle);
        stmt.readText(2, sText);
        const KXSearchTokens::Chars title = KXSearchTokens::folded(sTitle);
        if (!match.measure(title, KXSearchTokens::folded(sText), facts, weights.data()))
            continue;
        // A stop asked for by onHit is a success, unlike the end of the loop, where next() may
        // also have returned false because of an error.
        if (!onHit(stmt.integer(0), title, sTitle, stmt.integer(3), facts, weights))
            return true;
    }
    return stmt.isValid() && !stmt.failed();
}

} // namespace

int64_t KXSearchEngines::keptHits(int64_t nStart, int64_t nLength)
{
    // At most as many as an int32 counts, without nStart + nLength overflowing first.
    const int64_t nMostKept = std::numeric_limits<int32_t>::max();
    // Start 20 and length 10 give 30. Start 2147483640 and length 10 would pass the limit, and
    // since 2147483640 >= 2147483637 the result is 2147483647.
    return nStart >= nMostKept - nLength ? nMostKept : nStart + nLength;
}

bool KXSearchEngines::rankPostgres(KXSqlConnection& connection, const std::string& sUserId,
                                   const KXSearchQuery& query, int64_t nStart, int64_t nLength,
                                   std::vector<int64_t>& keys, int64_t& nTotal)
{
    nTotal = 0;
    // What the first pass keeps of a hit until it can be scored. The weights member is an offset
    // into allWeights, not a pointer, because that vector moves as it grows: with three terms the
    // third hit's weights start at 6.
    struct Measured {
        KXSearchRanking::Hit hit;
        uint64_t chars;
        double closeness;
        size_t weights;
    };
    std::vector<Measured> hits;
    std::vector<uint32_t> allWeights;
    uint64_t nAllChars = 0;
    const bool bOk = postgresHits(connection, sUserId, query, [&](int64_t nKey, const KXSearchTokens::Chars& title,
                                                                   const std::string& sTitle, int64_t nUpdatedAt,
                                                                   const KXSearchMatch::Facts& facts,
                                                                   const std::vector<uint32_t>& weights) {
        Measured measured;
        measured.hit.key = nKey;
        measured.hit.updatedAt = nUpdatedAt;
        measured.hit.tier = KXSearchRanking::tierOf(title, query.wholeText());
        // Only hits of a tier below Scored carry their title and its length; the others get a
        // score in the second pass.
        if (measured.hit.tier < KXSearchRanking::Scored) {
            measured.hit.titleLength = title.size();
            measured.hit.title = sTitle;
        }
        measured.chars = uint64_t(facts.titleChars) + facts.bodyChars;
        measured.closeness = facts.closeness;
        measured.weights = allWeights.size();
        allWeights.insert(allWeights.end(), weights.begin(), weights.end());
        nAllChars += measured.chars;
        hits.push_back(std::move(measured));
        return true;
    });
    if (!bOk)
        return false;
    nTotal = static_cast<int64_t>(hits.size());
    // A page past the end leaves keys as they were but still reports the total. Leaving on no hits
    // also keeps the average below from dividing by zero.
    if (hits.empty() || nStart >= nTotal)
        return true;
    // The score needs the average length over all hits, known only once every row is measured,
    // hence the second pass. Hits of 100 and 300 characters average 200.
    const double dAverage = double(nAllChars) / double(nTotal);
    KXSearchRanking::Best best(static_cast<size_t>(keptHits(nStart, nLength)));
    for (Measured& measured : hits) {
        if (measured.hit.tier == KXSearchRanking::Scored)
            measured.hit.score = KXSearchRanking::score(&allWeights[measured.weights], query.terms().size(),
                                                        measured.chars, dAverage, measured.closeness);
        best.offer(measured.hit);
    }
    const std::vector<int64_t> ordered = best.orderedKeys();
    // The best hits include those of earlier pages, which are skipped here: with start 20, length
    // 10 and 25 hits, the last five keys are added.
    for (size_t i = static_cast<size_t>(nStart); i < ordered.size(); ++i)
        keys.push_back(ordered[i]);
    return true;
}

bool KXSearchEngines::rank(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query,
                           int64_t nStart, int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal)
{
    nTotal = 0;
    if (query.isEmpty())
        return true;
    return connection.engine() == KXSqlConnection::PostgreSQL
               ? rankPostgres(connection, sUserId, query, nStart, nLength, keys, nTotal)
               : rankSqlite(connection, sUserId, query, nStart, nLength, keys, nTotal);
}

bool KXSearchEngines::holdsAny(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query,
                               bool& bAny)
{
    bAny = false;
    if (query.isEmpty())
        return true;
    if (connection.engine() == KXSqlConnection::PostgreSQL) {
        return postgresHits(connection, sUserId, query, [&bAny](int64_t, const KXSearchTokens::Chars&,
                                                                const std::string&, int64_t,
                                                                const KXSearchMatch::Facts&,
                                                                const std::vector<uint32_t>&) {
            // One hit settles the answer, so returning false spares measuring the remaining rows.
            bAny = true;
            return false;
        });
    }
    // The statement holds a bare pointer to row, so row is declared first and outlives it.
    KXSearchTokenizer::Row row(query);
    KXSqlStatement stmt = connection.prepare(
        "SELECT page_search.rowid FROM page_search WHERE page_search MATCH ?1 AND kx_search_match(page_search, ?2)");
    stmt.bind(1, query.indexQuery()).bindPointer(2, &row, KXSearchTokenizer::PointerType);
    while (!bAny && stmt.next()) {
        // The MATCH query does not look at owner or trash, so each match is checked here until one
        // proves to be a live note of this user.
        KXSqlStatement live = connection.prepare("SELECT 1 FROM pages p JOIN documents d ON d.page_id = p.id"
                                                 " WHERE p.key = ?1 AND d.owner_id = ?2 AND d.trashed = 0");
        live.bind(1, stmt.integer(0)).bind(2, sUserId);
        bAny = live.next();
        if (live.failed())
            return false;
    }
    return stmt.isValid() && !stmt.failed();
}
