#ifndef KXNOTESERVICEDB_H
#define KXNOTESERVICEDB_H

#include "server/kxsqlconnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The service's database — an SQLite file, or a PostgreSQL database that several
// instances share: creates and upgrades the schema (version in PRAGMA user_version, on
// PostgreSQL in the table schema_version) and lends connections to requests, one
// request per connection at a time.
class KXNoteServiceDb
{
public:
    static const int SchemaVersion = 10;

    // A borrowed connection, handed back to the pool when the lease ends.
    class Lease
    {
    public:
        Lease(KXNoteServiceDb* pOwner, std::unique_ptr<KXSqlConnection> connection)
            : m_owner(pOwner), m_connection(std::move(connection)) {}
        Lease(Lease&&) = default;
        ~Lease();
        bool isValid() const { return m_connection != nullptr; }
        KXSqlConnection& operator*() const { return *m_connection; }
        KXSqlConnection* operator->() const { return m_connection.get(); }

    private:
        KXNoteServiceDb* m_owner;
        std::unique_ptr<KXSqlConnection> m_connection;
    };

    KXNoteServiceDb() = default;
    KXNoteServiceDb(const KXNoteServiceDb&) = delete;
    KXNoteServiceDb& operator=(const KXNoteServiceDb&) = delete;

    // Opens (and creates) "kxnote.db" in the directory sLocation, or connects to the
    // postgresql:// address sLocation; false with a message when that fails or the
    // database holds a newer schema than this program knows.
    bool open(const std::string& sLocation, std::string& sError);
    Lease acquire();
    // The file, or the server address without a password.
    const std::string& path() const { return m_shownPath; }
    KXSqlConnection::Engine engine() const { return m_engine; }
    // Changes with every committed write of any instance (see KXSqlConnection::noteWrite).
    uint64_t generation();

private:
    bool migrate(KXSqlConnection& connection, std::string& sError);
    static bool runStep(KXSqlConnection& connection, const char* const* statements, size_t nCount,
                        bool bRebuildsTables, bool (*fill)(KXSqlConnection&, std::string&), std::string& sError);
    void release(std::unique_ptr<KXSqlConnection> connection);
    std::unique_ptr<KXSqlConnection> connect(std::string& sError);

    std::string m_path;
    std::string m_shownPath;
    KXSqlConnection::Engine m_engine = KXSqlConnection::SQLite;
    std::atomic<uint64_t> m_generation{0};
    // What every writing transaction does before it commits, once open() brought the
    // schema to this version (none before).
    std::atomic<KXSqlConnection::BeforeCommit> m_beforeCommit{nullptr};
    // Counts unreadable generations down from the top, so nothing is cached under one.
    std::atomic<uint64_t> m_unknownGeneration{~uint64_t(0)};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<KXSqlConnection>> m_idle;
};

#endif
