/*
 * Turns a typed search text into folded terms and the FTS5 query that finds candidate rows for
 * them. The constructor scans the decoded text once, handing each quoted phrase or run to addTerm
 * and gathering the same text unsplit for m_whole. plan comes last, since it reads the finished
 * m_terms: it picks trigrams with coverOffsets and records in each term's cover which phrase of
 * m_indexQuery stands at which offset.
 */
#include "server/kxsearchquery.h"

#include <algorithm>
#include <climits>

using KXSearchTokens::Chars;
using KXSearchTokens::Kind;

namespace {

bool isBlank(char32_t c)
{
    // Control characters are no text anyone searches for: blanks, like white space.
    return c < 0x20 || c == 0x7f || KXSearchTokens::kindOf(c) == Kind::Blank;
}

// The text with blanks as one and none at either end.
Chars collapsed(const Chars& text)
{
    Chars out;
    for (char32_t c : text) {
        if (isBlank(c)) {
            // Leading blanks are dropped while out is empty and a run adds one at most, so a
            // single blank can be left to remove at the end.
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The offsets of the cover of a text of nChars characters (nChars >= 3): the fewest
// trigrams at most three apart from 0 to the last, and of those the fewest with a blank
// at an end (a word's first or last letters with the blank are among the commonest
// trigrams, so their lists are the longest to read).
std::vector<int> coverOffsets(const Chars& text)
{
    struct Best {
        int count = INT_MAX;
        int blanks = INT_MAX;
        int previous = -1;
    };
    const int nLast = int(text.size()) - 3;
    const auto edgeBlank = [&](int nOffset) {
        return int(text[size_t(nOffset)] == ' ' || text[size_t(nOffset) + 2] == ' ');
    };
    // best[n] holds the cheapest cover ending with the trigram at n, built from the up to three
    // offsets before it, all settled by then. In "abc def" the trigrams at 1 and 3 have a blank at
    // an end, so of the covers of three trigrams the one at 0, 2, 4 wins.
    std::vector<Best> best(size_t(nLast) + 1);
    best[0] = Best{1, edgeBlank(0), -1};
    for (int nOffset = 1; nOffset <= nLast; ++nOffset) {
        Best& here = best[size_t(nOffset)];
        for (int nPrevious = std::max(0, nOffset - 3); nPrevious < nOffset; ++nPrevious) {
            const Best& before = best[size_t(nPrevious)];
            const Best candidate{before.count + 1, before.blanks + edgeBlank(nOffset), nPrevious};
            if (candidate.count < here.count || (candidate.count == here.count && candidate.blanks < here.blanks))
                here = candidate;
        }
    }
    std::vector<int> offsets;
    // previous leads back from the last trigram to offset 0, whose -1 ends the walk.
    for (int nOffset = nLast; nOffset >= 0; nOffset = best[size_t(nOffset)].previous)
        offsets.push_back(nOffset);
    std::reverse(offsets.begin(), offsets.end());
    return offsets;
}

// An FTS5 string: every character literal.
std::string quotedPhrase(const std::string& sText)
{
    std::string sOut = "\"";
    for (char c : sText) {
        // A quote inside an FTS5 string is written twice: a"b becomes "a""b".
        if (c == '"')
            sOut.push_back('"');
        sOut.push_back(c);
    }
    sOut.push_back('"');
    return sOut;
}

bool isCjk(char32_t c)
{
    return KXSearchTokens::kindOf(c) == Kind::Cjk;
}

} // namespace

KXSearchQuery::KXSearchQuery(const std::string& sText)
{
    const Chars text = KXSearchTokens::decoded(sText);
    Chars whole;
    for (size_t i = 0; i < text.size();) {
        if (isBlank(text[i])) {
            whole.push_back(' ');
            ++i;
            continue;
        }
        if (text[i] == '"') {
            size_t nEnd = i + 1;
            while (nEnd < text.size() && text[nEnd] != '"')
                ++nEnd;
            const Chars phrase(text.begin() + std::ptrdiff_t(i + 1), text.begin() + std::ptrdiff_t(nEnd));
            addTerm(collapsed(phrase), true);
            whole.insert(whole.end(), phrase.begin(), phrase.end());
            // Without a closing quote nEnd is the text's size, so i passes the end and the loop
            // stops.
            i = nEnd + 1;
            continue;
        }
        size_t nEnd = i;
        while (nEnd < text.size() && !isBlank(text[nEnd]) && text[nEnd] != '"')
            ++nEnd;
        // A run of CJK characters is a term of its own, and so is each run between.
        for (size_t nRun = i; nRun < nEnd;) {
            size_t nRunEnd = nRun + 1;
            while (nRunEnd < nEnd && isCjk(text[nRunEnd]) == isCjk(text[nRun]))
                ++nRunEnd;
            addTerm(Chars(text.begin() + std::ptrdiff_t(nRun), text.begin() + std::ptrdiff_t(nRunEnd)), false);
            nRun = nRunEnd;
        }
        // Taken unsplit, so wholeText gets no blank where a CJK run begins, and keeps text beyond
        // the term limit.
        whole.insert(whole.end(), text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(nEnd));
        i = nEnd;
    }
    for (char32_t& c : whole)
        c = KXSearchTokens::fold(c);
    m_whole = collapsed(whole);
    plan();
}

void KXSearchQuery::addTerm(const Chars& original, bool bQuoted)
{
    if (original.empty() || m_terms.size() >= MaxTerms)
        return;
    Term term;
    term.quoted = bQuoted;
    const size_t nChars = std::min(original.size(), MaxTermChars);
    term.shown = KXSearchTokens::utf8(original.data(), nChars);
    term.chars.assign(original.begin(), original.begin() + std::ptrdiff_t(nChars));
    for (char32_t& c : term.chars)
        c = KXSearchTokens::fold(c);
    // Compared after folding and cutting, so "Qt qt" is one term, shown as first typed, and takes
    // one place of MaxTerms.
    const bool bKnown = std::any_of(m_terms.begin(), m_terms.end(),
                                    [&term](const Term& other) { return other.chars == term.chars; });
    if (!bKnown)
        m_terms.push_back(std::move(term));
}

// Needs an empty m_indexQuery, as phrases are appended to it: call it once per object. For "search
// sea" the first term takes "sea" at 0 as phrase 0 and "rch" at 3 as phrase 1; the second reuses
// phrase 0, so the query is "sea" AND "rch".
void KXSearchQuery::plan()
{
    // One phrase per distinct trigram or gram, joined with AND.
    std::vector<std::string> phrases;
    const auto phraseOf = [&phrases, this](const std::string& sPhrase) {
        const auto known = std::find(phrases.begin(), phrases.end(), sPhrase);
        if (known != phrases.end())
            return int(known - phrases.begin());
        m_indexQuery += phrases.empty() ? "" : " AND ";
        m_indexQuery += quotedPhrase(sPhrase);
        phrases.push_back(sPhrase);
        return int(phrases.size()) - 1;
    };
    for (Term& term : m_terms) {
        // Terms copied by withTerm bring covers whose phrase numbers belong to the other query.
        term.cover.clear();
        if (term.isShort()) {
            term.cover.push_back(Cover{0, phraseOf(KXSearchTokens::utf8(term.chars))});
            continue;
        }
        for (int nOffset : coverOffsets(term.chars))
            term.cover.push_back(Cover{nOffset, phraseOf(KXSearchTokens::utf8(&term.chars[size_t(nOffset)], 3))});
    }
    m_phraseCount = int(phrases.size());
}

std::string KXSearchQuery::shownText() const
{
    std::string sOut;
    for (const Term& term : m_terms) {
        if (!sOut.empty())
            sOut += ' ';
        // A quoted term without a blank is shown bare.
        const bool bQuote = term.quoted && std::find(term.chars.begin(), term.chars.end(), ' ') != term.chars.end();
        sOut += bQuote ? "\"" + term.shown + "\"" : term.shown;
    }
    return sOut;
}

// i must be below terms().size(). The old m_whole still holds the replaced term, so it is rebuilt
// as the folded terms joined by blanks.
KXSearchQuery KXSearchQuery::withTerm(size_t i, const std::string& sReplacement) const
{
    KXSearchQuery query;
    query.m_terms = m_terms;
    Term& term = query.m_terms[i];
    term.shown = sReplacement;
    term.chars = KXSearchTokens::folded(sReplacement);
    query.m_whole.clear();
    for (const Term& each : query.m_terms) {
        if (!query.m_whole.empty())
            query.m_whole.push_back(' ');
        query.m_whole.insert(query.m_whole.end(), each.chars.begin(), each.chars.end());
    }
    query.plan();
    return query;
}
