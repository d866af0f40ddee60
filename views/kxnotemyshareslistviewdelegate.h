#ifndef KXNOTEMYSHARESLISTVIEWDELEGATE_H
#define KXNOTEMYSHARESLISTVIEWDELEGATE_H

#include "views/kxnotelistviewdelegate.h"

// Row of the My Share list: the shared note's title and when it was shared, and on the
// right of the date line who has it and whether they have read it.
class KXNOTECORE_EXPORT KXNoteMySharesListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXNoteMySharesListViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "Bob, Carol" up to two names, "3 people" beyond; empty without recipients.
    static QString recipientsText(const QString& sNames, int nCount);
    // "unread", "read", "all read" or "1/3 read".
    static QString readStateText(int nCount, int nUnread);
    // Both, as the row shows them.
    static QString summaryText(const QString& sNames, int nCount, int nUnread);
    // The rectangle of that line in a row's rectangle: the date line after the date.
    static QRect summaryRect(const QRect& row, int nDateWidth);
};

#endif
