#include "kxnoteservicedb.h"

#include "kxsqltransaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const schemaV1[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE users(id TEXT PRIMARY KEY, account TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    " avatar_url TEXT NOT NULL DEFAULT '', org_name TEXT NOT NULL DEFAULT '',"
    " root_folder_id TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE tokens(hash TEXT PRIMARY KEY,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE INDEX tokens_user ON tokens(user_id)",
    "CREATE TABLE folders(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id),"
    " parent_id TEXT, name TEXT NOT NULL, is_root INTEGER NOT NULL DEFAULT 0,"
    " trashed INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX folders_parent ON folders(parent_id, trashed)",
    // The last word on name clashes: two live folders of one parent never share a name.
    "CREATE UNIQUE INDEX folders_name ON folders(parent_id, name) WHERE trashed = 0",
    "CREATE TABLE pages(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',"
    " body TEXT NOT NULL DEFAULT '', plain_text TEXT NOT NULL DEFAULT '',"
    " preview_text TEXT NOT NULL DEFAULT '',"
    " version INTEGER NOT NULL DEFAULT 1, updated_by TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE documents(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, folder_id TEXT NOT NULL,"
    " page_id TEXT NOT NULL UNIQUE REFERENCES pages(id), trashed INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX documents_folder ON documents(folder_id, trashed)",
    "CREATE INDEX documents_owner ON documents(owner_id, trashed)",
    "CREATE TABLE shares(id TEXT PRIMARY KEY,"
    " page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE, owner_id TEXT NOT NULL,"
    " user_id TEXT NOT NULL, permission INTEGER NOT NULL, read_amount INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, UNIQUE(page_id, user_id))",
    "CREATE INDEX shares_user ON shares(user_id, created_at)",
    "CREATE INDEX shares_owner ON shares(owner_id, created_at)",
    "CREATE TABLE trash(id INTEGER PRIMARY KEY AUTOINCREMENT, owner_id TEXT NOT NULL,"
    " origin_id TEXT NOT NULL, origin_type INTEGER NOT NULL, title TEXT NOT NULL,"
    " parent_id TEXT NOT NULL, path_ids TEXT NOT NULL, path_names TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX trash_owner ON trash(owner_id, created_at)",
    "PRAGMA user_version = 1",
};

bool makeDirectory(const std::string& sDir, std::string& sError)
{
    std::string sPath;
    size_t nPos = 0;
    while (nPos != std::string::npos) {
        nPos = sDir.find('/', nPos + 1);
        sPath = sDir.substr(0, nPos);
        if (sPath.empty())
            continue;
        if (mkdir(sPath.c_str(), 0700) != 0 && errno != EEXIST) {
            sError = "cannot create " + sPath + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace

KXNoteServiceDb::Lease::~Lease()
{
    if (m_owner && m_connection)
        m_owner->release(std::move(m_connection));
}

namespace {

// The database and its -wal and -shm files are the owner's alone: made 0600 (SQLite
// gives the -wal and -shm files the mode of the database) and set so when found wider.
bool makePrivateFiles(const std::string& sPath, std::string& sError)
{
    const int fd = ::open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        sError = "cannot create " + sPath + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* sSuffix : {"-wal", "-shm"}) {
        struct stat info {};
        if (::stat((sPath + sSuffix).c_str(), &info) == 0 && (info.st_mode & 077) != 0)
            ::chmod((sPath + sSuffix).c_str(), 0600);
    }
    return true;
}

void warnIfShared(const std::string& sDir)
{
    struct stat info {};
    if (::stat(sDir.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        std::fprintf(stderr,
                     "kxnote-server: warning: the data folder %s can be entered by other users (mode %03o);"
                     " chmod 700 it\n",
                     sDir.c_str(), unsigned(info.st_mode & 0777));
}

} // namespace

bool KXNoteServiceDb::open(const std::string& sDir, std::string& sError)
{
    if (!makeDirectory(sDir, sError))
        return false;
    warnIfShared(sDir);
    m_path = sDir + "/kxnote.db";
    if (!makePrivateFiles(m_path, sError))
        return false;
    auto connection = std::make_unique<KXSqlConnection>();
    connection->setGeneration(&m_generation);
    if (!connection->open(m_path, sError))
        return false;
    if (!migrate(*connection, sError))
        return false;
    release(std::move(connection));
    return true;
}

bool KXNoteServiceDb::migrate(KXSqlConnection& connection, std::string& sError)
{
    const int nVersion = connection.userVersion();
    if (nVersion == SchemaVersion)
        return true;
    if (nVersion > SchemaVersion || nVersion < 0) {
        sError = "the data file has schema version " + std::to_string(nVersion)
                 + ", this program knows up to " + std::to_string(SchemaVersion);
        return false;
    }
    KXSqlTransaction transaction(connection, KXSqlTransaction::Write);
    for (const char* sSql : schemaV1) {
        if (!connection.execute(sSql)) {
            sError = "cannot create the schema: " + connection.lastError();
            return false;
        }
    }
    if (!transaction.commit()) {
        sError = "cannot create the schema: " + connection.lastError();
        return false;
    }
    return true;
}

KXNoteServiceDb::Lease KXNoteServiceDb::acquire()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    auto connection = std::make_unique<KXSqlConnection>();
    connection->setGeneration(&m_generation);
    std::string sError;
    if (!connection->open(m_path, sError))
        return Lease(this, nullptr);
    return Lease(this, std::move(connection));
}

void KXNoteServiceDb::release(std::unique_ptr<KXSqlConnection> connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(connection));
}
