/*
 * Turns a place in a folder listing into a cursor text and back. The first character tells which
 * kind of place it is and the rest carries its values, so fromCursor() can rebuild through
 * afterFolder() or afterNote() what toCursor() wrote. A text read back is checked to its end
 * before the caller's position is assigned.
 */
#include "server/kxnotelistposition.h"

#include "server/kxnotefolderstore.h"
#include "server/kxservertext.h"

namespace {

// A folder's name as hex digits (two a byte), so the cursor needs no escaping anywhere.
const char HexDigits[] = "0123456789abcdef";

// Gives -1 for anything else, upper-case digits included, since toCursor() writes lower case.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "f" + the name in hex, or "n" + change + "." + key in decimal.
const char FolderMark = 'f';
const char NoteMark = 'n';
// A name of MaxNameLength characters of four bytes each, in hex, and its mark.
const size_t MaxCursorBytes = 1 + 2 * 4 * KXNoteFolderStore::MaxNameLength;

} // namespace

KXNoteListPosition KXNoteListPosition::afterFolder(const std::string& sName)
{
    KXNoteListPosition position;
    position.kind = AfterFolder;
    position.folderName = sName;
    return position;
}

KXNoteListPosition KXNoteListPosition::afterNote(int64_t nChanged, int64_t nKey)
{
    KXNoteListPosition position;
    position.kind = AfterNote;
    position.changed = nChanged;
    position.key = nKey;
    return position;
}

std::string KXNoteListPosition::toCursor() const
{
    // A folder "Ab" gives "f4162"; a note changed at 1700 with key 5 gives "n1700.5".
    switch (kind) {
    case AfterFolder: {
        std::string sCursor(1, FolderMark);
        sCursor.reserve(1 + 2 * folderName.size());
        for (const unsigned char c : folderName) {
            sCursor.push_back(HexDigits[c >> 4]);
            sCursor.push_back(HexDigits[c & 0x0f]);
        }
        return sCursor;
    }
    case AfterNote:
        return std::string(1, NoteMark) + std::to_string(changed) + '.' + std::to_string(key);
    case Start:
        break;
    }
    return std::string();
}

bool KXNoteListPosition::fromCursor(const std::string& sCursor, KXNoteListPosition& position)
{
    if (sCursor.size() < 2 || sCursor.size() > MaxCursorBytes)
        return false;
    const std::string sBody = sCursor.substr(1);
    if (sCursor[0] == FolderMark) {
        if (sBody.size() % 2 != 0)
            return false;
        std::string sName;
        for (size_t i = 0; i < sBody.size(); i += 2) {
            const int nHigh = hexValue(sBody[i]), nLow = hexValue(sBody[i + 1]);
            if (nHigh < 0 || nLow < 0)
                return false;
            sName.push_back(static_cast<char>(nHigh * 16 + nLow));
        }
        // Pairs of hex digits can spell any bytes, so the name is checked before it becomes a
        // position.
        if (!KXServerText::isValidUtf8(sName))
            return false;
        position = afterFolder(sName);
        return true;
    }
    // The test for npos below has to come before the two conversions: npos + 1 wraps to 0, and the
    // whole body would then be read as the key.
    const size_t nDot = sBody.find('.');
    int64_t nChanged = 0, nKey = 0;
    if (sCursor[0] != NoteMark || nDot == std::string::npos || !KXServerText::toInt64(sBody.substr(0, nDot), nChanged)
        || !KXServerText::toInt64(sBody.substr(nDot + 1), nKey))
        return false;
    position = afterNote(nChanged, nKey);
    return true;
}
