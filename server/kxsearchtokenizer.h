#ifndef KXSEARCHTOKENIZER_H
#define KXSEARCHTOKENIZER_H

#include "server/kxsearchmatch.h"

#include <cstdint>
#include <string>

struct sqlite3;

// SQLite's side of the note search: the tokenizer of the full-text index and the index
// function that measures a row from the positions the index read.
//
// The tokenizer "kx_search" gives every character of a column one position: the trigram
// starting there (case folded as KXSearchTokens folds), and, where a word starts, the
// character and the two characters from there as tokens at the same position (so terms
// of one or two characters are found in every note, not only in a few scanned). Where no
// token starts (the last two characters, past a word's start) a filler keeps the count,
// so a column's size in the index is its length in characters, and positions are
// character offsets, as PostgreSQL's side measures them from the text.
//
// kx_search_match(page_search, ?) with a Row bound as a pointer of PointerType is true
// for a row holding every term of the query, and leaves what the row tells in the Row.
namespace KXSearchTokenizer {

extern const char* const PointerType;
extern const char* const Name;

// The index function's query and its answers for the row it checked last.
struct Row {
    explicit Row(const KXSearchQuery& query) : match(query), weights(query.terms().size()) {}
    KXSearchMatch match;
    bool hasRow = false;
    int64_t rowid = 0;
    KXSearchMatch::Facts facts;   // without the lengths: see columnSizes
    std::vector<uint32_t> weights;
};

// Adds the tokenizer and the index function to a connection.
bool install(sqlite3* pDb);

// The index keeps each row's number of positions per column (title, body) in the table
// "page_search_docsize" (id = the rowid, sz = one varint per column), which a join reads
// far faster than FTS5's xColumnSize asks for them row by row. False when sz is not two
// varints.
bool columnSizes(const std::string& sSizes, uint32_t& nTitle, uint32_t& nBody);

} // namespace KXSearchTokenizer

#endif
