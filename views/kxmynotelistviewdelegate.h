#ifndef KXMYNOTELISTVIEWDELEGATE_H
#define KXMYNOTELISTVIEWDELEGATE_H

#include "kxnotelistviewdelegate.h"

// Row of the My Notes list: the folder or note name and its last change; a note of a
// folder listing also shows the start of its text under its name.
class KXNOTECORE_EXPORT KXMyNoteListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXMyNoteListViewDelegate(QObject* parent = nullptr);

protected:
    QString titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
    QString dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
    QString previewText(const QModelIndex& index, KXNoteProxyModel* proxy) const override;
};

#endif
