#ifndef KXNOTELISTPOSITION_H
#define KXNOTELISTPOSITION_H

#include <cstdint>
#include <string>

// A place in a folder listing, which runs over the folder's folders by name, then its
// notes latest change first (of one millisecond, the one made last first): the last
// entry a window showed. As a cursor, an opaque URL-safe text, it lets the next request
// start its window right after it, read by key whatever lies before it.
struct KXNoteListPosition {
    enum Kind { Start, AfterFolder, AfterNote };

    Kind kind = Start;
    std::string folderName;  // AfterFolder
    int64_t changed = 0;     // AfterNote: the note's last change (ms since the epoch)
    int64_t key = 0;         // AfterNote: its page's key

    static KXNoteListPosition afterFolder(const std::string& sName);
    static KXNoteListPosition afterNote(int64_t nChanged, int64_t nKey);

    // Empty for Start.
    std::string toCursor() const;
    // False, and position untouched, for a text toCursor() did not make.
    static bool fromCursor(const std::string& sCursor, KXNoteListPosition& position);
};

#endif
