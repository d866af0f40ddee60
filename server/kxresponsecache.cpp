#include "kxresponsecache.h"

std::shared_ptr<const std::string> KXResponseCache::find(const std::string& sKey, uint64_t nGeneration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(sKey);
    if (it == m_entries.end() || it->second.generation != nGeneration)
        return nullptr;
    return it->second.body;
}

void KXResponseCache::store(const std::string& sKey, uint64_t nGeneration, std::string sBody)
{
    auto body = std::make_shared<const std::string>(std::move(sBody));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stale entries are worthless after any write; dropping all keeps the bound simple.
    if (m_entries.size() >= MaxEntries && !m_entries.count(sKey))
        m_entries.clear();
    m_entries[sKey] = Entry{nGeneration, std::move(body)};
}
