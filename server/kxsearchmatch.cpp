/*
 * Measures one row at a time against the query's terms. Occurrences come in through add, from
 * outside or from measure, which finds them in the folded texts; finish then turns the counts into
 * weights and the offsets into a closeness between 0 and 1. begin must come before each row,
 * because counts and offsets are members reused from row to row. The query is held by reference
 * and has to outlive the object.
 */
#include "server/kxsearchmatch.h"

#include <algorithm>

KXSearchMatch::KXSearchMatch(const KXSearchQuery& query)
    : m_query(query), m_terms(query.terms().size()), m_counts(m_terms), m_offsets(m_terms * 2)
{
    for (const KXSearchQuery::Term& term : query.terms())
        m_lengths.push_back(static_cast<uint32_t>(term.chars.size()));
}

void KXSearchMatch::begin()
{
    std::fill(m_counts.begin(), m_counts.end(), Counts());
    for (std::vector<uint32_t>& offsets : m_offsets)
        offsets.clear();
}

// pWeights needs room for termCount() numbers. On false facts is untouched, but weights of the
// terms before the missing one may already be written. Two occurrences in the title and three in
// the body weigh 10 * 2 + 3 = 23.
bool KXSearchMatch::finish(uint32_t nTitleChars, uint32_t nBodyChars, Facts& facts, uint32_t* pWeights)
{
    for (size_t i = 0; i < m_terms; ++i) {
        if (m_counts[i].title == 0 && m_counts[i].body == 0)
            return false;
        pWeights[i] = TitleWeight * m_counts[i].title + m_counts[i].body;
    }
    facts.titleChars = nTitleChars;
    facts.bodyChars = nBodyChars;
    const std::vector<uint32_t>& firstInTitle = m_offsets[Title];
    // Offsets come in ascending, so the first one alone tells whether the term stands at 0.
    facts.titleMayStart = !firstInTitle.empty() && firstInTitle.front() == 0;
    facts.closeness = m_terms > 1 ? closeness() : 0;
    return true;
}

double KXSearchMatch::closeness() const
{
    // As typed in the title is the best a row can do; in the body it counts less, and
    // terms further apart less again.
    return std::max(columnCloseness(Title), 0.7 * columnCloseness(Body));
}

double KXSearchMatch::columnCloseness(Column column) const
{
    const auto offsetsOf = [this, column](size_t nTerm) -> const std::vector<uint32_t>& {
        return m_offsets[nTerm * 2 + column];
    };
    // The length of the terms side by side with one character between neighbours: terms of 3 and 4
    // characters give 1 + 3 + 4 = 8.
    uint32_t nIdeal = static_cast<uint32_t>(m_terms - 1);
    for (size_t i = 0; i < m_terms; ++i) {
        if (offsetsOf(i).empty())
            return 0;
        nIdeal += m_lengths[i];
    }
    // The terms in the order typed, one character apart (a blank, a slash, a hyphen).
    for (uint32_t nStart : offsetsOf(0)) {
        uint32_t nAt = nStart;
        bool bTyped = true;
        for (size_t i = 1; i < m_terms && bTyped; ++i) {
            // With a first term of 3 characters at offset 10, the next must start at 14.
            nAt += m_lengths[i - 1] + 1;
            const std::vector<uint32_t>& next = offsetsOf(i);
            bTyped = std::binary_search(next.begin(), next.end(), nAt);
        }
        if (bTyped)
            return 1.0;
    }
    // Otherwise the narrowest stretch holding every term, in any order.
    std::vector<std::pair<uint32_t, uint32_t>> all; // offset, term
    for (size_t i = 0; i < m_terms; ++i) {
        for (uint32_t nOffset : offsetsOf(i))
            all.emplace_back(nOffset, static_cast<uint32_t>(i));
    }
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> inWindow(m_terms, 0);
    size_t nHeld = 0;
    uint32_t nBest = UINT32_MAX;
    // The window grows by one occurrence at the right and, while it holds every term, is measured
    // and shortened from the left. Both ends only move forward, so one pass over the sorted list
    // is enough.
    for (size_t nFirst = 0, nLast = 0; nLast < all.size(); ++nLast) {
        if (inWindow[all[nLast].second]++ == 0)
            ++nHeld;
        while (nHeld == m_terms) {
            const uint32_t nSpan = all[nLast].first + m_lengths[all[nLast].second] - all[nFirst].first;
            nBest = std::min(nBest, nSpan);
            if (--inWindow[all[nFirst].second] == 0)
                --nHeld;
            ++nFirst;
        }
    }
    if (nBest == UINT32_MAX)
        return 0;
    // Terms of 3 and 4 characters at 10 and 30 span 24, which gives 0.9 * 8 / 24 = 0.3. Neighbours
    // in swapped order reach 0.9 and stay below the 1.0 of the typed order. The max keeps
    // overlapping terms, whose span is under the ideal, from going higher.
    return std::min(0.9, 0.9 * double(nIdeal) / double(std::max(nBest, nIdeal)));
}

void KXSearchMatch::occurrences(const KXSearchQuery::Term& term, const KXSearchTokens::Chars& text,
                                std::vector<uint32_t>& offsets)
{
    offsets.clear();
    const size_t nLength = term.chars.size();
    if (nLength == 0 || text.size() < nLength)
        return;
    const char32_t cFirst = term.chars.front();
    const bool bShort = term.isShort();
    // The scan moves on by one character even after a hit, so overlapping places count: aa stands
    // in aaa at 0 and 1.
    for (size_t i = 0; i + nLength <= text.size(); ++i) {
        if (text[i] != cFirst || !std::equal(term.chars.begin() + 1, term.chars.end(), text.begin() + std::ptrdiff_t(i) + 1))
            continue;
        // A short term counts only where a word starts, not inside one.
        if (bShort && !KXSearchTokens::startsWord(text, i))
            continue;
        offsets.push_back(static_cast<uint32_t>(i));
    }
}

bool KXSearchMatch::measure(const KXSearchTokens::Chars& title, const KXSearchTokens::Chars& body, Facts& facts,
                            uint32_t* pWeights)
{
    begin();
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < m_terms; ++i) {
        const KXSearchQuery::Term& term = m_query.terms()[i];
        occurrences(term, title, offsets);
        for (uint32_t nOffset : offsets)
            add(i, Title, nOffset);
        occurrences(term, body, offsets);
        for (uint32_t nOffset : offsets)
            add(i, Body, nOffset);
        // Stops at the first missing term, which spares the scan for the others; pWeights is not
        // written then.
        if (m_counts[i].title == 0 && m_counts[i].body == 0)
            return false;
    }
    return finish(static_cast<uint32_t>(title.size()), static_cast<uint32_t>(body.size()), facts, pWeights);
}
