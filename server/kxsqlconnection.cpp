#include "kxsqlconnection.h"

#include <sqlite3.h>

KXSqlConnection::~KXSqlConnection()
{
    for (auto& entry : m_cache)
        sqlite3_finalize(entry.second.stmt);
    if (m_db)
        sqlite3_close(m_db);
}

bool KXSqlConnection::open(const std::string& sPath, std::string& sError)
{
    const int nFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(sPath.c_str(), &m_db, nFlags, nullptr) != SQLITE_OK) {
        sError = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(m_db, 10000);
    // Every answered write is on disk before the answer leaves (synchronous FULL).
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=FULL")
        || !execute("PRAGMA foreign_keys=ON")) {
        sError = lastError();
        return false;
    }
    return true;
}

KXSqlStatement KXSqlConnection::prepare(const char* sSql)
{
    auto it = m_cache.find(sSql);
    if (it != m_cache.end() && !it->second.inUse) {
        it->second.inUse = true;
        return KXSqlStatement(it->second.stmt, &it->second.inUse);
    }
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sSql, -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(pStmt);
        return KXSqlStatement(nullptr, nullptr);
    }
    // The same text borrowed twice at once (a nested query) gets a statement of its own.
    if (it != m_cache.end())
        return KXSqlStatement(pStmt, nullptr);
    Cached& cached = m_cache[sSql];
    cached.stmt = pStmt;
    cached.inUse = true;
    return KXSqlStatement(pStmt, &cached.inUse);
}

bool KXSqlConnection::execute(const char* sSql)
{
    return sqlite3_exec(m_db, sSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int KXSqlConnection::userVersion()
{
    KXSqlStatement stmt = prepare("PRAGMA user_version");
    return stmt.next() ? static_cast<int>(stmt.integer(0)) : -1;
}

std::string KXSqlConnection::lastError() const
{
    return m_db ? sqlite3_errmsg(m_db) : "no database";
}

int KXSqlConnection::changes() const
{
    return sqlite3_changes(m_db);
}
