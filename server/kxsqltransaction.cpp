#include "kxsqltransaction.h"

#include "kxsqlconnection.h"

KXSqlTransaction::KXSqlTransaction(KXSqlConnection& connection, Kind kind)
    : m_connection(connection)
{
    m_active = m_connection.execute(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

KXSqlTransaction::~KXSqlTransaction()
{
    if (m_active)
        m_connection.execute("ROLLBACK");
}

bool KXSqlTransaction::commit()
{
    if (!m_active)
        return false;
    m_active = false;
    if (m_connection.execute("COMMIT"))
        return true;
    m_connection.execute("ROLLBACK");
    return false;
}
