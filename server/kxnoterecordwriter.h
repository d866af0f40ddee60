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
