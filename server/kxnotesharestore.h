#ifndef KXNOTESHARESTORE_H
#define KXNOTESHARESTORE_H

#include "server/kxnoterows.h"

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

    // People the user can share with: every other account whose account or name holds
    // the text (all of them for an empty text). data = {"users":[...], "total":N}.
    int listUsers(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
                  KXJsonWriter& json);
    // The recipients of one of the owner's pages. data = {"recipients":[...], "total":N}.
    int listRecipients(const KXNoteUser& owner, const std::string& sPageId, int64_t nStart, int64_t nLength,
                       KXJsonWriter& json);
    // Changes the permission of an existing share; data = the recipient entry.
    int setPermission(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount,
                      int nPermission, KXJsonWriter& json);
    // Stops sharing the page with that account: it leaves the recipient's lists and
    // unread count in the same transaction.
    int stopSharing(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount);

    static bool insertShare(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sPageId,
                            const std::string& sUserId, int nPermission, std::string& sShareId);

private:
    KXNoteServiceDb& m_database;
};

#endif
