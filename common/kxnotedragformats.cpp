/*
 * Finds a drag's format as an index into All and reads the id stored under it; a result of -1 can
 * go straight to draggedId, which answers with an empty string.
 */
#include "common/kxnotedragformats.h"

#include <QMimeData>
#include <QString>

namespace KXNoteDragFormats {

int firstFormat(const QMimeData* mime)
{
    if (!mime)
        return -1;
    const int count = int(sizeof(All) / sizeof(All[0]));
    for (int i = 0; i < count; ++i) {
        if (mime->hasFormat(QString::fromLatin1(All[i])))
            return i;
    }
    return -1;
}

QString draggedId(const QMimeData* mime, int format)
{
    const int count = int(sizeof(All) / sizeof(All[0]));
    if (!mime || format < 0 || format >= count)
        return QString();
    return QString::fromUtf8(mime->data(QString::fromLatin1(All[format])));
}

} // namespace KXNoteDragFormats
