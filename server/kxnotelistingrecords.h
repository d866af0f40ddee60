#ifndef KXNOTELISTINGRECORDS_H
#define KXNOTELISTINGRECORDS_H

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXSqlConnection;
class KXSqlStatement;
struct KXNoteListSlice;
struct KXNoteRow;

// The columns a note's record is written from, a note's last change being its own or
// its page's; then its page's key, which orders notes of one millisecond.
#define KX_NOTE_CHANGED "CASE WHEN d.updated_at > p.updated_at THEN d.updated_at ELSE p.updated_at END"
#define KX_NOTE_COLUMNS \
    "d.id, d.owner_id, d.folder_id, d.page_id, p.title, d.created_at, " KX_NOTE_CHANGED " AS changed," \
    " p.preview_text, d.page_key"
#define KX_NOTE_SELECT "SELECT " KX_NOTE_COLUMNS " FROM documents d JOIN pages p ON p.key = d.page_key"

// Every live note's record as a folder listing shows it, kept in the database (table
// note_listings, in the folder's listing order: latest change first, then the page made
// last first), so a listing copies one text per note
// instead of reading and writing each of its fields. Triggers drop a note's record when
// anything it shows changes and queue the note (note_listing_queue); the writing
// transaction renders what it queued just before it commits (renderQueued), so a
// committed state holds every record up to date. A listing that finds the queue not
// empty (a write that bypassed a transaction) reads the notes' own rows instead. SQLite
// only: on PostgreSQL a listing always reads the rows (see schema version 6).
namespace KXNoteListingRecords {

// What the record writer writes now, as a short text (stored in meta): records of
// another format are written again when the database opens.
std::string format();

void readNote(const KXSqlStatement& stmt, KXNoteRow& row);

// Renders the queued notes' records; inside a writing transaction.
bool renderQueued(KXSqlConnection& connection);
// Run once when the database opens (its schema current): records of another format are
// dropped and every live note queued, and whatever is queued is rendered.
bool refresh(KXSqlConnection& connection, std::string& sError);
// A folder's live notes as a JSON array from the kept records, the slice's part of
// them; bServed false, and nothing written, when records are pending. False when a
// statement failed.
bool writeFolder(KXSqlConnection& connection, const std::string& sFolderId, KXJsonWriter& json,
                 KXNoteListSlice& slice, bool& bServed);

} // namespace KXNoteListingRecords

#endif
