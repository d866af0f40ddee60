#ifndef KXSQLTRANSACTION_H
#define KXSQLTRANSACTION_H

#include <string>
#include <vector>

class KXSqlConnection;

// One transaction on a connection: rolled back unless commit() succeeded, so a request
// that fails half-way stores nothing. A writer takes its write lock when it begins and
// holds it until it ends (see KXSqlConnection::begin): a writer of everything runs alone;
// a writer of some accounts runs alone among the writers of those accounts.
class KXSqlTransaction
{
public:
    enum Kind { Read, Write };
    // A reader, or (Write) a writer of everything: schema steps, seeding.
    KXSqlTransaction(KXSqlConnection& connection, Kind kind);
    // A writer that changes only what these accounts own (their user ids, or another
    // text that stands for one account; one or two of them).
    KXSqlTransaction(KXSqlConnection& connection, const std::vector<std::string>& accounts);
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
