#ifndef KXNOTESTORESESSION_H
#define KXNOTESTORESESSION_H

#include "server/kxnoteservicedb.h"
#include "server/kxsqltransaction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a store operation runs in: a connection borrowed from the pool and one
// transaction on it, rolled back unless commit() succeeded. The transaction ends
// before the connection goes back to the pool.
class KXNoteStoreSession
{
public:
    // A reader, or a writer of everything (see KXSqlTransaction).
    KXNoteStoreSession(KXNoteServiceDb& database, KXSqlTransaction::Kind kind);
    // A writer (kind Write) of what these accounts own: the user ids whose folders, notes,
    // pages, shares or bin entries it changes, or whose data its checks read.
    KXNoteStoreSession(KXNoteServiceDb& database, KXSqlTransaction::Kind kind, const std::vector<std::string>& accounts);
    KXNoteStoreSession(const KXNoteStoreSession&) = delete;
    KXNoteStoreSession& operator=(const KXNoteStoreSession&) = delete;

    // A connection was had and, for a writer, its transaction began. A reader whose
    // BEGIN failed still reads: each statement is then consistent on its own.
    bool isValid() const;
    bool commit();
    // Runs a query of one number whose ?1 is sId (a COUNT over the user's rows); false
    // when it brought no row.
    bool count(const char* sSql, const std::string& sId, int64_t& nCount);

    KXSqlConnection& operator*() const { return *m_lease; }
    KXSqlConnection* operator->() const { return m_lease.operator->(); }

private:
    KXNoteServiceDb::Lease m_lease;
    KXSqlTransaction::Kind m_kind;
    std::optional<KXSqlTransaction> m_transaction;
};

#endif
