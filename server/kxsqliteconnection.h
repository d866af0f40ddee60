/*
 * Declares the SQLite engine's connection, which owns both the database handle and the cached
 * statements lent out by prepare(). SQLite's own types are only declared ahead, so users of the
 * class need not include sqlite3.h.
 */
#ifndef KXSQLITECONNECTION_H
#define KXSQLITECONNECTION_H

#include "server/kxsqlconnection.h"

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
class KXSqliteStatement;

// A connection to the service's SQLite file (WAL, synchronous FULL, foreign keys on).
class KXSqliteConnection : public KXSqlConnection
{
public:
    KXSqliteConnection();
    ~KXSqliteConnection() override;

    bool open(const std::string& sPath, std::string& sError) override;
    Engine engine() const override { return SQLite; }
    KXSqlStatement prepare(const char* sSql) override;
    bool execute(const char* sSql) override;
    int userVersion() override;
    int changes() const override;
    std::string lastError() const override;
    bool begin(KXSqlTransaction::Kind kind, const std::vector<std::string>& accounts) override;
    bool commit(KXSqlTransaction::Kind kind) override;
    void rollback() override;
    // Still owned by the connection; callers must not close it.
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    // Keyed by the full SQL text, with one statement per text; an extra one for a nested borrow is
    // not stored here.
    std::unordered_map<std::string, std::unique_ptr<KXSqliteStatement>> m_cache;
};

#endif
