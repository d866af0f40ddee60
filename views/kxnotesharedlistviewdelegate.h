#ifndef KXNOTESHAREDLISTVIEWDELEGATE_H
#define KXNOTESHAREDLISTVIEWDELEGATE_H

#include "views/kxnotelistviewdelegate.h"

#include <QPixmap>

// Row of the Shared To Me list: title and share date, plus an unread dot on the icon
// and the sharer's name on the right of the date line.
class KXNOTECORE_EXPORT KXNoteSharedListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXNoteSharedListViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rectangle of the "From " line in a row's rectangle (the right 40 %).
    static QRect sharerRect(const QRect& row);

private:
    static QString sharerName(const QModelIndex& index, KXNoteProxyModel* proxy);

    QPixmap m_unreadDot;
};

#endif
