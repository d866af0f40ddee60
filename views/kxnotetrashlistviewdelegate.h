#ifndef KXNOTETRASHLISTVIEWDELEGATE_H
#define KXNOTETRASHLISTVIEWDELEGATE_H

#include "views/kxnotelistviewdelegate.h"

// Row of the Recycle Bin list: the deleted item's title and its date.
class KXNOTECORE_EXPORT KXNoteTrashListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXNoteTrashListViewDelegate(QObject* parent = nullptr);
};

#endif
