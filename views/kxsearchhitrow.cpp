#include "kxsearchhitrow.h"

#include "kxnotelistviewdelegate.h"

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

void KXSearchHitRow::paint(QPainter* painter, const QRect& band, const KXNoteSearchHit& hit, const QString& sTitle,
                           const QString& sPath, const QString& sDate, const QFont& titleFont,
                           const QFont& smallFont)
{
    painter->save();
    // The title as the base row draws it, 10 pixels short of its rectangle's right edge.
    const QRect title = KXNoteListViewDelegate::titleRect(band).adjusted(0, 0, -10, 0);
    painter->setPen(QColor(0x4a, 0x4a, 0x4a));
    QList<KXNoteSearchHit::Segment> titleSegments = KXNoteSearchHit::segments(hit.title);
    if (KXNoteSearchHit::plainText(hit.title).isEmpty())
        titleSegments = {{sTitle, false}};
    drawMarked(painter, title.adjusted(0, 0, 0, -(title.height() - QFontMetrics(titleFont).height())),
               titleSegments, titleFont);

    const QRect path = pathRect(band);
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->setFont(smallFont);
    const QFontMetrics small(smallFont);
    const int nDateWidth = small.horizontalAdvance(sDate);
    painter->drawText(path, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sDate);
    const QRect pathText = path.adjusted(0, 0, -(nDateWidth + 12), 0);
    painter->drawText(pathText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      small.elidedText(sPath, Qt::ElideMiddle, pathText.width()));

    QFont snippetFont(smallFont);
    snippetFont.setPixelSize(12);
    painter->setPen(QColor(0x5a, 0x5a, 0x5a));
    drawMarked(painter, snippetRect(band), KXNoteSearchHit::segments(hit.snippet), snippetFont);
    painter->restore();
}
