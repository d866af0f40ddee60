#ifndef KXNOTESEARCHSTORE_H
#define KXNOTESEARCHSTORE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSearchQuery;
class KXSqlConnection;

// Search over the user's live notes (KXSearchQuery for what a text means,
// KXSearchEngines for how each engine finds and ranks the hits). When nothing matches,
// misspelt terms are replaced by their nearest words of the user's own notes
// (KXSearchSpelling) and the answer says so.
class KXNoteSearchStore
{
public:
    // Corrections tried for a search without hits: terms looked at, at most.
    static constexpr size_t MostCorrectedTerms = 4;

    explicit KXNoteSearchStore(KXNoteServiceDb& database) : m_database(database) {}

    // data = {"pages":[hit, ...], "total":N, "approximate":bool[, "corrected":text]}; a
    // hit is a note record with "document_id", "path" (folder names below the root,
    // " / "-joined) and "snippet"; title and snippet are HTML-escaped with every place of
    // a term wrapped in <em>...</em>. With "approximate" the hits are those of
    // "corrected", the text searched instead.
    int search(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
               KXJsonWriter& json);

private:
    // The query with misspelt terms replaced; false (bChanged false) when none is.
    static bool corrected(KXSqlConnection& connection, const std::string& sUserId, const KXSearchQuery& query,
                          KXSearchQuery& fixed, bool& bChanged);
    // The folder's names below the root, " / "-joined; paths remembers them per request.
    static std::string pathOf(KXSqlConnection& connection, const std::string& sFolderId,
                              std::unordered_map<std::string, std::string>& paths);
    static bool writeHit(KXSqlConnection& connection, int64_t nKey, const KXSearchQuery& query,
                         std::unordered_map<std::string, std::string>& paths, KXJsonWriter& json);

    KXNoteServiceDb& m_database;
};

#endif
