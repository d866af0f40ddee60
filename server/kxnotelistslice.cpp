/*
 * Chooses the SQL form that fits a slice and binds its values in that form's order. A place to go
 * on from wins over an offset, which is then ignored.
 */
#include "server/kxnotelistslice.h"

#include <limits>

KXSqlStatement KXNoteListSlice::prepare(KXSqlConnection& connection, const Sql& sql, const std::string& sFolderId) const
{
    // One row past the window tells whether another follows; the largest number is "all"
    // on every engine.
    const int64_t nRead = limit < 0 ? std::numeric_limits<int64_t>::max() : limit + 1;
    switch (after.kind) {
    case KXNoteListPosition::AfterFolder: {
        KXSqlStatement stmt = connection.prepare(sql.afterPlace);
        stmt.bind(1, sFolderId).bind(2, after.folderName).bind(3, nRead);
        return stmt;
    }
    case KXNoteListPosition::AfterNote: {
        KXSqlStatement stmt = connection.prepare(sql.afterPlace);
        stmt.bind(1, sFolderId).bind(2, after.changed).bind(3, after.key).bind(4, nRead);
        return stmt;
    }
    case KXNoteListPosition::Start:
        break;
    }
    // isWhole() decides both the text and the binds, so they agree. Limit 20 with offset 40 binds
    // 21 and 40.
    KXSqlStatement stmt = connection.prepare(isWhole() ? sql.whole : sql.byOffset);
    stmt.bind(1, sFolderId);
    if (!isWhole())
        stmt.bind(2, nRead).bind(3, offset);
    return stmt;
}
