#include "kxsqlstatement.h"

#include <sqlite3.h>

KXSqlStatement::~KXSqlStatement()
{
    if (!m_stmt)
        return;
    if (!m_inUse) {
        sqlite3_finalize(m_stmt);
        return;
    }
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    *m_inUse = false;
}

KXSqlStatement& KXSqlStatement::bind(int nIndex, const std::string& sValue)
{
    if (m_stmt && sqlite3_bind_text(m_stmt, nIndex, sValue.data(), static_cast<int>(sValue.size()),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bind(int nIndex, int64_t nValue)
{
    if (m_stmt && sqlite3_bind_int64(m_stmt, nIndex, nValue) != SQLITE_OK)
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bindNull(int nIndex)
{
    if (m_stmt && sqlite3_bind_null(m_stmt, nIndex) != SQLITE_OK)
        m_failed = true;
    return *this;
}

bool KXSqlStatement::next()
{
    if (!m_stmt || m_failed)
        return false;
    const int nRc = sqlite3_step(m_stmt);
    if (nRc == SQLITE_ROW)
        return true;
    if (nRc != SQLITE_DONE)
        m_failed = true;
    return false;
}

bool KXSqlStatement::exec()
{
    while (next()) {
    }
    return m_stmt && !m_failed;
}

std::string KXSqlStatement::text(int nColumn) const
{
    const unsigned char* pText = sqlite3_column_text(m_stmt, nColumn);
    if (!pText)
        return std::string();
    return std::string(reinterpret_cast<const char*>(pText),
                       static_cast<size_t>(sqlite3_column_bytes(m_stmt, nColumn)));
}

double KXSqlStatement::real(int nColumn) const
{
    return sqlite3_column_double(m_stmt, nColumn);
}

int64_t KXSqlStatement::integer(int nColumn) const
{
    return sqlite3_column_int64(m_stmt, nColumn);
}

bool KXSqlStatement::isNull(int nColumn) const
{
    return sqlite3_column_type(m_stmt, nColumn) == SQLITE_NULL;
}
