/*
 * Forwards a borrowed statement's calls to its engine and remembers the first failure. A failed
 * bind only sets m_failed, so binds can be chained and the error shows up when next() refuses to
 * step. Without an implementation, binds do nothing and next() and exec() return false.
 */
#include "server/kxsqlstatement.h"

KXSqlStatement::~KXSqlStatement()
{
    // A moved-from statement has no implementation left, so the loan is ended once, by the new
    // holder.
    if (!m_impl)
        return;
    if (m_owned)
        delete m_impl;
    else
        m_impl->release();
}

KXSqlStatement& KXSqlStatement::bind(int nIndex, const std::string& sValue)
{
    if (m_impl && !m_impl->bindText(nIndex, sValue))
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bindBlob(int nIndex, const std::string& sBytes)
{
    if (m_impl && !m_impl->bindBlob(nIndex, sBytes))
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bindPointer(int nIndex, void* pValue, const char* sType)
{
    if (m_impl && !m_impl->bindPointer(nIndex, pValue, sType))
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bind(int nIndex, int64_t nValue)
{
    if (m_impl && !m_impl->bindInteger(nIndex, nValue))
        m_failed = true;
    return *this;
}

KXSqlStatement& KXSqlStatement::bindNull(int nIndex)
{
    if (m_impl && !m_impl->bindNull(nIndex))
        m_failed = true;
    return *this;
}

bool KXSqlStatement::next()
{
    if (!m_impl || m_failed)
        return false;
    switch (m_impl->step()) {
    case KXSqlStatementImpl::Row:
        return true;
    case KXSqlStatementImpl::Done:
        return false;
    case KXSqlStatementImpl::Error:
        break;
    }
    m_failed = true;
    return false;
}

bool KXSqlStatement::exec()
{
    while (next()) {
    }
    // next() returns false both at the end and on an error; m_failed separates the two.
    return m_impl && !m_failed;
}
