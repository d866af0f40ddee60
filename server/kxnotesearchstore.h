#ifndef KXNOTESEARCHSTORE_H
#define KXNOTESEARCHSTORE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// Search over the user's live notes: the full-text index of titles and bodies, ranked
// with titles above bodies and an exact or prefix title match first. Texts shorter than
// the index's three characters scan the user's newest notes instead.
class KXNoteSearchStore
{
public:
    // Notes a short text is looked for in, newest first.
    static const int ShortScanNotes = 20000;

    explicit KXNoteSearchStore(KXNoteServiceDb& database) : m_database(database) {}

    // data = {"pages":[hit, ...], "total":N}; a hit is a note record with "document_id",
    // "path" (folder names below the root, " / "-joined) and "snippet"; title and snippet
    // are HTML-escaped with the matches wrapped in <em>...</em>.
    int search(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
               KXJsonWriter& json);

private:
    // The keys of the page [nStart, nStart + nLength) of the ranked hits, and their count.
    static bool rankedKeys(KXSqlConnection& connection, const std::string& sUserId, const std::string& sText,
                           int64_t nStart, int64_t nLength, std::vector<int64_t>& keys, int64_t& nTotal);
    // The folder's names below the root, " / "-joined; paths remembers them per request.
    static std::string pathOf(KXSqlConnection& connection, const std::string& sFolderId,
                              std::unordered_map<std::string, std::string>& paths);
    static bool writeHit(KXSqlConnection& connection, int64_t nKey, const std::string& sText,
                         std::unordered_map<std::string, std::string>& paths, KXJsonWriter& json);

    KXNoteServiceDb& m_database;
};

#endif
