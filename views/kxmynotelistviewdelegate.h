#ifndef KXMYNOTELISTVIEWDELEGATE_H
#define KXMYNOTELISTVIEWDELEGATE_H

#include "views/kxnotelistviewdelegate.h"

// Row of the My Notes list: the folder or note name and its last change; a note of a
// folder listing also shows the start of its text under its name, its images named. A search hit's row is
// taller and adds its folder path and a snippet of its body (KXSearchHitRow).
class KXNOTECORE_EXPORT KXMyNoteListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXMyNoteListViewDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A row the last search returned, with what the service said of it.
    static bool isSearchHit(const QModelIndex& index);
    // The line a note's preview (the service's "preview") shows: each image the service
    // marked (U+FFFC) as "[Image]" in the interface's language.
    static QString previewLine(const QString& sPreview);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
    QString dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
    QString previewText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
};

#endif
