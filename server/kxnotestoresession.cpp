/*
 * Borrows a connection and begins a transaction on it; isValid() reports whether that worked and
 * has to be asked before count() or the operators, which dereference the lease unchecked.
 */
#include "server/kxnotestoresession.h"

KXNoteStoreSession::KXNoteStoreSession(KXNoteServiceDb& database, KXSqlTransaction::Kind kind)
    : m_lease(database.acquire())
    , m_kind(kind)
{
    if (m_lease.isValid())
        m_transaction.emplace(*m_lease, kind);
}

KXNoteStoreSession::KXNoteStoreSession(KXNoteServiceDb& database, KXSqlTransaction::Kind kind,
                                       const std::vector<std::string>& accounts)
    : m_lease(database.acquire())
    , m_kind(kind)
{
    if (!m_lease.isValid())
        return;
    // Only a writer passes its accounts on; for a Read session the list has no effect.
    if (kind == KXSqlTransaction::Write)
        m_transaction.emplace(*m_lease, accounts);
    else
        m_transaction.emplace(*m_lease, kind);
}

bool KXNoteStoreSession::isValid() const
{
    if (!m_lease.isValid())
        return false;
    // Both constructors fill m_transaction whenever the lease is valid, so it can be dereferenced
    // here.
    return m_kind == KXSqlTransaction::Read || m_transaction->isActive();
}

bool KXNoteStoreSession::count(const char* sSql, const std::string& sId, int64_t& nCount)
{
    KXSqlStatement stmt = m_lease->prepare(sSql);
    stmt.bind(1, sId);
    if (!stmt.next())
        return false;
    nCount = stmt.integer(0);
    return true;
}

bool KXNoteStoreSession::commit()
{
    // Without a lease there is no transaction, and the answer is false.
    return m_transaction && m_transaction->commit();
}
