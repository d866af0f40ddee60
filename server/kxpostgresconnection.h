#ifndef KXPOSTGRESCONNECTION_H
#define KXPOSTGRESCONNECTION_H

#include "server/kxsqlconnection.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pqxx {
class connection_base;
class result;
class transaction_base;
}
class KXPostgresStatement;

// A connection to a PostgreSQL database (libpqxx), the storage of several service
// instances at once. A writer holds a transaction lock of each account whose data it
// changes, so the checks a write makes on that data (a folder move's cycle check, a name
// clash, a page's version) hold until it commits, on every instance, while writers of
// other accounts go on beside it. A writer of everything (schema steps, seeding) holds
// the lock all account writers share, so it runs alone. Readers see one snapshot
// (REPEATABLE READ, read-only). The change counter is a row of the database,
// bumped by every writer before it commits, so the answer caches of all instances see
// each other's writes.
class KXPostgresConnection : public KXSqlConnection
{
public:
    KXPostgresConnection();
    ~KXPostgresConnection() override;

    bool open(const std::string& sAddress, std::string& sError) override;
    Engine engine() const override { return PostgreSQL; }
    KXSqlStatement prepare(const char* sSql) override;
    bool execute(const char* sSql) override;
    int userVersion() override;
    int changes() const override { return m_changes; }
    std::string lastError() const override { return m_error; }
    bool isUsable() const override;
    bool begin(KXSqlTransaction::Kind kind, const std::vector<std::string>& accounts) override;
    bool commit(KXSqlTransaction::Kind kind) override;
    void rollback() override;
    bool lockSchema(std::string& sError) override;
    void unlockSchema() override;
    void noteWrite() override;

    // The shared change counter; false when it cannot be read.
    bool readGeneration(uint64_t& nGeneration);
    // Runs a prepared statement (for KXPostgresStatement): in the open transaction, or
    // on its own when there is none.
    bool run(const std::string& sName, const std::string& sSql, const std::vector<const char*>& params,
             pqxx::result& result);
    // A cursor over a query in the open transaction (none outside one: empty name), its
    // rows CursorBatch at a time.
    static const size_t CursorBatch = 256;
    std::string openCursor(const std::string& sSql, const std::vector<const char*>& params, uint64_t& nSerial);
    bool fetch(const std::string& sCursor, pqxx::result& result);
    void closeCursor(const std::string& sCursor, uint64_t nSerial);

private:
    bool runText(const std::string& sSql);
    void failed(const std::exception& error);

    // libpqxx's connection base has no virtual destructor: the deleter ends the real type.
    struct CloseConnection {
        void operator()(pqxx::connection_base* pConnection) const;
    };
    std::unique_ptr<pqxx::connection_base, CloseConnection> m_connection;
    std::unique_ptr<pqxx::transaction_base> m_transaction;
    std::unordered_map<std::string, std::unique_ptr<KXPostgresStatement>> m_cache;
    std::set<std::string> m_prepared;
    std::string m_error;
    int m_changes = 0;
    uint64_t m_cursors = 0;
    uint64_t m_transactionSerial = 0;
    bool m_broken = false;
};

#endif
