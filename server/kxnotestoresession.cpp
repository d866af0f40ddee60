#include "kxnotestoresession.h"

KXNoteStoreSession::KXNoteStoreSession(KXNoteDatabase& database, KXSqlTransaction::Kind kind)
    : m_lease(database.acquire())
    , m_kind(kind)
{
    if (m_lease.isValid())
        m_transaction.emplace(*m_lease, kind);
}

bool KXNoteStoreSession::isValid() const
{
    if (!m_lease.isValid())
        return false;
    return m_kind == KXSqlTransaction::Read || m_transaction->isActive();
}

bool KXNoteStoreSession::commit()
{
    return m_transaction && m_transaction->commit();
}
