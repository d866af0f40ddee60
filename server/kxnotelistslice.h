#ifndef KXNOTELISTSLICE_H
#define KXNOTELISTSLICE_H

#include "server/kxjsonwriter.h"
#include "server/kxnotelistposition.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"

#include <cstdint>
#include <string>

// One part of a folder listing's window — its folders or its notes: which rows it takes,
// and once written, where it ended. A window's rows are read one past its limit, so it
// knows whether another follows without counting what lies after it.
struct KXNoteListSlice {
    // Bytes a window (or any page of a paged answer) may reach before it ends early; it
    // holds one entry at least. Folder records carry their ancestors' ids and names, so
    // a page of deep folders would grow without end otherwise.
    static const size_t MaxPageBytes = 4 * 1024 * 1024;

    // The forms of a part's statement, the folder bound as ?1: all its rows; sWhole +
    // " LIMIT ?2 OFFSET ?3"; and the rows after a place, bound from ?2 on (a folder's
    // name, or a note's change and page key), the limit last.
    struct Sql {
        const char* whole;
        const char* byOffset;
        const char* afterPlace;
    };

    int64_t limit = -1;        // rows to write (fewer once they hold MaxPageBytes); -1: all
    int64_t offset = 0;        // rows passed first, when after is Start
    KXNoteListPosition after;  // else the rows after this place
    // Out: rows written, the place of the last of them, and whether another follows.
    int64_t written = 0;
    KXNoteListPosition last;
    bool more = false;

    bool isWhole() const { return limit < 0 && offset == 0 && after.kind == KXNoteListPosition::Start; }

    // A whole list goes without a LIMIT: under one, SQLite keeps the rows in a temporary
    // B-tree row by row instead of sorting them once.
    KXSqlStatement prepare(KXSqlConnection& connection, const Sql& sql, const std::string& sFolderId) const;

    // The statement's rows as a JSON array: emit(stmt, json, row) reads one row and writes
    // it, placeOf(row) tells where it stands. False when the statement failed or the answer
    // could not leave.
    template <typename Row, typename Emit, typename PlaceOf>
    bool write(KXSqlStatement& stmt, KXJsonWriter& json, Emit emit, PlaceOf placeOf)
    {
        json.beginArray();
        written = 0;
        more = false;
        Row row;
        const size_t nBegin = json.written();
        while (limit != 0 && stmt.next()) {
            if (written == limit || (limit > 0 && written > 0 && json.written() - nBegin >= MaxPageBytes)) {
                more = true;
                break;
            }
            emit(stmt, json, row);
            ++written;
            if (!json.flushIfFull())
                return false;
        }
        if (written > 0 && limit >= 0)
            last = placeOf(row);
        json.endArray();
        return !stmt.failed();
    }
};

#endif
