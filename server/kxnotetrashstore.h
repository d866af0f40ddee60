#ifndef KXNOTETRASHSTORE_H
#define KXNOTETRASHSTORE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// The recycle bin: deleted notes and empty folders, with restore, delete for good and empty.
class KXNoteTrashStore
{
public:
    explicit KXNoteTrashStore(KXNoteServiceDb& database) : m_database(database) {}

    // data = {"trashes":[...], "total":N}, newest first, with "next" (where the next page
    // starts) when more follow; a page ends early once it holds
    // KXNoteFolderStore::MaxPageBytes.
    int list(const KXNoteUser& user, int64_t nStart, int64_t nLength, KXJsonWriter& json);
    // Back into its folder, or into the root when that folder is gone. A folder whose
    // name is taken there meanwhile comes back as "name (2)", "name (3)", ...
    int restore(const KXNoteUser& user, int64_t nId);
    int remove(const KXNoteUser& user, int64_t nId);
    int empty(const KXNoteUser& user);

    // Inside the caller's transaction: records a deleted item with its folder's path.
    static bool addEntry(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sOriginId,
                         int nType, const std::string& sTitle, const std::string& sParentId);

private:
    // 0, NotFound, or Internal.
    static int removeEntry(KXSqlConnection& connection, const std::string& sOwnerId, int64_t nId);

    KXNoteServiceDb& m_database;
};

#endif
