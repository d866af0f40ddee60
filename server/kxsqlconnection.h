#ifndef KXSQLCONNECTION_H
#define KXSQLCONNECTION_H

#include "server/kxsqlstatement.h"
#include "server/kxsqltransaction.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One connection to the service's database with its cache of prepared statements; the
// stores are written against this once and each engine implements it (SQLite file,
// PostgreSQL server). A connection is used by one request at a time (the database's
// pool hands it out). SQL is written once in the dialect both engines run: ?N
// parameters, INSERT ... ON CONFLICT, COALESCE, CASE, no engine-only functions; schema
// statements use INTEGER, BLOB and INTEGER PRIMARY KEY AUTOINCREMENT, which the
// PostgreSQL side turns into its own types (see KXSqlDialect).
class KXSqlConnection
{
public:
    enum Engine { SQLite, PostgreSQL };

    KXSqlConnection() = default;
    KXSqlConnection(const KXSqlConnection&) = delete;
    KXSqlConnection& operator=(const KXSqlConnection&) = delete;
    virtual ~KXSqlConnection() = default;

    // A connection of the engine sLocation names: a postgresql:// (or postgres://)
    // address, else the path of an SQLite file.
    static std::unique_ptr<KXSqlConnection> create(const std::string& sLocation);
    static bool isServerAddress(const std::string& sLocation);

    virtual bool open(const std::string& sLocation, std::string& sError) = 0;
    virtual Engine engine() const = 0;
    // The statement for this SQL text, prepared once per connection.
    virtual KXSqlStatement prepare(const char* sSql) = 0;
    // Runs SQL without parameters (schema, pragmas).
    virtual bool execute(const char* sSql) = 0;
    virtual int userVersion() = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    virtual int changes() const = 0;
    virtual std::string lastError() const = 0;
    // False once the connection cannot be used again (the server went away).
    virtual bool isUsable() const { return true; }

    // Transaction control, for KXSqlTransaction. A writer of the accounts named runs
    // alone among the writers of those accounts on every instance (with none named,
    // alone among all writers), so the checks it makes on their data stay true until it
    // commits; a reader sees one snapshot.
    virtual bool begin(KXSqlTransaction::Kind kind, const std::vector<std::string>& accounts) = 0;
    virtual bool commit(KXSqlTransaction::Kind kind) = 0;
    virtual void rollback() = 0;
    // Held while the schema is created or upgraded, so instances starting together
    // upgrade one after the other.
    virtual bool lockSchema(std::string& sError) { (void)sError; return true; }
    virtual void unlockSchema() {}

    // Work every writing transaction does last, inside it, before it commits (keeping
    // derived rows in step); false fails the commit. Set by the database once its schema
    // is current.
    using BeforeCommit = bool (*)(KXSqlConnection& connection);
    void setBeforeCommit(BeforeCommit beforeCommit) { m_beforeCommit = beforeCommit; }
    bool runBeforeCommit() { return !m_beforeCommit || m_beforeCommit(*this); }

    // Rows a writing transaction derives from its changes, gathered while it runs and
    // written once before it commits (the search's vocabulary and grams, see
    // KXSearchIndex::flush): many notes of one account share their words, one row
    // written again and again in one transaction grows a chain of versions on
    // PostgreSQL, and every statement there is a round trip. Dropped when it ends.
    struct Derived {
        std::map<std::string, int64_t> counts;                   // "owner\nword" -> change
        std::vector<std::pair<std::string, std::string>> values; // page id -> its grams
        void clear()
        {
            counts.clear();
            values.clear();
        }
    };
    Derived& derived() { return m_derived; }

    // The thread that borrowed it last (the pool lends it to that thread first).
    std::thread::id lastThread() const { return m_lastThread; }
    void setLastThread(std::thread::id thread) { m_lastThread = thread; }

    // The database's change counter: bumped by every committed write, so cached
    // answers know when they are stale.
    void setGeneration(std::atomic<uint64_t>* pGeneration) { m_generation = pGeneration; }
    // A write committed outside a KXSqlTransaction.
    virtual void noteWrite()
    {
        if (m_generation)
            m_generation->fetch_add(1);
    }

private:
    std::atomic<uint64_t>* m_generation = nullptr;
    Derived m_derived;
    BeforeCommit m_beforeCommit = nullptr;
    std::thread::id m_lastThread;
};

#endif
