/*
 * Paints list rows and sets up their in-place editor. paint() hands the row to drawRow(), which
 * fills the band, then draws separator, icon, title, optional preview and date, and afterwards
 * adds the focus outline on top. The texts come from virtual methods, so a subclass changes what a
 * row says without repeating the drawing; a non-empty preview also moves the date lower. The
 * rectangles are derived from the band, not from the row itself.
 */
#include "views/kxnotelistviewdelegate.h"

#include "views/kxnoteproxymodel.h"
#include "host/kxnotetheme.h"
#include "host/kxqtablelineedit.h"

#include <QApplication>
#include <QListView>
#include <QPainter>

// Both sets fill the struct by position, so their order must match its fields: band, lit band,
// separator, title, small, focus.
KXNoteRowColours KXNoteRowColours::forTheme(bool bDark)
{
    // Small texts are darker than the band's grey so that thin 11px strokes still
    // reach 4.5:1 on a lit band.
    if (bDark)
        return {QColor(0x24, 0x26, 0x2b), QColor(0x2f, 0x3e, 0x57), QColor(0x3a, 0x3d, 0x44),
                QColor(0xe8, 0xea, 0xed), QColor(0xc4, 0xc8, 0xcf), QColor(0x6c, 0xb4, 0xff)};
    return {QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf5, 0xff), QColor(0xee, 0xee, 0xee),
            QColor(0x4a, 0x4a, 0x4a), QColor(0x5c, 0x5c, 0x5c), QColor(0x0e, 0x88, 0xfc)};
}

// A parent that is not a QListView leaves m_listView null, and bandRect() then keeps the row's own
// width.
KXNoteListViewDelegate::KXNoteListViewDelegate(QObject* parent)
    : KXStyledItemDelegate(parent)
    , m_listView(qobject_cast<QListView*>(parent))
    , m_colours(KXNoteRowColours::forTheme(KXNoteTheme::isDark()))
{
    m_titleFont.setPixelSize(13);
    m_smallFont.setPixelSize(11);
}

void KXNoteListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool bFocus = opt.state & QStyle::State_HasFocus;
    // The flag is read before it is cleared, since drawRow() gets the option without it.
    opt.state &= ~QStyle::State_HasFocus;
    drawRow(painter, opt, index);
    // No style focus frame; the keyboard's row gets an outline in the row's colours.
    if (bFocus && opt.widget && opt.widget->hasFocus()) {
        painter->save();
        painter->setPen(QPen(m_colours.focus, 2));
        painter->setBrush(Qt::NoBrush);
        // The inset keeps the 2-pixel stroke inside the row: in a row 200 wide at x 0 the
        // outline's sides lie at 1 and 198, so the stroke covers 0 to 199.
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

QWidget* KXNoteListViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    // The type must stay the one setEditorData() casts to, or the editor would open without the
    // row's text.
    auto* editor = new KXQTableLineEdit(parent);
    editor->setMaximumHeight(25);
    editor->setMaximumWidth(option.rect.width() - 5);
    return editor;
}

void KXNoteListViewDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<KXQTableLineEdit*>(editor);
    if (edit && index.isValid())
        edit->setText(index.data(Qt::DisplayRole).toString());
}

void KXNoteListViewDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex&) const
{
    // The left inset of 40 keeps the icon visible. The height set here is capped by the editor's
    // maximum: a 60-pixel row asks for 60 - 16 = 44 and gets 25.
    editor->setGeometry(option.rect.adjusted(40, 8, -8, -8));
}

QRect KXNoteListViewDelegate::bandRect(const QStyleOptionViewItem& option) const
{
    // Top and bottom both move up by one, so the band is as high as the row: a 60-pixel row at y 0
    // has its band from -1 to 58. The left edge lies one pixel outside the row.
    QRect band = option.rect.adjusted(-1, -1, -2, -1);
    // The band runs past the viewport's right edge so that no side border shows.
    if (m_listView)
        band.setWidth(m_listView->width() + 2);
    return band;
}

QRect KXNoteListViewDelegate::titleRect(const QRect& band)
{
    return QRect(QPoint(band.x() + 45, band.y() + 10), QPoint(band.right() - 5, band.y() + 35));
}

QRect KXNoteListViewDelegate::dateRect(const QRect& band)
{
    // In a 60-pixel row this leaves 60 - 35 - 10 = 15 pixels for the date.
    return band.adjusted(15, 35, -5, -10);
}

QRect KXNoteListViewDelegate::previewRect(const QRect& band)
{
    // Starts 33 below the band's top, under the 13-pixel title text, though it overlaps the lower
    // end of the title's rectangle; the title is drawn at the top of its own.
    return QRect(QPoint(band.x() + 45, band.y() + 33), QPoint(band.right() - 5, band.y() + 51));
}

QRect KXNoteListViewDelegate::dateRectBelowPreview(const QRect& band)
{
    // In a 76-pixel row this leaves 76 - 51 - 8 = 17 pixels, starting where the preview line ends.
    return band.adjusted(15, 51, -5, -8);
}

void KXNoteListViewDelegate::drawRow(QPainter* painter, const QStyleOptionViewItem& opt,
                                     const QModelIndex& index) const
{
    const QRect band = bandRect(opt);
    // Hovering and selection look the same: either one lights the band.
    const bool lit = opt.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    const KXNoteRowColours& colours = m_colours;
    painter->save();
    painter->setPen(colours.band);
    painter->setBrush(lit ? colours.litBand : colours.band);
    painter->drawRect(band);
    painter->setPen(colours.separator);
    painter->drawLine(band.bottomLeft(), band.bottomRight());

    QStyle* style = QApplication::style();
    const QRect iconRect(QPoint(band.x() + 15, band.y() + 5), QPoint(band.x() + 35, band.y() + 35));
    style->drawItemPixmap(painter, iconRect, Qt::AlignCenter, opt.icon.pixmap(22, 22, QIcon::Normal, QIcon::Off));

    // The text methods take a non-const proxy, hence the cast. With another kind of model the row
    // shows only band, separator and icon.
    auto* proxy = qobject_cast<KXNoteProxyModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (proxy) {
        const QPalette palette = opt.widget ? opt.widget->palette() : opt.palette;
        const QRect title = titleRect(band);
        painter->setPen(colours.title);
        painter->setFont(m_titleFont);
        // Elided with the font it is drawn in, so the ellipsis lands where it is meant to.
        const QString shown = QFontMetrics(m_titleFont).elidedText(titleText(index, proxy), Qt::ElideRight,
                                                                    title.width() - titleRightMargin());
        // NoRole makes the style draw with the painter's current pen; a palette role would replace
        // the colour set above.
        style->drawItemText(painter, title, Qt::AlignLeft, palette, true, shown, QPalette::NoRole);

        painter->setPen(colours.small);
        painter->setFont(m_smallFont);
        const QString preview = previewText(index, proxy);
        if (!preview.isEmpty()) {
            const QRect line = previewRect(band);
            const QString shownPreview = QFontMetrics(m_smallFont).elidedText(preview, Qt::ElideRight, line.width());
            style->drawItemText(painter, line, Qt::AlignLeft | Qt::AlignVCenter, palette, true, shownPreview,
                                QPalette::NoRole);
        }
        style->drawItemText(painter, preview.isEmpty() ? dateRect(band) : dateRectBelowPreview(band),
                            Qt::AlignLeft | Qt::AlignBottom, palette, true, dateText(index, proxy), QPalette::NoRole);
    }
    painter->restore();
}

QString KXNoteListViewDelegate::titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    // The title is read as display text, so the proxy's replacement for an empty title appears;
    // the date is read as stored.
    return fieldDisplayText(index, proxy, QStringLiteral("title"));
}

QString KXNoteListViewDelegate::dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return fieldText(index, proxy, QStringLiteral("created_at"));
}

int KXNoteListViewDelegate::titleRightMargin() const
{
    // Taken off the title's width before eliding, so a larger value in a subclass frees room at
    // the right end.
    return 10;
}

QString KXNoteListViewDelegate::previewText(const QModelIndex&, KXNoteProxyModel*) const
{
    return QString();
}

QString KXNoteListViewDelegate::fieldText(const QModelIndex& index, KXNoteProxyModel* proxy, const QString& sField)
{
    return proxy->fieldText(index, sField);
}

QString KXNoteListViewDelegate::fieldDisplayText(const QModelIndex& index, KXNoteProxyModel* proxy,
                                                 const QString& sField)
{
    const int column = proxy->fieldIndex(sField);
    if (column < 0)
        return QString();
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
}
