#ifndef KXNOTEDOCUMENTSTORE_H
#define KXNOTEDOCUMENTSTORE_H

#include "server/kxnoterows.h"

struct KXNoteListSlice;
#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// The user's notes: create, move, delete (to the bin), search, and copy of a readable
// page into one of the user's folders. Each note owns one page; its title is the page's.
class KXNoteDocumentStore
{
public:
    explicit KXNoteDocumentStore(KXNoteServiceDb& database) : m_database(database) {}

    // sBody: the new page's body, already sanitised (empty for a new blank note).
    int createNote(const KXNoteUser& user, const std::string& sFolderId, const std::string& sTitle,
                   KXJsonWriter& json, const std::string& sBody = std::string());
    int moveNote(const KXNoteUser& user, const std::string& sNoteId, const std::string& sFolderId);
    int deleteNote(const KXNoteUser& user, const std::string& sNoteId);
    // See KXNoteSearchStore::search.
    int search(const KXNoteUser& user, const std::string& sText, int64_t nStart, int64_t nLength,
               KXJsonWriter& json);
    int copyTo(const KXNoteUser& user, const std::string& sPageId, const std::string& sFolderId,
               KXJsonWriter& json);

    // The live notes of a folder as a JSON array, the slice's part of them (inside the
    // caller's transaction).
    static bool writeFolderNotes(KXSqlConnection& connection, const std::string& sFolderId, KXJsonWriter& json,
                                 KXNoteListSlice& slice);
    // Inserts a page and its note; the new note's row is returned in row.
    static bool insertNote(KXSqlConnection& connection, const std::string& sOwnerId,
                           const std::string& sFolderId, const std::string& sTitle,
                           const std::string& sBody, KXNoteRow& row);

private:
    KXNoteServiceDb& m_database;
};

#endif
