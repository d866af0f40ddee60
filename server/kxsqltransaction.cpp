/*
 * Begins the transaction in the constructor and ends it once, through commit() or else the
 * destructor's rollback, emptying the connection's derived() on each of these ways out.
 */
#include "server/kxsqltransaction.h"

#include "server/kxsqlconnection.h"

KXSqlTransaction::KXSqlTransaction(KXSqlConnection& connection, Kind kind)
    : m_connection(connection), m_kind(kind)
{
    m_active = m_connection.begin(kind, {});
}

KXSqlTransaction::KXSqlTransaction(KXSqlConnection& connection, const std::vector<std::string>& accounts)
    : m_connection(connection), m_kind(Write)
{
    m_active = m_connection.begin(Write, accounts);
}

KXSqlTransaction::~KXSqlTransaction()
{
    if (m_active) {
        m_connection.rollback();
        m_connection.derived().clear();
    }
}

bool KXSqlTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before anything can fail, so the destructor won't roll back again and a second
    // commit() returns false.
    m_active = false;
    if (m_kind == Write && !m_connection.runBeforeCommit()) {
        m_connection.rollback();
        m_connection.derived().clear();
        return false;
    }
    m_connection.derived().clear();
    return m_connection.commit(m_kind);
}
