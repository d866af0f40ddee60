#ifndef KXNOTEDRAGFORMATS_H
#define KXNOTEDRAGFORMATS_H

class QMimeData;
class QString;

// Drag data formats shared by the navigation tree and the content lists. The data of
// each is the dragged item's id as UTF-8; a drag carries exactly one of them.
namespace KXNoteDragFormats {

constexpr const char TreeMove[] = "PlainText/TreeMove";   // a folder row of the navigation tree
constexpr const char FileMove[] = "PlainText/FileMove";   // an item of the My Notes list
constexpr const char ShareMove[] = "PlainText/ShareMove"; // an item of the Shared To Me list

// The formats in the order of precedence used when a drag carries several.
constexpr const char* const All[] = {TreeMove, FileMove, ShareMove};

// The first of the formats that mime carries (its index in All), or -1.
int firstFormat(const QMimeData* mime);
// The id carried under that format; empty when there is none.
QString draggedId(const QMimeData* mime, int format);

} // namespace KXNoteDragFormats

#endif
