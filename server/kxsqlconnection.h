#ifndef KXSQLCONNECTION_H
#define KXSQLCONNECTION_H

#include "kxsqlstatement.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection with its cache of prepared statements. A connection is used by
// one request at a time (the database's pool hands it out).
class KXSqlConnection
{
public:
    KXSqlConnection() = default;
    KXSqlConnection(const KXSqlConnection&) = delete;
    KXSqlConnection& operator=(const KXSqlConnection&) = delete;
    ~KXSqlConnection();

    bool open(const std::string& sPath, std::string& sError);
    // The statement for this SQL text, prepared once per connection.
    KXSqlStatement prepare(const char* sSql);
    // Runs SQL without parameters (schema, pragmas, transaction control).
    bool execute(const char* sSql);
    int userVersion();
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    std::string lastError() const;
    sqlite3* handle() const { return m_db; }

    // The database's change counter: bumped after every committed write, so cached
    // answers know when they are stale.
    void setGeneration(std::atomic<uint64_t>* pGeneration) { m_generation = pGeneration; }
    void noteWrite()
    {
        if (m_generation)
            m_generation->fetch_add(1);
    }

private:
    sqlite3* m_db = nullptr;
    std::atomic<uint64_t>* m_generation = nullptr;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    std::unordered_map<std::string, Cached> m_cache;
};

#endif
