/*
 * Paints the title, path and snippet lines of a search hit inside a row's band, with paint as the
 * entry that the other functions serve. Title and snippet arrive as marked text, are split into
 * segments by KXNoteSearchHit and go through drawMarked; the snippet first passes withMatchInView,
 * so that its first match is not pushed off the line. The painter's state is saved first and
 * restored at the end.
 */
#include "views/kxsearchhitrow.h"

#include "views/kxnotelistviewdelegate.h"

#include <QFontMetrics>
#include <QPainter>

QRect KXSearchHitRow::pathRect(const QRect& band)
{
    return QRect(QPoint(band.x() + 45, band.y() + 34), QPoint(band.right() - 5, band.y() + 51));
}

QRect KXSearchHitRow::snippetRect(const QRect& band)
{
    return QRect(QPoint(band.x() + 45, band.y() + 53), QPoint(band.right() - 5, band.y() + 72));
}

void KXSearchHitRow::drawMarked(QPainter* painter, const QRect& rect,
                                const QList<KXNoteSearchHit::Segment>& segments, const QFont& font)
{
    QFont matchFont(font);
    matchFont.setBold(true);
    const QPen textPen = painter->pen();
    int nX = rect.x();
    for (const KXNoteSearchHit::Segment& segment : segments) {
        const QFont& segmentFont = segment.match ? matchFont : font;
        const QFontMetrics metrics(segmentFont);
        // right() is the last pixel inside, hence the + 1: from 45 to 294 there is room for 250
        // pixels.
        const int nRoom = rect.right() + 1 - nX;
        QString sShown = segment.text;
        const bool bCut = metrics.horizontalAdvance(sShown) > nRoom;
        if (bCut)
            sShown = metrics.elidedText(sShown, Qt::ElideRight, nRoom);
        painter->setFont(segmentFont);
        painter->setPen(segment.match ? QPen(matchColor()) : textPen);
        const QRect part(nX, rect.y(), qMax(0, nRoom), rect.height());
        painter->drawText(part, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sShown);
        nX += metrics.horizontalAdvance(sShown);
        if (bCut || nX > rect.right())
            break;
    }
    painter->setPen(textPen);
}

QList<KXNoteSearchHit::Segment> KXSearchHitRow::withMatchInView(const QList<KXNoteSearchHit::Segment>& segments,
                                                                const QFont& font, int nWidth)
{
    // The text before the first match, cut from the front to about a quarter of the line.
    QString sBefore;
    int nFirstMatch = 0;
    while (nFirstMatch < segments.size() && !segments[nFirstMatch].match)
        sBefore += segments[nFirstMatch++].text;
    const QFontMetrics metrics(font);
    if (nFirstMatch == segments.size() || metrics.horizontalAdvance(sBefore) <= nWidth / 3)
        return segments;
    const QString sLead = metrics.elidedText(sBefore, Qt::ElideLeft, nWidth / 4);
    QList<KXNoteSearchHit::Segment> out{{sLead, false}};
    out.append(segments.mid(nFirstMatch));
    return out;
}

void KXSearchHitRow::paint(QPainter* painter, const QRect& band, const KXNoteSearchHit& hit, const QString& sTitle,
                           const QString& sPath, const QString& sDate, const QFont& titleFont,
                           const QFont& smallFont)
{
    painter->save();
    // The title as the base row draws it, 10 pixels short of its rectangle's right edge.
    const QRect title = KXNoteListViewDelegate::titleRect(band).adjusted(0, 0, -10, 0);
    painter->setPen(QColor(0x4a, 0x4a, 0x4a));
    QList<KXNoteSearchHit::Segment> titleSegments = KXNoteSearchHit::segments(hit.title);
    // A hit whose title has no plain text falls back to the row's own title, unmarked.
    if (KXNoteSearchHit::plainText(hit.title).isEmpty())
        titleSegments = {{sTitle, false}};
    // Shrinks the rectangle to the font's height, so the vertical centring in drawMarked leaves
    // the text at the top.
    drawMarked(painter, title.adjusted(0, 0, 0, -(title.height() - QFontMetrics(titleFont).height())),
               titleSegments, titleFont);

    const QRect path = pathRect(band);
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->setFont(smallFont);
    const QFontMetrics small(smallFont);
    // The path comes first: the date joins it on the right when both fit, and a long
    // path loses its upper folders, so the note's own folder stays readable.
    const int nDateRoom = small.horizontalAdvance(sDate) + 12;
    QRect pathText = path;
    // With a 250 pixel line and a date 60 wide, 72 are set aside: a path of up to 178 keeps the
    // date, a wider one takes the whole line and the date is not drawn.
    if (small.horizontalAdvance(sPath) + nDateRoom <= path.width()) {
        painter->drawText(path, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sDate);
        pathText.setRight(path.right() - nDateRoom);
    }
    painter->drawText(pathText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      small.elidedText(sPath, Qt::ElideLeft, pathText.width()));

    QFont snippetFont(smallFont);
    snippetFont.setPixelSize(12);
    painter->setPen(QColor(0x5a, 0x5a, 0x5a));
    const QRect snippet = snippetRect(band);
    drawMarked(painter, snippet, withMatchInView(KXNoteSearchHit::segments(hit.snippet), snippetFont, snippet.width()),
               snippetFont);
    painter->restore();
}
