/*
 * Finds words of an account's vocabulary close to a misspelt term. nearest takes the edit limit
 * from the term's length, fetches the words whose length could fit it, measures each with edits
 * and sorts those within the limit.
 */
#include "server/kxsearchspelling.h"

#include "server/kxsearchindex.h"

#include <algorithm>

size_t KXSearchSpelling::mostEdits(size_t nChars)
{
    return nChars <= 7 ? 1 : nChars <= 12 ? 2 : 3;
}

size_t KXSearchSpelling::edits(const KXSearchTokens::Chars& a, const KXSearchTokens::Chars& b, size_t nLimit)
{
    const size_t n = a.size();
    const size_t m = b.size();
    // An edit changes the length by one at most, so a larger difference alone rules the pair out.
    if ((n > m ? n - m : m - n) > nLimit)
        return nLimit + 1;
    // Three rows of the table: two back for a swap of neighbours.
    std::vector<size_t> older(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j)
        previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        size_t nRowBest = current[0];
        for (size_t j = 1; j <= m; ++j) {
            const size_t nCost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t nValue = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + nCost});
            // Neighbours swapped: "teh" to "the" costs 1 here instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                nValue = std::min(nValue, older[j - 2] + 1);
            current[j] = nValue;
            nRowBest = std::min(nRowBest, nValue);
        }
        // Later rows can't get back within the limit: a swap reaches two rows back but costs one
        // itself, and the row before this one then holds nothing below nLimit.
        if (nRowBest > nLimit)
            return nLimit + 1;
        std::swap(older, previous);
        // previous is now the row just filled, and current the oldest one, free to be overwritten.
        std::swap(previous, current);
    }
    return std::min(previous[m], nLimit + 1);
}

bool KXSearchSpelling::isCorrectable(const KXSearchTokens::Chars& term)
{
    if (term.size() < MinChars || term.size() > KXSearchTokens::WordMaxChars)
        return false;
    return std::all_of(term.begin(), term.end(),
                       [](char32_t c) { return KXSearchTokens::kindOf(c) == KXSearchTokens::Kind::Word; });
}

bool KXSearchSpelling::nearest(KXSqlConnection& connection, const std::string& sOwnerId,
                               const KXSearchTokens::Chars& term, size_t nMost, std::vector<std::string>& words)
{
    words.clear();
    const size_t nLimit = mostEdits(term.size());
    std::vector<std::pair<std::string, int64_t>> vocabulary;
    // For 8 characters the limit is 2, so lengths 6 to 10 are asked for; the comparison keeps the
    // unsigned subtraction from wrapping.
    if (!KXSearchIndex::wordsOfLength(connection, sOwnerId, term.size() > nLimit ? term.size() - nLimit : 1,
                                      term.size() + nLimit, vocabulary))
        return false;
    struct Candidate {
        size_t edits;
        int64_t notes;
        std::string word;
        bool operator<(const Candidate& other) const
        {
            if (edits != other.edits)
                return edits < other.edits;
            if (notes != other.notes)
                return notes > other.notes;
            return word < other.word;
        }
    };
    std::vector<Candidate> candidates;
    for (auto& entry : vocabulary) {
        const size_t nEdits = edits(term, KXSearchTokens::decoded(entry.first), nLimit);
        // No edits means the term itself, which corrects nothing.
        if (nEdits > 0 && nEdits <= nLimit)
            candidates.push_back(Candidate{nEdits, entry.second, std::move(entry.first)});
    }
    std::sort(candidates.begin(), candidates.end());
    for (size_t i = 0; i < candidates.size() && i < nMost; ++i)
        words.push_back(candidates[i].word);
    return true;
}
