#ifndef KXSEARCHPHRASE_H
#define KXSEARCHPHRASE_H

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// The search text as a query of the trigram index that reads few of its trigrams, and
// the index functions that make its hits exactly those of the text as one phrase, with
// that phrase's bm25.
//
// A phrase of trigrams holds every trigram of the text: n - 2 lists of positions for a
// text of n characters, each of them long for common words. The query asks for a cover
// instead: trigrams at offsets 0, ..., n - 3 at most three apart, so together they hold
// every character (about n / 3 lists). A row holds the text exactly where the cover's
// trigrams stand at those offsets from one position in one column: each trigram is three
// folded characters, so the covered characters are the text's, folded. kx_occurrences
// checks that on the positions the index already read, and counts the occurrences as
// bm25 does; ranking with bm25 itself would look every hit up a second time to count
// them.
class KXSearchPhrase
{
public:
    // Column weights of the ranking (title, body), as bm25(page_search, 10.0, 1.0).
    static constexpr double TitleWeight = 10.0;
    static constexpr double BodyWeight = 1.0;
    // The type name of the pointer parameter the index functions take.
    static const char* const PointerType;

    // sText: the search text, at least three characters. query() is the index query.
    explicit KXSearchPhrase(const std::string& sText);

    const std::string& query() const { return m_query; }
    // The bm25 score (lower is better) of a row holding the text with this weighted
    // number of occurrences (see kx_occurrences) in nRowTokens trigrams (columnSizes), when
    // nHits rows of the index hold it; as FTS5's bm25 computes it for the phrase.
    double score(double dOccurrences, int64_t nRowTokens, int64_t nHits) const;

    // Adds to a connection the index function of the search query,
    // kx_occurrences(page_search, ?) with this object bound as a pointer of PointerType:
    // the weighted occurrences of the text in the row, 0 where it holds none (the answers
    // of the row it last checked stay below: row, rowOccurrences, rowStartsTitle).
    static bool install(sqlite3* pDb);

    // The index keeps each row's number of trigrams per column (title, body) in the
    // table "page_search_docsize" (id = the rowid, sz = one varint per column), where a
    // join reads them far faster than FTS5's xColumnSize asks for them row by row. Reads
    // sz into the title's and the whole row's numbers (bm25's length of the row); false
    // when it is not two varints.
    static bool columnSizes(const std::string& sSizes, int64_t& nTitleTokens, int64_t& nRowTokens);

    // For the index functions.
    struct Cover {
        int offset;  // in characters from the text's start
        int phrase;  // the query's phrase (trigram) found there
    };
    const std::vector<Cover>& cover() const { return m_cover; }
    int phraseCount() const { return m_phraseCount; }
    // Totals of the index, read once per query.
    bool hasTotals = false;
    int64_t indexRows = 0;
    double averageTokens = 0;
    // The last row's answers (a query may ask twice: filter and column): its weighted
    // occurrences, and whether its title starts with the text (case folded as the
    // index folds it).
    bool hasRow = false;
    int64_t row = 0;
    double rowOccurrences = 0;
    bool rowStartsTitle = false;

private:
    std::string m_query;
    std::vector<Cover> m_cover;
    int m_phraseCount = 0;
};

#endif
