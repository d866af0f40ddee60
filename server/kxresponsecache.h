#ifndef KXRESPONSECACHE_H
#define KXRESPONSECACHE_H

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Answers of read-only listings, per caller and normalised request, valid while the
// database's change counter has not moved. The folder loader lists every folder of a
// tree at each start, so repeated listings are mostly served from here. The cache holds
// at most its size in bytes (least recently used out) and never an answer larger than a
// sixteenth of it.
class KXResponseCache
{
public:
    static const size_t DefaultMaxBytes = 64 * 1024 * 1024;
    static const size_t LargestShare = 16;

    explicit KXResponseCache(size_t nMaxBytes = DefaultMaxBytes) : m_maxBytes(nMaxBytes) {}

    // The stored answer if it was made at nGeneration, else null.
    std::shared_ptr<const std::string> find(const std::string& sKey, uint64_t nGeneration);
    // sBody was computed from a snapshot taken after the counter read nGeneration.
    void store(const std::string& sKey, uint64_t nGeneration, std::string sBody);
    // Bytes held now (answers and keys).
    size_t bytes() const;
    size_t maxBytes() const { return m_maxBytes; }
    // Answers find() has handed out so far.
    uint64_t hits() const;

private:
    struct Entry {
        std::string key;
        uint64_t generation = 0;
        std::shared_ptr<const std::string> body;
        size_t cost = 0;
    };
    using Lru = std::list<Entry>;

    static size_t costOf(const std::string& sKey, size_t nBodyBytes);
    void erase(Lru::iterator it);

    const size_t m_maxBytes;
    mutable std::mutex m_mutex;
    Lru m_lru;  // most recently used first
    std::unordered_map<std::string, Lru::iterator> m_index;
    size_t m_bytes = 0;
    uint64_t m_hits = 0;
};

#endif
