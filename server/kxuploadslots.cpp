/*
 * Counts slots per account under one mutex; the pointer from take() carries a deleter that calls
 * giveBack().
 */
#include "server/kxuploadslots.h"

std::shared_ptr<void> KXUploadSlots::take(const std::string& sAccount)
{
    {
        // Unlocked before the shared_ptr is made: if its allocation throws, the deleter runs at
        // once and locks this mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        int& nTaken = m_taken[sAccount];
        if (nTaken >= m_perAccount) {
            // With a limit of 0, the lookup above has just added this entry.
            if (nTaken == 0)
                m_taken.erase(sAccount);
            return nullptr;
        }
        ++nTaken;
    }
    // The slots outlive every slot they hand out (the server owns both).
    return std::shared_ptr<void>(this, [sAccount](KXUploadSlots* pSlots) { pSlots->giveBack(sAccount); });
}

int KXUploadSlots::inUse(const std::string& sAccount) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_taken.find(sAccount);
    return it == m_taken.end() ? 0 : it->second;
}

void KXUploadSlots::giveBack(const std::string& sAccount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_taken.find(sAccount);
    if (it != m_taken.end() && --it->second <= 0)
        m_taken.erase(it);
}
