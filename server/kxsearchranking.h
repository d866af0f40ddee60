#ifndef KXSEARCHRANKING_H
#define KXSEARCHRANKING_H

#include "server/kxsearchtokens.h"

#include <cstdint>
#include <queue>
#include <string>
#include <vector>

// The order of search hits, the same on either engine: a title equal to the whole text
// first, then titles starting with it (shorter first, then in text order), then by
// score (higher first): a bm25 over the terms' occurrences (a title's count ten times)
// and the note's length against the hits' average, raised by as much again where the
// terms stand as typed in the title (less in the body, less again the further apart
// they stand). Equal scores go newest change first, then newest note first (the page's
// key, which only grows).
namespace KXSearchRanking {

enum Tier { ExactTitle = 0, TitlePrefix = 1, Scored = 2 };

struct Hit {
    int tier = Scored;
    size_t titleLength = 0;
    std::string title; // kept for the title tiers only
    double score = 0;
    int64_t updatedAt = 0;
    int64_t key = 0;

    bool operator<(const Hit& other) const
    {
        if (tier != other.tier)
            return tier < other.tier;
        if (tier < Scored) {
            if (titleLength != other.titleLength)
                return titleLength < other.titleLength;
            if (title != other.title)
                return title < other.title;
        }
        if (score != other.score)
            return score > other.score;
        if (updatedAt != other.updatedAt)
            return updatedAt > other.updatedAt;
        return key > other.key;
    }
};

// The tier of a title (folded) against the whole text (folded, blanks as one); titleLength
// is the title's length in characters.
Tier tierOf(const KXSearchTokens::Chars& title, const KXSearchTokens::Chars& whole);

// weights: per term its weighted occurrences; nLength: the note's characters (title and
// body); dAverage: the hits' average length; dCloseness: see KXSearchMatch::Facts.
double score(const uint32_t* pWeights, size_t nTerms, uint64_t nLength, double dAverage, double dCloseness);

// The best hits offered, at most nKeep of them.
class Best
{
public:
    explicit Best(size_t nKeep) : m_keep(nKeep) {}
    void offer(const Hit& hit);
    // Their keys, best first.
    std::vector<int64_t> orderedKeys();

private:
    size_t m_keep;
    std::priority_queue<Hit> m_best; // the worst on top
};

} // namespace KXSearchRanking

#endif
