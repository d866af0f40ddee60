/*
 * Sorts titles into tiers, scores hits and keeps the best in a heap whose top is the next to give
 * up.
 */
#include "server/kxsearchranking.h"

#include <algorithm>

KXSearchRanking::Tier KXSearchRanking::tierOf(const KXSearchTokens::Chars& title,
                                              const KXSearchTokens::Chars& whole)
{
    // An empty text would start every title; the size check keeps std::equal inside the title.
    if (whole.empty() || title.size() < whole.size() || !std::equal(whole.begin(), whole.end(), title.begin()))
        return Scored;
    return title.size() == whole.size() ? ExactTitle : TitlePrefix;
}

double KXSearchRanking::score(const uint32_t* pWeights, size_t nTerms, uint64_t nLength, double dAverage,
                              double dCloseness)
{
    const double k1 = 1.2;
    const double b = 0.75;
    const double dNorm = k1 * (1.0 - b + b * double(nLength) / std::max(dAverage, 1.0));
    double dScore = 0;
    for (size_t i = 0; i < nTerms; ++i) {
        const double f = pWeights[i];
        // At average length dNorm is 1.2, so weight 1 adds 1 and weight 10 about 1.96: repeats
        // count less and less.
        dScore += f * (k1 + 1.0) / (f + dNorm);
    }
    return dScore * (1.0 + dCloseness);
}

void KXSearchRanking::Best::offer(const Hit& hit)
{
    if (m_best.size() < m_keep) {
        m_best.push(hit);
    } else if (m_keep > 0 && hit < m_best.top()) {
        m_best.pop();
        m_best.push(hit);
    }
}

std::vector<int64_t> KXSearchRanking::Best::orderedKeys()
{
    std::vector<int64_t> keys(m_best.size());
    // The worst comes off first, so keys fill from the back; the heap ends up empty.
    for (size_t i = m_best.size(); i > 0; --i) {
        keys[i - 1] = m_best.top().key;
        m_best.pop();
    }
    return keys;
}
