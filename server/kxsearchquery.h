#ifndef KXSEARCHQUERY_H
#define KXSEARCHQUERY_H

#include "server/kxsearchtokens.h"

#include <string>
#include <vector>

// A search text as the terms a hit must hold. Terms are split at blanks and where a run
// of CJK characters begins or ends ("Qt旅行" is "qt" and "旅行"); a text in double quotes is
// one term, blanks and all (an unclosed quote runs to the end). Nothing else is syntax:
// *, -, ^, parentheses, AND, OR and colons are characters like any other. Terms are
// case folded; repeated ones count once.
//
// For SQLite's index the query names, per term of three characters or more, a cover of
// its trigrams (at offsets at most three apart, so together they hold every character:
// about a third of them, each a list of positions to read) and per shorter term its gram;
// a row holds the term where the cover's trigrams stand at their offsets from one
// position (see KXSearchMatch).
class KXSearchQuery
{
public:
    static constexpr size_t MaxTerms = 16;
    static constexpr size_t MaxTermChars = 256;

    struct Cover {
        int offset; // in characters from the term's start
        int phrase; // the index query's phrase found there
    };
    struct Term {
        KXSearchTokens::Chars chars; // folded
        std::string shown;           // as typed
        bool quoted = false;
        std::vector<Cover> cover;    // for a short term: its gram at offset 0
        bool isShort() const { return chars.size() <= KXSearchTokens::ShortTermChars; }
    };

    explicit KXSearchQuery(const std::string& sText);

    bool isEmpty() const { return m_terms.empty(); }
    const std::vector<Term>& terms() const { return m_terms; }
    // The whole text folded, quotes left out and blanks as one: a title equal to it, or
    // starting with it, comes first.
    const KXSearchTokens::Chars& wholeText() const { return m_whole; }
    // The terms as a text again (what a near match says it searched).
    std::string shownText() const;
    // SQLite's index query: every term's phrases joined with AND.
    const std::string& indexQuery() const { return m_indexQuery; }
    int phraseCount() const { return m_phraseCount; }
    // The same query with term i as sReplacement (folded) instead.
    KXSearchQuery withTerm(size_t i, const std::string& sReplacement) const;

private:
    KXSearchQuery() = default;
    void addTerm(const KXSearchTokens::Chars& original, bool bQuoted);
    void plan();

    std::vector<Term> m_terms;
    KXSearchTokens::Chars m_whole;
    std::string m_indexQuery;
    int m_phraseCount = 0;
};

#endif
