#ifndef KXNOTESERVICEDB_H
#define KXNOTESERVICEDB_H

#include "kxsqlconnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The service's SQLite file: creates and upgrades the schema (version in PRAGMA
// user_version) and lends connections to requests, one request per connection at a time.
class KXNoteServiceDb
{
public:
    static const int SchemaVersion = 2;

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

    // Opens (and creates) "kxnote.db" in sDir; false with a message when that fails or
    // the file holds a newer schema than this program knows.
    bool open(const std::string& sDir, std::string& sError);
    Lease acquire();
    const std::string& path() const { return m_path; }
    // Changes with every committed write (see KXSqlConnection::noteWrite).
    uint64_t generation() const { return m_generation.load(); }

private:
    bool migrate(KXSqlConnection& connection, std::string& sError);
    static bool runStep(KXSqlConnection& connection, const char* const* statements, size_t nCount,
                        bool bRebuildsTables, std::string& sError);
    void release(std::unique_ptr<KXSqlConnection> connection);

    std::string m_path;
    std::atomic<uint64_t> m_generation{0};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<KXSqlConnection>> m_idle;
};

#endif
