#ifndef KXUPLOADSLOTS_H
#define KXUPLOADSLOTS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

// How many uploads each account has under way, up to a limit: an upload takes a slot
// when its headers are in and gives it back when it has been answered, so one account
// cannot make the service hold many large bodies at once. Thread-safe.
class KXUploadSlots
{
public:
    explicit KXUploadSlots(int nPerAccount) : m_perAccount(nPerAccount) {}

    // A slot of the account, held while the returned object lives; null when all of the
    // account's slots are taken.
    std::shared_ptr<void> take(const std::string& sAccount);
    int inUse(const std::string& sAccount) const;

private:
    void giveBack(const std::string& sAccount);

    const int m_perAccount;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_taken;
};

#endif
