#ifndef KXNOTEFOLDERSTORE_H
#define KXNOTEFOLDERSTORE_H

#include "kxnoterows.h"

#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// The user's folder tree: listing, children, create, rename, move, delete (to the bin).
// Every operation returns an errCode; an id that is not the caller's is "not found".
class KXNoteFolderStore
{
public:
    static const size_t MaxNameLength = 255;

    explicit KXNoteFolderStore(KXNoteServiceDb& database) : m_database(database) {}

    // data = {"folders":[...], "documents":[...], "parent":{...}}
    int listFolder(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json);
    // data = [folder, ...]
    int children(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json);
    int createFolder(const KXNoteUser& user, const std::string& sName, const std::string& sParentId,
                     KXJsonWriter& json);
    int renameFolder(const KXNoteUser& user, const std::string& sFolderId, const std::string& sName);
    int moveFolder(const KXNoteUser& user, const std::string& sFolderId, const std::string& sParentId);
    int deleteFolder(const KXNoteUser& user, const std::string& sFolderId);

    // Shared helpers of the stores; all run inside the caller's transaction.
    // A live folder of the owner.
    static bool loadFolder(KXSqlConnection& connection, const std::string& sOwnerId,
                           const std::string& sFolderId, KXFolderRow& row);
    // "/"-joined ids and names from the root down to the folder itself.
    static bool folderPath(KXSqlConnection& connection, const std::string& sFolderId,
                           std::string& sIds, std::string& sNames);
    // Trims the name and checks it; 0 or BadName.
    static int checkName(const std::string& sRaw, std::string& sName);
    static bool nameTaken(KXSqlConnection& connection, const std::string& sParentId,
                          const std::string& sName, const std::string& sExceptId);
    static bool writeFolderRecord(KXSqlConnection& connection, const KXFolderRow& row, KXJsonWriter& json);

private:
    KXNoteServiceDb& m_database;
};

#endif
