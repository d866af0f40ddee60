#ifndef KXNOTELISTVIEWDELEGATE_H
#define KXNOTELISTVIEWDELEGATE_H

#include "common/kxnotecore_global.h"
#include "host/kxqfont.h"
#include "host/kxstyleditemdelegate.h"

#include <QColor>

class QListView;
class KXNoteProxyModel;

// The colours a row is drawn in: the light set or the dark one (the theme of
// KXNoteTheme, read when the delegate is made).
struct KXNoteRowColours {
    QColor band;
    QColor litBand;   // selected or under the mouse
    QColor separator;
    QColor title;
    QColor small;     // date, preview, sharer
    QColor focus;     // outline of the current row while the list has the focus

    static KXNoteRowColours forTheme(bool bDark);
};

// Draws a content list row (band, separator, icon, title, date) and opens the
// in-place editor. A row shows its "title" and its "created_at" date unless a
// subclass supplies other texts of its table.
//
// Row geometry: the date line runs from 35 pixels below the row's top to 10 pixels
// above its bottom, so rows must be taller than 45 pixels for it to show; the list
// style sheet makes them 60 pixels high. A row with a preview line (previewText) has
// it under the title and the date below it; such lists are 76 pixels high.
class KXNOTECORE_EXPORT KXNoteListViewDelegate : public KXStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXNoteListViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The painted band of a row, and the title and date rectangles inside it.
    QRect bandRect(const QStyleOptionViewItem& option) const;
    static QRect titleRect(const QRect& band);
    static QRect dateRect(const QRect& band);
    static QRect previewRect(const QRect& band);
    // The date's place in a row that shows a preview line.
    static QRect dateRectBelowPreview(const QRect& band);

protected:
    virtual void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual QString titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const;
    virtual QString dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const;
    virtual int titleRightMargin() const;
    // A line of the row's text under the title; none by default.
    virtual QString previewText(const QModelIndex& index, KXNoteProxyModel* proxy) const;

    // The row's field as the table holds it; empty when the field is missing.
    static QString fieldText(const QModelIndex& index, KXNoteProxyModel* proxy, const QString& sField);
    // The proxy's display text of the row's field ("No Title" for an empty title).
    static QString fieldDisplayText(const QModelIndex& index, KXNoteProxyModel* proxy, const QString& sField);

    // The colours of the theme the delegate was made in.
    const KXNoteRowColours& colours() const { return m_colours; }

    QListView* m_listView = nullptr;
    KXNoteRowColours m_colours;
    KXQFont m_titleFont;
    KXQFont m_smallFont;
};

#endif
