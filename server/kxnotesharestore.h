#ifndef KXNOTESHARESTORE_H
#define KXNOTESHARESTORE_H

#include "kxnoterows.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// Notes shared between users: sharing, the "shared to me" list with its unread state,
// and the sharer's own list. Shares of a note in the bin are not listed.
class KXNoteShareStore
{
public:
    explicit KXNoteShareStore(KXNoteServiceDb& database) : m_database(database) {}

    // The owner shares a page with another account (again: the permission is updated).
    int share(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount,
              int nPermission, KXJsonWriter& json);
    // data = {"shares":[...], "total":N}
    int listSharedToMe(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json);
    // data = {"shares":[unread ...], "unread":N, "timestamp":ms}; with nSince > 0 the list
    // holds only shares that arrived after it, "unread" always counts all unread shares.
    int unreadState(const KXNoteUser& user, int64_t nSince, KXJsonWriter& json, int64_t& nUnread);
    // data = {"pages":[summary ...], "total":N}, one summary per shared page.
    int listMyShares(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json);

    static bool insertShare(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sPageId,
                            const std::string& sUserId, int nPermission, std::string& sShareId);

private:
    KXNoteServiceDb& m_database;
};

#endif
