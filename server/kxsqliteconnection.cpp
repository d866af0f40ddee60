/*
 * Runs the service's SQL on an SQLite file through one sqlite3 handle and a cache of prepared
 * statements keyed by their text. open must succeed before anything is prepared or executed.
 * prepare lends out a cached statement and marks it in use; release resets it and clears the mark,
 * so the next prepare of that text can reuse it. Transactions are plain BEGIN, COMMIT and ROLLBACK
 * statements, and a committed write is reported through noteWrite.
 */
#include "server/kxsqliteconnection.h"

#include "server/kxsearchtokenizer.h"

#include <sqlite3.h>

// An SQLite statement; a cached one stays prepared between borrows.
class KXSqliteStatement : public KXSqlStatementImpl
{
public:
    // Takes over pStmt: the destructor finalizes it, so nobody else may.
    explicit KXSqliteStatement(sqlite3_stmt* pStmt) : m_stmt(pStmt) {}
    ~KXSqliteStatement() override { sqlite3_finalize(m_stmt); }

    bool bindText(int nIndex, const std::string& sValue) override
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so sValue may be gone
        // before step. An empty string binds as empty text, not as NULL.
        return sqlite3_bind_text(m_stmt, nIndex, sValue.data(), static_cast<int>(sValue.size()), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    bool bindBlob(int nIndex, const std::string& sBytes) override
    {
        return sqlite3_bind_blob(m_stmt, nIndex, sBytes.data(), static_cast<int>(sBytes.size()), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    bool bindInteger(int nIndex, int64_t nValue) override
    {
        return sqlite3_bind_int64(m_stmt, nIndex, nValue) == SQLITE_OK;
    }
    bool bindNull(int nIndex) override { return sqlite3_bind_null(m_stmt, nIndex) == SQLITE_OK; }
    bool bindPointer(int nIndex, void* pValue, const char* sType) override
    {
        // No destructor is passed, so the caller still owns pValue and must keep it alive while it
        // is bound. SQLite keeps the sType pointer itself, and the reading function must ask for
        // the same type name.
        return sqlite3_bind_pointer(m_stmt, nIndex, pValue, sType, nullptr) == SQLITE_OK;
    }
    Step step() override
    {
        const int nRc = sqlite3_step(m_stmt);
        // Everything except a row or a normal end becomes Error, including a busy timeout or a
        // failed constraint.
        return nRc == SQLITE_ROW ? Row : nRc == SQLITE_DONE ? Done : Error;
    }
    std::string text(int nColumn) const override
    {
        // The text is fetched before its length, because column_text may convert the value and
        // column_bytes must count the converted form. The pointer is valid only until the next
        // step, reset or conversion, hence the copy. NULL reads as empty text; isNull tells the
        // two apart.
        const unsigned char* pText = sqlite3_column_text(m_stmt, nColumn);
        if (!pText)
            return std::string();
        return std::string(reinterpret_cast<const char*>(pText),
                           static_cast<size_t>(sqlite3_column_bytes(m_stmt, nColumn)));
    }
    void readText(int nColumn, std::string& sOut) const override
    {
        const unsigned char* pText = sqlite3_column_text(m_stmt, nColumn);
        if (!pText) {
            sOut.clear();
            return;
        }
        // assign can reuse the capacity sOut already has, which saves an allocation per row when
        // the caller passes the same string again.
        sOut.assign(reinterpret_cast<const char*>(pText), static_cast<size_t>(sqlite3_column_bytes(m_stmt, nColumn)));
    }
    void appendText(int nColumn, std::string& sOut) const override
    {
        const unsigned char* pText = sqlite3_column_text(m_stmt, nColumn);
        if (pText)
            sOut.append(reinterpret_cast<const char*>(pText), static_cast<size_t>(sqlite3_column_bytes(m_stmt, nColumn)));
    }
    std::string blob(int nColumn) const override
    {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL; both give an
        // empty string.
        const void* pBytes = sqlite3_column_blob(m_stmt, nColumn);
        if (!pBytes)
            return std::string();
        return std::string(static_cast<const char*>(pBytes),
                           static_cast<size_t>(sqlite3_column_bytes(m_stmt, nColumn)));
    }
    int64_t integer(int nColumn) const override { return sqlite3_column_int64(m_stmt, nColumn); }
    double real(int nColumn) const override { return sqlite3_column_double(m_stmt, nColumn); }
    bool isNull(int nColumn) const override { return sqlite3_column_type(m_stmt, nColumn) == SQLITE_NULL; }
    void release() override
    {
        // The reset ends a query left halfway, which would otherwise hold its read snapshot open.
        // It keeps the bound values, so they are cleared separately, lest the next borrower
        // inherit them.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        inUse = false;
    }

    // Set by prepare while the statement is lent out; a second borrower would otherwise reset or
    // rebind a query still being read.
    bool inUse = false;

private:
    sqlite3_stmt* m_stmt;
};

KXSqliteConnection::KXSqliteConnection() = default;

KXSqliteConnection::~KXSqliteConnection()
{
    // Statements go before the handle: sqlite3_close refuses with SQLITE_BUSY while any is not
    // finalized.
    m_cache.clear();
    if (m_db)
        sqlite3_close(m_db);
}

bool KXSqliteConnection::open(const std::string& sPath, std::string& sError)
{
    // SQLite's memory statistics put one process-wide mutex around every allocation,
    // which the connections of all worker threads then queue on. Nothing here reads
    // them; the switch only takes before SQLite's first use in the process (later it
    // fails harmlessly).
    static const bool bConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)bConfigured;
    // NOMUTEX drops SQLite's lock on the connection, so two threads must never use this object at
    // the same time.
    const int nFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(sPath.c_str(), &m_db, nFlags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and is closed by
        // the destructor; it is null only when SQLite could not allocate it.
        sError = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        return false;
    }
    // A statement that meets another connection's lock retries for up to 10 seconds before it
    // fails as busy.
    sqlite3_busy_timeout(m_db, 10000);
    // Every answered write is on disk before the answer leaves (synchronous FULL).
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=FULL")
        || !execute("PRAGMA foreign_keys=ON")) {
        sError = lastError();
        return false;
    }
    if (!KXSearchTokenizer::install(m_db)) {
        sError = "cannot add the note search's functions to the database connection";
        return false;
    }
    return true;
}

KXSqlStatement KXSqliteConnection::prepare(const char* sSql)
{
    // Only a statement nobody holds is lent again. The false marks it as belonging to the cache,
    // unlike the one-off statement below, passed with true.
    auto it = m_cache.find(sSql);
    if (it != m_cache.end() && !it->second->inUse) {
        it->second->inUse = true;
        return KXSqlStatement(it->second.get(), false);
    }
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sSql, -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr) != SQLITE_OK) {
        // On an error pStmt is null, and finalizing null does nothing. The caller gets an empty
        // statement, and the failed text is not cached.
        sqlite3_finalize(pStmt);
        return KXSqlStatement();
    }
    // The same text borrowed twice at once (a nested query) gets a statement of its own.
    if (it != m_cache.end())
        return KXSqlStatement(new KXSqliteStatement(pStmt), true);
    // The map holds the statement by unique_ptr, so the raw pointer lent out stays valid when
    // later texts are added.
    auto& cached = m_cache[sSql];
    cached = std::make_unique<KXSqliteStatement>(pStmt);
    cached->inUse = true;
    return KXSqlStatement(cached.get(), false);
}

bool KXSqliteConnection::execute(const char* sSql)
{
    return sqlite3_exec(m_db, sSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int KXSqliteConnection::userVersion()
{
    KXSqlStatement stmt = prepare("PRAGMA user_version");
    // -1 means the version could not be read; a new database file answers 0.
    return stmt.next() ? static_cast<int>(stmt.integer(0)) : -1;
}

std::string KXSqliteConnection::lastError() const
{
    return m_db ? sqlite3_errmsg(m_db) : "no database";
}

int KXSqliteConnection::changes() const
{
    // Counts only rows the statement changed directly, not those changed by triggers or foreign
    // key actions.
    return sqlite3_changes(m_db);
}

bool KXSqliteConnection::begin(KXSqlTransaction::Kind kind, const std::vector<std::string>&)
{
    // Writers take the write lock at once (IMMEDIATE) and so never deadlock on an upgrade;
    // the file has one writer at a time, whichever accounts it writes.
    return execute(kind == KXSqlTransaction::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

bool KXSqliteConnection::commit(KXSqlTransaction::Kind kind)
{
    // The counter moves only after COMMIT has succeeded, so nobody is told of data that is not yet
    // visible. Read transactions leave it alone.
    if (execute("COMMIT")) {
        if (kind == KXSqlTransaction::Write)
            noteWrite();
        return true;
    }
    // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN on this
    // connection would then fail.
    rollback();
    return false;
}

void KXSqliteConnection::rollback()
{
    // The result is ignored: after some errors SQLite has already rolled back by itself, and
    // ROLLBACK then fails without effect.
    execute("ROLLBACK");
}
