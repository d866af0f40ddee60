#ifndef KXNOTEUSERSTORE_H
#define KXNOTEUSERSTORE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>

class KXNoteServiceDb;
class KXSqlConnection;

// Accounts and access tokens. A token is handed out once and kept only as its SHA-256.
class KXNoteUserStore
{
public:
    static const int MaxTokensPerUser = 50;

    explicit KXNoteUserStore(KXNoteServiceDb& database) : m_database(database) {}

    // Finds or creates the account (with its root folder) and issues a new token;
    // bForceRefresh ends every earlier token of the account. Returns an errCode.
    int issueToken(const std::string& sAccount, bool bForceRefresh, int64_t nTtlMs,
                   KXNoteUser& user, std::string& sToken, int64_t& nExpiresAt);
    // The owner of a live token: Ok; NotFound for an unknown, ended or expired one;
    // Internal when the storage cannot be read (the token may be good).
    int authenticate(const std::string& sToken, KXNoteUser& user);

    // Records a signed token request as answered: Ok the first time, BadTokenInBody when
    // any instance took it before (until nExpiresAt, after which it is forgotten),
    // Internal when the storage cannot tell.
    int takeSign(const std::string& sSign, int64_t nTimeStamp, const std::string& sAccount, int64_t nExpiresAt);

    static bool isValidAccount(const std::string& sAccount);
    // Inside a write transaction: the account's user, created with a root folder when new.
    static bool ensureUser(KXSqlConnection& connection, const std::string& sAccount,
                           const std::string& sDisplayName, KXNoteUser& user);
    static bool findUser(KXSqlConnection& connection, const std::string& sAccount, KXNoteUser& user);
    // A fresh random id for any stored item.
    static std::string newId();

private:
    KXNoteServiceDb& m_database;
};

#endif
