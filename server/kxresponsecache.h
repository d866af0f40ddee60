#ifndef KXRESPONSECACHE_H
#define KXRESPONSECACHE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Answers of read-only listings, per caller and request target, valid while the
// database's change counter has not moved. The folder loader lists every folder of a
// tree at each start, so repeated listings are mostly served from here.
class KXResponseCache
{
public:
    static const size_t MaxEntries = 512;

    // The stored answer if it was made at nGeneration, else null.
    std::shared_ptr<const std::string> find(const std::string& sKey, uint64_t nGeneration);
    // sBody was computed from a snapshot taken after the counter read nGeneration.
    void store(const std::string& sKey, uint64_t nGeneration, std::string sBody);

private:
    struct Entry {
        uint64_t generation = 0;
        std::shared_ptr<const std::string> body;
    };

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

#endif
