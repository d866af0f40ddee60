#include "kxsqltransaction.h"

#include "kxsqlconnection.h"

KXSqlTransaction::KXSqlTransaction(KXSqlConnection& connection, Kind kind)
    : m_connection(connection), m_kind(kind)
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
    if (m_connection.execute("COMMIT")) {
        if (m_kind == Write)
            m_connection.noteWrite();
        return true;
    }
    m_connection.execute("ROLLBACK");
    return false;
}
