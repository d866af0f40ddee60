#ifndef KXSEARCHINDEX_H
#define KXSEARCHINDEX_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KXSqlConnection;

// What the note search keeps beside the pages, in step with every write of a page's
// title or text, in the writing transaction:
// - the vocabulary (table search_words): per account each word of its pages with the
//   number of pages holding it, where a misspelt term finds its near matches;
// - on PostgreSQL the page's short grams (pages.search_grams, a GIN-indexed array), by
//   which terms of one or two characters are found in every note (SQLite's index holds
//   them itself, see KXSearchTokenizer).
namespace KXSearchIndex {

// A page's title and plain text, before or after a write.
struct PageText {
    const std::string* title = nullptr;
    const std::string* text = nullptr;
    bool isEmpty() const { return !title && !text; }
};

// A write changed the page (nothing before: made; nothing after: deleted for good). The
// vocabulary's counts are gathered in the connection and written by flush(), which the
// database runs before every writing transaction commits.
bool pageWritten(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sPageId,
                 const PageText& before, const PageText& after);

bool flush(KXSqlConnection& connection);

// Makes the vocabulary (and the grams) anew from every page: the schema step that
// brings them in, and a repair.
bool rebuild(KXSqlConnection& connection, std::string& sError);

// The account's words of nMinChars to nMaxChars characters, with their page counts.
bool wordsOfLength(KXSqlConnection& connection, const std::string& sOwnerId, size_t nMinChars, size_t nMaxChars,
                   std::vector<std::pair<std::string, int64_t>>& words);
// Whether the account's vocabulary holds the word (folded).
bool holdsWord(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sWord, bool& bHolds);

} // namespace KXSearchIndex

#endif
