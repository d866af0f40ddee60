#ifndef KXNOTEFOLDERSTORE_H
#define KXNOTEFOLDERSTORE_H

#include "server/kxnotelistposition.h"
#include "server/kxnotelistslice.h"
#include "server/kxnoterows.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// A part of a folder listing: length entries from start, folders first (length -1: all);
// from a cursor, the entries after its place instead (start is not used then).
struct KXNoteListWindow {
    int64_t start = 0;
    int64_t length = -1;
    KXNoteListPosition after;
    bool isPaged() const { return length >= 0; }
};

// The user's folder tree: listing, children, create, rename, move, delete (to the bin).
// Every operation returns an errCode; an id that is not the caller's is "not found".
class KXNoteFolderStore
{
public:
    static const size_t MaxNameLength = 255;
    // Levels below the root a folder may lie at (the module's tree/maxDepth walks as deep).
    static const int DefaultMaxDepth = 64;
    // What a create or move beyond the depth returns: answered as NameClash (40009) with
    // depthMessage(), never sent as it is.
    static const int TooDeep = 140009;
    // Bytes a page of the tree may reach before it ends early (it holds one folder at least).
    static const size_t MaxPageBytes = KXNoteListSlice::MaxPageBytes;

    explicit KXNoteFolderStore(KXNoteServiceDb& database) : m_database(database) {}

    void setMaxDepth(int nLevels) { m_maxDepth = nLevels; }
    int maxDepth() const { return m_maxDepth; }
    std::string depthMessage() const;

    using Window = KXNoteListWindow;

    // data = {"folders":[...], "documents":[...], "parent":{...}}, with "total" (folders
    // and notes) when a window was asked for, and "next", the cursor of the entries after
    // the window, when there are any.
    int listFolder(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json,
                   const Window& window = Window());
    // data = [folder, ...]
    int children(const KXNoteUser& user, const std::string& sFolderId, KXJsonWriter& json);
    // data = {"folders":[folder, ...], "total":N}: every folder below sFolderId, level by
    // level (a parent always before its children; siblings in name order, each level in
    // the order of its parents), one page of it, with "next" (where the next page starts)
    // when more follow. A page ends early once it holds MaxPageBytes. Only the page's own
    // folders get their paths written, so a window costs the same wherever it lies.
    int tree(const KXNoteUser& user, const std::string& sFolderId, int64_t nStart, int64_t nLength,
             KXJsonWriter& json);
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

    // Levels below the root (the root is 0); -1 when unknown.
    static int depthOf(KXSqlConnection& connection, const std::string& sFolderId);
    // Levels of live folders below the folder (none: 0), counted up to nAtMost.
    static int heightBelow(KXSqlConnection& connection, const std::string& sFolderId, int nAtMost);

private:
    KXNoteServiceDb& m_database;
    int m_maxDepth = DefaultMaxDepth;
};

#endif
