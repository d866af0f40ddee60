/*
 * Keeps titles and texts in an SQLite FTS5 table and answers a match expression with the total
 * number of hits and the best row ids. The order of calls is open(), then beginFill(), add() for
 * each row and endFill(), then search(), whose expressions the static helpers build. The insert
 * and search statements are prepared once in open() and shared by later calls, so each use ends
 * with a reset.
 */
#include "tests/support/kxftsreference.h"

#include <sqlite3.h>

namespace {

// The porter tokenizer stems what unicode61 splits, so "connected" and "connection" match each
// other. An index already in the file keeps its rows.
const char* const createSql =
    "CREATE VIRTUAL TABLE IF NOT EXISTS reference USING fts5(title, text, tokenize = 'porter unicode61')";
const char* const insertSql = "INSERT INTO reference(rowid, title, text) VALUES(?1, ?2, ?3)";
const char* const countSql = "SELECT count(*) FROM reference WHERE reference MATCH ?1";
// bm25() gives better matches smaller values, so ascending order puts the best first. A title hit
// weighs ten times a text hit.
const char* const pageSql =
    "SELECT rowid FROM reference WHERE reference MATCH ?1 ORDER BY bm25(reference, 10.0, 1.0) LIMIT ?2";

std::string joined(const std::vector<std::string>& parts, const char* sBetween)
{
    std::string sOut;
    for (const std::string& sPart : parts) {
        if (!sOut.empty())
            sOut += sBetween;
        sOut += sPart;
    }
    return sOut;
}

} // namespace

// Statements go first, since sqlite3_close refuses to close a connection that still has some. Null
// handles are harmless to both calls.
KXFtsReference::~KXFtsReference()
{
    for (sqlite3_stmt* stmt : {m_insert, m_count, m_page})
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

// The table must exist before the statements on it can be prepared. The chain stops at the first
// failure, and the destructor releases what was opened by then.
bool KXFtsReference::open(const std::string& sPath, std::string& sError)
{
    if (sqlite3_open_v2(sPath.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || sqlite3_exec(m_db, createSql, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_db, insertSql, -1, &m_insert, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_db, countSql, -1, &m_count, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_db, pageSql, -1, &m_page, nullptr) != SQLITE_OK) {
        sError = "reference index " + sPath + ": " + (m_db ? sqlite3_errmsg(m_db) : "cannot open");
        return false;
    }
    return true;
}

// Gives 0 for a failed query as well as for an empty index.
int64_t KXFtsReference::rowCount() const
{
    sqlite3_stmt* stmt = nullptr;
    int64_t nRows = 0;
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM reference", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        nRows = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return nRows;
}

// Puts all inserts into one transaction; without it each add() would commit by itself, which is
// far slower.
bool KXFtsReference::beginFill()
{
    return sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool KXFtsReference::add(int64_t nRowId, const std::string& sTitle, const std::string& sText)
{
    sqlite3_bind_int64(m_insert, 1, nRowId);
    sqlite3_bind_text(m_insert, 2, sTitle.c_str(), static_cast<int>(sTitle.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_insert, 3, sText.c_str(), static_cast<int>(sText.size()), SQLITE_TRANSIENT);
    const bool bOk = sqlite3_step(m_insert) == SQLITE_DONE;
    sqlite3_reset(m_insert);
    return bOk;
}

bool KXFtsReference::endFill(std::string& sError)
{
    // One b-tree per column instead of the many segments the inserts left.
    if (sqlite3_exec(m_db, "INSERT INTO reference(reference) VALUES('optimize')", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message is taken before the ROLLBACK, which would replace it. The rollback drops
        // every row added since beginFill().
        sError = std::string("filling the reference index: ") + sqlite3_errmsg(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// The total covers all matches, while the id list stops at nFirst entries.
bool KXFtsReference::search(const std::string& sMatch, size_t nFirst, Answer& answer, std::string& sError)
{
    answer = Answer();
    sqlite3_bind_text(m_count, 1, sMatch.c_str(), static_cast<int>(sMatch.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_page, 1, sMatch.c_str(), static_cast<int>(sMatch.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(m_page, 2, static_cast<int64_t>(nFirst));
    bool bOk = sqlite3_step(m_count) == SQLITE_ROW;
    if (bOk)
        answer.total = sqlite3_column_int64(m_count, 0);
    int rc = SQLITE_DONE;
    while (bOk && (rc = sqlite3_step(m_page)) == SQLITE_ROW)
        answer.first.push_back(sqlite3_column_int64(m_page, 0));
    // Tells the normal end of the rows from an error midway; in the latter case answer may hold
    // part of the ids.
    bOk = bOk && rc == SQLITE_DONE;
    if (!bOk)
        sError = "reference query " + sMatch + ": " + sqlite3_errmsg(m_db);
    sqlite3_reset(m_count);
    sqlite3_reset(m_page);
    return bOk;
}

// Makes an FTS5 string in which operators are plain text. Inner quotes are doubled: say "hi"
// becomes "say ""hi""".
std::string KXFtsReference::quoted(const std::string& sTerm)
{
    std::string sOut = "\"";
    for (const char c : sTerm) {
        if (c == '"')
            sOut += '"';
        sOut += c;
    }
    return sOut + '"';
}

std::string KXFtsReference::allTerms(const std::vector<std::string>& terms)
{
    std::vector<std::string> parts;
    for (const std::string& sTerm : terms)
        parts.push_back(quoted(sTerm));
    return joined(parts, " AND ");
}

// One quoted string, so the words must stand next to each other in this order; allTerms() accepts
// them anywhere in the row.
std::string KXFtsReference::phrase(const std::vector<std::string>& words)
{
    return quoted(joined(words, " "));
}

std::string KXFtsReference::prefix(const std::string& sStart)
{
    // The star has to stand outside the quotes; inside them it would be part of the text and not a
    // prefix search.
    return quoted(sStart) + " *";
}
