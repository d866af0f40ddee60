#ifndef KXNOTERECORDWRITER_H
#define KXNOTERECORDWRITER_H

#include "server/kxjsonwriter.h"
#include "server/kxnoterows.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"

#include <cstdint>

// Writes rows with exactly the record keys the module's mappers read.
namespace KXNoteRecordWriter {

extern const char* const TenantId;

// sParentPathIds / sParentPathNames: the "/"-joined path of the folder's parent (empty
// for a root folder); the folder's own id and name are appended.
void writeFolder(KXJsonWriter& json, const KXFolderRow& row, const std::string& sParentPathIds,
                 const std::string& sParentPathNames);
// sHighlightedTitle replaces the title (search hits); hits also carry "document_id".
// bPreview adds "preview": the first PreviewChars characters of the page's text on one
// line (folder listings). On SQLite, folder listings keep this record of every note in
// the database (KXNoteListingRecords); a change to what it writes makes them be written
// again at the next start.
void writeNote(KXJsonWriter& json, const KXNoteRow& row, const std::string* pHighlightedTitle = nullptr,
               bool bPreview = false);
const size_t PreviewChars = 80;
// A search hit: the note with its highlighted title, "document_id", "path" and "snippet".
void writeSearchHit(KXJsonWriter& json, const KXNoteRow& row, const std::string& sTitle,
                    const std::string& sPath, const std::string& sSnippet);
// Runs of white space as one blank, then at most nChars characters (UTF-8 kept whole).
std::string oneLinePreview(const std::string& sText, size_t nChars);
void writeShare(KXJsonWriter& json, const KXShareRow& row);
void writeTrash(KXJsonWriter& json, const KXTrashRow& row);
void writeUser(KXJsonWriter& json, const KXNoteUser& user);

// A listing's statement with its key bound as ?1: sWhole for all rows (nLimit < 0 and no
// offset), else sWindow, which is sWhole followed by " LIMIT ?2 OFFSET ?3". A whole list
// goes without a LIMIT: under one, SQLite keeps the rows in a temporary B-tree row by row
// instead of sorting them once.
KXSqlStatement prepareWindow(KXSqlConnection& connection, const char* sWhole, const char* sWindow,
                             const std::string& sKey, int64_t nLimit, int64_t nOffset);

// Writes the statement's rows as a JSON array: readRow(stmt, row) fills a row and
// writeRow(json, row) writes it. False when the statement failed.
template <typename Row, typename ReadRow, typename WriteRow>
bool writeRows(KXSqlStatement& stmt, KXJsonWriter& json, ReadRow readRow, WriteRow writeRow)
{
    json.beginArray();
    Row row;
    while (stmt.next()) {
        readRow(stmt, row);
        writeRow(json, row);
        if (!json.flushIfFull())
            return false;
    }
    json.endArray();
    return !stmt.failed();
}

} // namespace KXNoteRecordWriter

#endif
