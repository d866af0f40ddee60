#include "server/kxnoteuserstore.h"

#include "server/kxnoteerror.h"
#include "server/kxnotestoresession.h"
#include "server/kxservercrypto.h"
#include "server/kxservertext.h"

namespace {

const char* const rootFolderName = "My Notes";
const char* const orgName = "kxNote local";

const char* const selectUserSql =
    "SELECT id, account, name, avatar_url, org_name, root_folder_id FROM users WHERE account = ?1";

void readUser(const KXSqlStatement& stmt, KXNoteUser& user)
{
    stmt.columns(user.id, user.account, user.name, user.avatarUrl, user.orgName, user.rootFolderId);
}

} // namespace

std::string KXNoteUserStore::newId()
{
    return KXServerCrypto::randomHex(8);
}

bool KXNoteUserStore::isValidAccount(const std::string& sAccount)
{
    // The limit counts bytes, not characters: 128 ASCII letters pass, 65 two-byte letters (130
    // bytes) do not. A name that trimming would change is refused rather than trimmed, so it
    // cannot become a second account beside its trimmed form.
    return !sAccount.empty() && sAccount.size() <= 128 && KXServerText::isValidUtf8(sAccount)
           && !KXServerText::hasControlChars(sAccount) && KXServerText::trimmed(sAccount) == sAccount;
}

bool KXNoteUserStore::findUser(KXSqlConnection& connection, const std::string& sAccount, KXNoteUser& user)
{
    KXSqlStatement stmt = connection.prepare(selectUserSql);
    stmt.bind(1, sAccount);
    if (!stmt.next())
        return false;
    readUser(stmt, user);
    return true;
}

bool KXNoteUserStore::ensureUser(KXSqlConnection& connection, const std::string& sAccount,
                                 const std::string& sDisplayName, KXNoteUser& user)
{
    // A known account comes back as stored; sDisplayName matters just for a new one.
    if (findUser(connection, sAccount, user))
        return true;
    const int64_t nNow = KXServerText::nowMs();
    user.id = newId();
    user.account = sAccount;
    user.name = sDisplayName.empty() ? sAccount : sDisplayName;
    user.avatarUrl.clear();
    user.orgName = orgName;
    user.rootFolderId = newId();
    // An empty id counts as a failure and is caught before either row is written.
    if (user.id.empty() || user.rootFolderId.empty())
        return false;
    KXSqlStatement insertUser = connection.prepare(
        "INSERT INTO users(id, account, name, avatar_url, org_name, root_folder_id, created_at)"
        " VALUES(?1, ?2, ?3, '', ?4, ?5, ?6)");
    insertUser.bind(1, user.id).bind(2, sAccount).bind(3, user.name).bind(4, user.orgName)
        .bind(5, user.rootFolderId).bind(6, nNow);
    if (!insertUser.exec())
        return false;
    // The user row already names this folder as its root, so both inserts must land together: on
    // false the caller has to abandon the transaction.
    KXSqlStatement insertRoot = connection.prepare(
        "INSERT INTO folders(id, owner_id, parent_id, name, is_root, trashed, created_at, updated_at)"
        " VALUES(?1, ?2, NULL, ?3, 1, 0, ?4, ?4)");
    insertRoot.bind(1, user.rootFolderId).bind(2, user.id).bind(3, rootFolderName).bind(4, nNow);
    return insertRoot.exec();
}

int KXNoteUserStore::issueToken(const std::string& sAccount, bool bForceRefresh, int64_t nTtlMs,
                                KXNoteUser& user, std::string& sToken, int64_t& nExpiresAt)
{
    // The account may not exist yet: its name stands for it, so two first sign-ins of one
    // account on two instances make it once.
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {"sign-in:" + sAccount});
    if (!session.isValid())
        return KXNoteError::Internal;
    sToken = KXServerCrypto::randomHex(32);
    if (sToken.empty())
        return KXNoteError::Internal;
    const int64_t nNow = KXServerText::nowMs();
    nExpiresAt = nNow + nTtlMs;
    if (!ensureUser(*session, sAccount, std::string(), user))
        return KXNoteError::Internal;
    KXSqlStatement prune = session->prepare(bForceRefresh
        ? "DELETE FROM tokens WHERE user_id = ?1"
        : "DELETE FROM tokens WHERE user_id = ?1 AND expires_at <= ?2");
    prune.bind(1, user.id);
    if (!bForceRefresh)
        prune.bind(2, nNow);
    KXSqlStatement insert = session->prepare(
        "INSERT INTO tokens(hash, user_id, expires_at, created_at) VALUES(?1, ?2, ?3, ?4)");
    const std::string sHash = KXServerCrypto::sha256Hex(sToken);
    insert.bind(1, sHash).bind(2, user.id).bind(3, nExpiresAt).bind(4, nNow);
    // Old sessions beyond the newest few are ended, so the table cannot grow without end;
    // the new one always stays, whatever else was made in the same millisecond.
    KXSqlStatement cap = session->prepare(
        "DELETE FROM tokens WHERE user_id = ?1 AND hash <> ?3 AND hash NOT IN"
        " (SELECT hash FROM tokens WHERE user_id = ?1 AND hash <> ?3 ORDER BY created_at DESC, key DESC LIMIT ?2)");
    cap.bind(1, user.id).bind(2, MaxTokensPerUser - 1).bind(3, sHash);
    if (!prune.exec() || !insert.exec() || !cap.exec() || !session.commit())
        return KXNoteError::Internal;
    return KXNoteError::Ok;
}

int KXNoteUserStore::takeSign(const std::string& sSign, int64_t nTimeStamp, const std::string& sAccount,
                              int64_t nExpiresAt)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {"sign-in:" + sAccount});
    if (!session.isValid())
        return KXNoteError::Internal;
    // Signs whose stamps left the window can no longer be accepted: they go.
    KXSqlStatement prune = session->prepare("DELETE FROM token_signs WHERE expires_at < ?1");
    prune.bind(1, KXServerText::nowMs());
    KXSqlStatement insert = session->prepare(
        "INSERT INTO token_signs(sign, time_stamp, account, expires_at) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(sign, time_stamp, account) DO NOTHING");
    insert.bind(1, sSign).bind(2, nTimeStamp).bind(3, sAccount).bind(4, nExpiresAt);
    if (!prune.exec() || !insert.exec())
        return KXNoteError::Internal;
    const bool bFirst = session->changes() == 1;
    if (!session.commit())
        return KXNoteError::Internal;
    return bFirst ? KXNoteError::Ok : KXNoteError::BadTokenInBody;
}

int KXNoteUserStore::authenticate(const std::string& sToken, KXNoteUser& user)
{
    if (sToken.empty() || sToken.size() > 256)
        return KXNoteError::NotFound;
    KXNoteServiceDb::Lease connection = m_database.acquire();
    if (!connection.isValid())
        return KXNoteError::Internal;
    KXSqlStatement stmt = connection->prepare(
        "SELECT u.id, u.account, u.name, u.avatar_url, u.org_name, u.root_folder_id"
        " FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.hash = ?1 AND t.expires_at > ?2");
    stmt.bind(1, KXServerCrypto::sha256Hex(sToken)).bind(2, KXServerText::nowMs());
    if (!stmt.next())
        return stmt.failed() ? KXNoteError::Internal : KXNoteError::NotFound;
    readUser(stmt, user);
    return KXNoteError::Ok;
}
