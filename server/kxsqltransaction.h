#ifndef KXSQLTRANSACTION_H
#define KXSQLTRANSACTION_H

class KXSqlConnection;

// One transaction on a connection: rolled back unless commit() succeeded, so a request
// that fails half-way stores nothing. A writer takes the write lock when it begins and
// runs alone until it ends (see KXSqlConnection::begin).
class KXSqlTransaction
{
public:
    enum Kind { Read, Write };
    KXSqlTransaction(KXSqlConnection& connection, Kind kind);
    KXSqlTransaction(const KXSqlTransaction&) = delete;
    KXSqlTransaction& operator=(const KXSqlTransaction&) = delete;
    ~KXSqlTransaction();

    bool isActive() const { return m_active; }
    bool commit();

private:
    KXSqlConnection& m_connection;
    Kind m_kind;
    bool m_active = false;
};

#endif
