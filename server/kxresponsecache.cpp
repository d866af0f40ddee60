/*
 * Keeps answers in a recency list with a hash index onto its nodes, all under one mutex. store
 * replaces a key's entry and trims from the tail until the byte total fits; find drops an entry
 * whose generation differs.
 */
#include "server/kxresponsecache.h"

size_t KXResponseCache::costOf(const std::string& sKey, size_t nBodyBytes)
{
    // The key is held twice (list and index) beside the node overheads.
    return 2 * sKey.size() + nBodyBytes + 160;
}

std::shared_ptr<const std::string> KXResponseCache::find(const std::string& sKey, uint64_t nGeneration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_index.find(sKey);
    if (it == m_index.end())
        return nullptr;
    if (it->second->generation != nGeneration) {
        // Worthless after a write: its bytes go back at once.
        erase(it->second);
        return nullptr;
    }
    // Splicing relinks the node without moving it, so the iterator held in m_index stays valid.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    ++m_hits;
    return it->second->body;
}

void KXResponseCache::store(const std::string& sKey, uint64_t nGeneration, std::string sBody)
{
    const size_t nCost = costOf(sKey, sBody.size());
    // With the default 64 MiB the limit is 4 MiB, overhead included. An oversized answer still
    // evicts the key's older entry below.
    const bool bFits = nCost <= m_maxBytes / LargestShare;
    auto body = bFits ? std::make_shared<const std::string>(std::move(sBody)) : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_index.find(sKey);
    if (it != m_index.end())
        erase(it->second);
    if (!bFits)
        return;
    m_lru.push_front(Entry{sKey, nGeneration, std::move(body), nCost});
    m_index.emplace(sKey, m_lru.begin());
    m_bytes += nCost;
    while (m_bytes > m_maxBytes && !m_lru.empty())
        erase(std::prev(m_lru.end()));
}

size_t KXResponseCache::bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

uint64_t KXResponseCache::hits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hits;
}

void KXResponseCache::erase(Lru::iterator it)
{
    // Callers hold m_mutex. The list node goes last because its cost and key are read first.
    m_bytes -= it->cost;
    m_index.erase(it->key);
    m_lru.erase(it);
}
