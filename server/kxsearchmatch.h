#ifndef KXSEARCHMATCH_H
#define KXSEARCHMATCH_H

#include "server/kxsearchquery.h"

#include <cstdint>
#include <vector>

// Where a row holds the terms of a query, and what ranking reads of that: per term its
// occurrences (a title's weighing TitleWeight times a body's), the row's length, how
// close together the terms stand, and whether the title may start with the whole text.
//
// The occurrences come from SQLite's index (the positions of the query's phrases,
// KXSearchTokenizer) or from the row's text itself (PostgreSQL): both hand them in as
// character offsets per column, so a row is measured the same on either engine.
class KXSearchMatch
{
public:
    static constexpr int TitleWeight = 10;
    // Offsets of one term in one column kept for closeness (the occurrences beyond are
    // still counted).
    static constexpr size_t MostOffsets = 4096;

    enum Column { Title = 0, Body = 1 };

    // What a hit tells ranking.
    struct Facts {
        uint32_t titleChars = 0;
        uint32_t bodyChars = 0;
        // How close the terms stand, 0 (one term, or far apart) to 1 (as typed, in the
        // title); see closeness().
        double closeness = 0;
        // The first term stands at the title's start: the title may equal the whole text
        // or start with it (the title itself tells).
        bool titleMayStart = false;
    };

    explicit KXSearchMatch(const KXSearchQuery& query);

    const KXSearchQuery& query() const { return m_query; }
    size_t termCount() const { return m_terms; }

    // One row: begin, the occurrences (per term and column in ascending order), finish.
    void begin();
    void add(size_t nTerm, Column column, uint32_t nOffset)
    {
        Counts& counts = m_counts[nTerm];
        (column == Title ? counts.title : counts.body)++;
        std::vector<uint32_t>& offsets = m_offsets[nTerm * 2 + column];
        if (offsets.size() < MostOffsets)
            offsets.push_back(nOffset);
    }
    // False when the row lacks a term. weights gets per term its weighted occurrences.
    bool finish(uint32_t nTitleChars, uint32_t nBodyChars, Facts& facts, uint32_t* pWeights);

    // The same from the row's texts (folded); false when it is no hit.
    bool measure(const KXSearchTokens::Chars& title, const KXSearchTokens::Chars& body, Facts& facts,
                 uint32_t* pWeights);
    // Every place of a term in a text (folded), in order: for highlighting.
    static void occurrences(const KXSearchQuery::Term& term, const KXSearchTokens::Chars& text,
                            std::vector<uint32_t>& offsets);

private:
    struct Counts {
        uint32_t title = 0;
        uint32_t body = 0;
    };
    double closeness() const;
    double columnCloseness(Column column) const;

    const KXSearchQuery& m_query;
    size_t m_terms;
    std::vector<uint32_t> m_lengths;
    std::vector<Counts> m_counts;
    std::vector<std::vector<uint32_t>> m_offsets; // [term * 2 + column]
};

#endif
