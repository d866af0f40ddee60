#ifndef KXSEARCHENGINES_H
#define KXSEARCHENGINES_H

#include <cstdint>
#include <string>
#include <vector>

class KXSearchQuery;
class KXSqlConnection;

// Where each engine finds a query's hits among one user's live notes, and ranks them
// (KXSearchRanking, the same on both): SQLite from its full-text index alone (every
// position the query needs is in it, see KXSearchTokenizer), reading pages only for the
// few hits that can reach the page asked for; PostgreSQL from the rows its trigram and
// gram indexes find, measured from their text (KXSearchMatch). Hits, total and order are
// the same on either engine.
namespace KXSearchEngines {

// The keys of the page [nStart, nStart + nLength) of the ranked hits, and their count.
bool rank(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query, int64_t nStart,
          int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal);
// Whether any of the user's live notes is a hit.
bool holdsAny(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query, bool& bAny);

bool rankSqlite(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query, int64_t nStart,
                int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal);
bool rankPostgres(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query,
                  int64_t nStart, int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal);

// The page asked for, [nStart, nStart + nLength) of the ranked hits: the best this many.
int64_t keptHits(int64_t nStart, int64_t nLength);

} // namespace KXSearchEngines

#endif
