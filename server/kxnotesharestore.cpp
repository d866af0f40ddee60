/*
 * Keeps the shares of pages: creating, changing and ending them for the owner, and listing them
 * for owner and recipient. Each public operation opens its own session on the database, does its
 * checks and statements inside that one transaction, and returns an error code with the answer
 * written to the JSON writer. Leaving early without a commit undoes what was written, so a step
 * that fails needs no clean-up. Because rows may already have gone to the writer when a later step
 * fails, its content counts only when the code is Ok. The listings count a share only while the
 * page has a document outside the bin.
 */
#include "server/kxnotesharestore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotepagehistory.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"

#include <algorithm>
#include <vector>

namespace {

// Columns of a share row as the recipient sees it; ?1 is the recipient.
#define KX_SHARE_SELECT \
    "SELECT s.id, s.owner_id, o.name, d.id, p.id, p.title, s.permission, s.read_amount, s.created_at" \
    " FROM shares s JOIN pages p ON p.id = s.page_id" \
    " JOIN documents d ON d.page_id = p.id AND d.trashed = 0" \
    " JOIN users o ON o.id = s.owner_id WHERE s.user_id = ?1 "

// Reads by position, so the order here has to stay that of KX_SHARE_SELECT; a column added to one
// belongs at the same place in the other.
void readShare(const KXSqlStatement& stmt, KXShareRow& row)
{
    stmt.columns(row.id, row.ownerId, row.ownerName, row.documentId, row.pageId, row.title, row.permission,
                 row.readAmount, row.createdAt);
}

// The callers have just written the key "shares" and go on with further fields, so the whole
// array, brackets included, has to come from writeRows. False means the query broke off, possibly
// after some rows were written.
bool writeShares(KXSqlStatement& stmt, KXJsonWriter& json)
{
    return KXNoteRecordWriter::writeRows<KXShareRow>(stmt, json, readShare, KXNoteRecordWriter::writeShare);
}

// Names joined by newlines (account names hold no control characters), sorted.
void writeNames(KXJsonWriter& json, const std::string& sJoined)
{
    // Splits at each newline: for "Ann\nBob" the first round takes "Ann" and moves to 4, the
    // second finds no newline, so std::min turns npos into the length 7, takes "Bob" and moves to
    // 8, which ends the loop. An empty string is tested for separately, as it would otherwise give
    // one empty name instead of an empty array.
    std::vector<std::string> names;
    for (size_t nFrom = 0; nFrom <= sJoined.size() && !sJoined.empty();) {
        const size_t nAt = std::min(sJoined.find('\n', nFrom), sJoined.size());
        names.push_back(sJoined.substr(nFrom, nAt - nFrom));
        nFrom = nAt + 1;
    }
    // The query joins the names in no fixed order, so sorting keeps the answer the same from call
    // to call. The comparison is by bytes: capitals come before small letters.
    std::sort(names.begin(), names.end());
    json.beginArray();
    for (const std::string& sName : names)
        json.value(sName);
    json.endArray();
}

// A live page of the owner (not in the bin): only its owner may see or change its shares.
bool ownsLivePage(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sPageId)
{
    // The join drops a page whose document is in the bin. A query that fails gives false as well,
    // so callers report it as a page not found.
    KXSqlStatement page = connection.prepare(
        "SELECT p.id FROM pages p JOIN documents d ON d.page_id = p.id AND d.trashed = 0"
        " WHERE p.id = ?1 AND p.owner_id = ?2");
    page.bind(1, sPageId).bind(2, sOwnerId);
    return page.next();
}

// The account a change of one of the owner's live pages' shares is about; an errCode.
int findRecipient(KXNoteStoreSession& session, const KXNoteUser& owner, const std::string& sPageId,
                  const std::string& sAccount, KXNoteUser& recipient)
{
    // The session has to be checked before it is dereferenced below. Callers rely on this check
    // instead of repeating it, and test the result as a condition, which requires Ok to be zero.
    if (!session.isValid())
        return KXNoteError::Internal;
    // An unknown account gives the same code as a page that is missing, binned or someone else's,
    // so the caller can't tell these cases apart. The page is checked first, and the account is
    // looked up only for its owner.
    if (!ownsLivePage(*session, owner.id, sPageId) || !KXNoteUserStore::findUser(*session, sAccount, recipient))
        return KXNoteError::NotFound;
    return KXNoteError::Ok;
}

// Columns of a recipient entry; ?1 is the page.
#define KX_RECIPIENT_SELECT \
    "SELECT u.id, u.name, u.account, s.permission, s.read_amount, s.created_at" \
    " FROM shares s JOIN users u ON u.id = s.user_id WHERE s.page_id = ?1 "

// Reads by position in KX_RECIPIENT_SELECT. A stored permission other than KXShareEdit is shown as
// "read", the lesser right.
void writeRecipient(KXJsonWriter& json, const KXSqlStatement& stmt)
{
    json.beginObject()
        .key("user")
        .beginObject()
        .field("id", stmt.text(0))
        .field("name", stmt.text(1))
        .field("username", stmt.text(2))
        .endObject()
        .field("permission", stmt.integer(3) == KXShareEdit ? "edit" : "read")
        .field("read", stmt.integer(4) != 0)
        .field("created_at", KXServerText::formatTime(stmt.integer(5)))
        .endObject();
}

} // namespace

// Works on the caller's connection and leaves the commit to the caller. It doesn't check that the
// owner has the page or that the user differs from the owner; share() does both before it calls
// this.
bool KXNoteShareStore::insertShare(KXSqlConnection& connection, const std::string& sOwnerId,
                                   const std::string& sPageId, const std::string& sUserId, int nPermission,
                                   std::string& sShareId)
{
    const int64_t nNow = KXServerText::nowMs();
    // There is one row per page and user. Sharing again changes only permission and updated_at: a
    // share made at 100 and repeated at 200 keeps its id, its created_at of 100 and its
    // read_amount, and gets updated_at 200. The conflict clause needs a unique constraint on
    // (page_id, user_id) in the schema.
    KXSqlStatement upsert = connection.prepare(
        "INSERT INTO shares(id, page_id, owner_id, user_id, permission, read_amount, created_at, updated_at)"
        " VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, ?6)"
        " ON CONFLICT(page_id, user_id) DO UPDATE SET permission = excluded.permission,"
        " updated_at = excluded.updated_at");
    const std::string sNewId = KXNoteUserStore::newId();
    upsert.bind(1, sNewId).bind(2, sPageId).bind(3, sOwnerId).bind(4, sUserId).bind(5, nPermission).bind(6, nNow);
    if (sNewId.empty() || !upsert.exec())
        return false;
    // The new id was not stored if the row existed before, so the valid one is read back instead
    // of returning sNewId.
    KXSqlStatement find = connection.prepare("SELECT id FROM shares WHERE page_id = ?1 AND user_id = ?2");
    find.bind(1, sPageId).bind(2, sUserId);
    if (!find.next())
        return false;
    sShareId = find.text(0);
    return true;
}

int KXNoteShareStore::share(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount,
                            int nPermission, KXJsonWriter& json)
{
    // The transaction is declared for the owner's account, whose page and shares it checks and
    // changes.
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {owner.id});
    KXNoteUser recipient;
    if (const int nCode = findRecipient(session, owner, sPageId, sAccount, recipient))
        return nCode;
    // Compared by id after the lookup, so it holds however the account was spelled. A share with
    // oneself would put the owner's own page in the "shared to me" list.
    if (recipient.id == owner.id)
        return KXNoteError::BadRequest;
    std::string sShareId;
    if (!insertShare(*session, owner.id, sPageId, recipient.id, nPermission, sShareId))
        return KXNoteError::Internal;
    // Reads the row as the recipient will see it, so ?1 is the recipient and not the owner. It
    // runs inside the transaction and therefore sees the uncommitted share.
    KXSqlStatement row = session->prepare(KX_SHARE_SELECT "AND s.id = ?2");
    row.bind(1, recipient.id).bind(2, sShareId);
    KXShareRow share;
    if (!row.next())
        return KXNoteError::Internal;
    readShare(row, share);
    // Commits before anything is written to json, so a failed commit leaves the writer untouched.
    if (!session.commit())
        return KXNoteError::Internal;
    KXNoteRecordWriter::writeShare(json, share);
    return KXNoteError::Ok;
}

int KXNoteShareStore::listSharedToMe(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    // Counts with the same live-document condition as the list, in the same session, and without
    // the limit, so the total is that of all pages of the list.
    int64_t nTotal = 0;
    if (!session.count("SELECT COUNT(*) FROM shares s JOIN documents d ON d.page_id = s.page_id AND d.trashed = 0"
                       " WHERE s.user_id = ?1",
                       user.id, nTotal))
        return KXNoteError::Internal;
    // Shares made in the same millisecond are ordered by s.key; without it their order could
    // change between calls, and paging by offset could repeat or skip one. With nStart 20 and
    // nLength 10 the answer holds the 21st to the 30th share.
    KXSqlStatement stmt = session->prepare(KX_SHARE_SELECT "ORDER BY s.created_at DESC, s.key DESC LIMIT ?2 OFFSET ?3");
    stmt.bind(1, user.id).bind(2, nLength).bind(3, nStart);
    json.beginObject().key("shares");
    if (!writeShares(stmt, json))
        return KXNoteError::Internal;
    json.field("total", nTotal).endObject();
    return KXNoteError::Ok;
}

int KXNoteShareStore::unreadState(const KXNoteUser& user, int64_t nSince, KXJsonWriter& json, int64_t& nUnread)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    // Takes neither nSince nor the list's limit into account: with 150 unread shares the list
    // below holds at most 100, while "unread" says 150.
    if (!session.count("SELECT COUNT(*) FROM shares s JOIN documents d ON d.page_id = s.page_id AND d.trashed = 0"
                       " WHERE s.user_id = ?1 AND s.read_amount = 0",
                       user.id, nUnread))
        return KXNoteError::Internal;
    // Compares updated_at, not created_at, so an unread share whose permission changed after
    // nSince is listed again. The comparison is strict: a share updated exactly at nSince is left
    // out.
    KXSqlStatement stmt = session->prepare(
        KX_SHARE_SELECT "AND s.read_amount = 0 AND s.updated_at > ?2 ORDER BY s.created_at DESC, s.key DESC LIMIT 100");
    stmt.bind(1, user.id).bind(2, nSince);
    json.beginObject().key("shares");
    if (!writeShares(stmt, json))
        return KXNoteError::Internal;
    json.field("unread", nUnread).field("timestamp", KXServerText::nowMs()).endObject();
    return KXNoteError::Ok;
}

int KXNoteShareStore::listMyShares(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    int64_t nTotal = 0;
    // The list has one entry per page, so pages are counted and not shares: a page shared with
    // three people adds one to the total.
    if (!session.count("SELECT COUNT(DISTINCT s.page_id) FROM shares s"
                       " JOIN documents d ON d.page_id = s.page_id AND d.trashed = 0 WHERE s.owner_id = ?1",
                       user.id, nTotal))
        return KXNoteError::Internal;
    // Groups the shares by page. A page with three recipients, one of whom has not read it, gives
    // unreadCount 1 and recipientCount 3. Pages are ordered by their earliest share, newest first,
    // with the smallest key deciding between equal times.
    KXSqlStatement stmt = session->prepare(
        "SELECT p.id, p.title, MIN(s.created_at) AS first, SUM(CASE WHEN s.read_amount = 0 THEN 1 ELSE 0 END),"
        " COUNT(*), GROUP_CONCAT(u.name, char(10)) FROM shares s"
        " JOIN pages p ON p.id = s.page_id JOIN documents d ON d.page_id = p.id AND d.trashed = 0"
        " JOIN users u ON u.id = s.user_id"
        " WHERE s.owner_id = ?1 GROUP BY p.id ORDER BY first DESC, MIN(s.key) DESC LIMIT ?2 OFFSET ?3");
    stmt.bind(1, user.id).bind(2, nLength).bind(3, nStart);
    json.beginObject().key("pages").beginArray();
    while (stmt.next()) {
        // The collected and followed fields are constants here; the other values come from the
        // grouped row.
        json.beginObject()
            .field("id", stmt.text(0))
            .field("title", stmt.text(1))
            .field("isCollected", false)
            .field("isFollowed", false)
            .field("followCount", 0)
            .field("created_at", KXServerText::formatTime(stmt.integer(2)))
            .field("unreadCount", stmt.integer(3))
            .field("recipientCount", stmt.integer(4))
            .key("recipients");
        writeNames(json, stmt.text(5));
        json.endObject();
    }
    // next() returns false at the end of the rows and on an error alike; only failed() tells a
    // complete list from one that broke off.
    if (stmt.failed())
        return KXNoteError::Internal;
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}

int KXNoteShareStore::listUsers(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
                                KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    // As in the note search, a control character (a NUL among them) is a blank.
    const std::string sPattern = KXServerText::likePattern(KXServerText::trimmed(KXServerText::controlsAsBlanks(sText)));
// One condition for both the count and the list, so the total can't drift from the rows; ?1 and ?2
// must mean the same in both. The C++ literal '\\' is a single backslash in SQL, and likePattern
// has to escape with that character for a typed % or _ to match itself. Both sides are lowered
// because LIKE respects case on PostgreSQL.
#define KX_USER_WHERE " FROM users WHERE id <> ?1 AND (lower(account) LIKE lower(?2) ESCAPE '\\' OR lower(name) LIKE lower(?2) ESCAPE '\\')"
    KXSqlStatement count = session->prepare("SELECT COUNT(*)" KX_USER_WHERE);
    count.bind(1, user.id).bind(2, sPattern);
    if (!count.next())
        return KXNoteError::Internal;
    const int64_t nTotal = count.integer(0);
    // Names needn't be unique, so the account decides the order among equal ones and keeps paging
    // steady.
    KXSqlStatement stmt = session->prepare("SELECT id, name, account, avatar_url" KX_USER_WHERE
                                           " ORDER BY lower(name), account LIMIT ?3 OFFSET ?4");
#undef KX_USER_WHERE
    stmt.bind(1, user.id).bind(2, sPattern).bind(3, nLength).bind(4, nStart);
    json.beginObject().key("users").beginArray();
    while (stmt.next()) {
        json.beginObject()
            .field("id", stmt.text(0))
            .field("name", stmt.text(1))
            .field("username", stmt.text(2))
            .field("avatar_url", stmt.text(3))
            .endObject();
    }
    if (stmt.failed())
        return KXNoteError::Internal;
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}

int KXNoteShareStore::listRecipients(const KXNoteUser& owner, const std::string& sPageId, int64_t nStart,
                                     int64_t nLength, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    // The queries below filter by page id alone; this check is what keeps other users from reading
    // the recipients of a page.
    if (!ownsLivePage(*session, owner.id, sPageId))
        return KXNoteError::NotFound;
    int64_t nTotal = 0;
    if (!session.count("SELECT COUNT(*) FROM shares WHERE page_id = ?1", sPageId, nTotal))
        return KXNoteError::Internal;
    KXSqlStatement stmt = session->prepare(KX_RECIPIENT_SELECT
                                           "ORDER BY lower(u.name), u.account LIMIT ?2 OFFSET ?3");
    stmt.bind(1, sPageId).bind(2, nLength).bind(3, nStart);
    json.beginObject().key("recipients").beginArray();
    while (stmt.next())
        writeRecipient(json, stmt);
    if (stmt.failed())
        return KXNoteError::Internal;
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}

int KXNoteShareStore::setPermission(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount,
                                    int nPermission, KXJsonWriter& json)
{
    // As in share(), findRecipient also covers a session that could not start.
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {owner.id});
    KXNoteUser recipient;
    if (const int nCode = findRecipient(session, owner, sPageId, sAccount, recipient))
        return nCode;
    // A changed permission counts as news for the recipient's mode-2 poll.
    KXSqlStatement update = session->prepare(
        "UPDATE shares SET permission = ?3, updated_at = ?4 WHERE page_id = ?1 AND user_id = ?2");
    update.bind(1, sPageId).bind(2, recipient.id).bind(3, nPermission).bind(4, KXServerText::nowMs());
    if (!update.exec())
        return KXNoteError::Internal;
    // No row matched, so the page is not shared with that account. Unlike share(), this never
    // creates a share. The count belongs to the last statement run, so it has to be read before
    // another write.
    if (session->changes() == 0)
        return KXNoteError::NotFound;
    // Read back before the commit on the same connection, so the entry already shows the new
    // permission.
    KXSqlStatement row = session->prepare(KX_RECIPIENT_SELECT "AND s.user_id = ?2");
    row.bind(1, sPageId).bind(2, recipient.id);
    if (!row.next())
        return KXNoteError::Internal;
    writeRecipient(json, row);
    return session.commit() ? KXNoteError::Ok : KXNoteError::Internal;
}

int KXNoteShareStore::stopSharing(const KXNoteUser& owner, const std::string& sPageId, const std::string& sAccount)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {owner.id});
    KXNoteUser recipient;
    if (const int nCode = findRecipient(session, owner, sPageId, sAccount, recipient))
        return nCode;
    // The row is deleted, not marked, so sharing again later starts a new one with a new id, a new
    // created_at and read_amount 0.
    KXSqlStatement remove = session->prepare("DELETE FROM shares WHERE page_id = ?1 AND user_id = ?2");
    remove.bind(1, sPageId).bind(2, recipient.id);
    if (!remove.exec())
        return KXNoteError::Internal;
    // Returning here, before the history is touched, means that a call for an account without a
    // share closes no version.
    if (session->changes() == 0)
        return KXNoteError::NotFound;
    // What the page held while shared stays a version of its own.
    if (!KXNotePageHistory::closeVersion(*session, sPageId))
        return KXNoteError::Internal;
    // The deleted share and the closed version become visible together or not at all.
    return session.commit() ? KXNoteError::Ok : KXNoteError::Internal;
}
