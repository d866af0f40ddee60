#ifndef KXSQLSTATEMENT_H
#define KXSQLSTATEMENT_H

#include <cstdint>
#include <string>

struct sqlite3_stmt;

// A prepared statement borrowed from its connection's cache; every value is bound,
// never spliced into the text. It is reset and unbound when the borrow ends.
class KXSqlStatement
{
public:
    // pInUse: the cache's borrow flag, cleared when this borrow ends; null for a
    // statement of its own, which is finalized instead.
    KXSqlStatement(sqlite3_stmt* pStmt, bool* pInUse) : m_stmt(pStmt), m_inUse(pInUse) {}
    KXSqlStatement(KXSqlStatement&& other) noexcept
        : m_stmt(other.m_stmt), m_inUse(other.m_inUse), m_failed(other.m_failed)
    {
        other.m_stmt = nullptr;
        other.m_inUse = nullptr;
    }
    KXSqlStatement(const KXSqlStatement&) = delete;
    KXSqlStatement& operator=(const KXSqlStatement&) = delete;
    ~KXSqlStatement();

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1, as in the SQL text (?1, ?2, ...).
    KXSqlStatement& bind(int nIndex, const std::string& sValue);
    KXSqlStatement& bind(int nIndex, const char* sValue) { return bind(nIndex, std::string(sValue)); }
    KXSqlStatement& bind(int nIndex, int64_t nValue);
    KXSqlStatement& bind(int nIndex, int nValue) { return bind(nIndex, static_cast<int64_t>(nValue)); }
    KXSqlStatement& bindNull(int nIndex);

    // The next row; false at the end or on an error (see failed()).
    bool next();
    // Runs to the end; true when the statement completed.
    bool exec();
    bool failed() const { return m_failed; }

    std::string text(int nColumn) const;
    int64_t integer(int nColumn) const;
    double real(int nColumn) const;
    bool isNull(int nColumn) const;

    // Reads the row's columns, from the first on, into the given fields in order: a
    // string takes the text, an integer the number, a bool whether it is non-zero.
    template <typename... Fields>
    void columns(Fields&... fields) const
    {
        int nColumn = 0;
        (column(nColumn++, fields), ...);
    }

private:
    void column(int nColumn, std::string& sValue) const { sValue = text(nColumn); }
    void column(int nColumn, int64_t& nValue) const { nValue = integer(nColumn); }
    void column(int nColumn, int& nValue) const { nValue = static_cast<int>(integer(nColumn)); }
    void column(int nColumn, bool& bValue) const { bValue = integer(nColumn) != 0; }

    sqlite3_stmt* m_stmt = nullptr;
    bool* m_inUse = nullptr;
    bool m_failed = false;
};

#endif
