#ifndef KXSEARCHHITROW_H
#define KXSEARCHHITROW_H

#include "service/kxnotesearchhit.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// Draws the lines a search hit adds to its list row: the title with its matches
// emphasised, the folder path (with the date beside it when there is room), and the
// body snippet.
class KXSearchHitRow
{
public:
    // Row height of a hit: title, path and snippet each get a readable line.
    static const int RowHeight = 80;

    // band: the row's visible band; sPath and sDate as they are shown.
    static void paint(QPainter* painter, const QRect& band, const KXNoteSearchHit& hit, const QString& sTitle,
                      const QString& sPath, const QString& sDate, const QFont& titleFont, const QFont& smallFont);

    // The line rectangles inside a band.
    static QRect pathRect(const QRect& band);
    static QRect snippetRect(const QRect& band);

    // Draws marked text on one line from the rectangle's left, matches bold in the
    // match colour, the rest in the painter's pen; cut with an ellipsis at the right.
    static void drawMarked(QPainter* painter, const QRect& rect, const QList<KXNoteSearchHit::Segment>& segments,
                           const QFont& font);

    // segments, their start cut (with "…") when the first match would sit far to the
    // right on a line nWidth pixels wide.
    static QList<KXNoteSearchHit::Segment> withMatchInView(const QList<KXNoteSearchHit::Segment>& segments,
                                                           const QFont& font, int nWidth);

    static QColor matchColor() { return QColor(0x1e, 0x64, 0xd2); }
};

#endif
