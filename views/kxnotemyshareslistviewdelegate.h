#ifndef KXNOTEMYSHARESLISTVIEWDELEGATE_H
#define KXNOTEMYSHARESLISTVIEWDELEGATE_H

#include "kxnotelistviewdelegate.h"

// Row of the My Share list: the shared note's title and when it was shared.
class KXNOTECORE_EXPORT KXNoteMySharesListViewDelegate : public KXNoteListViewDelegate
{
    Q_OBJECT
public:
    explicit KXNoteMySharesListViewDelegate(QObject* parent = nullptr);
};

#endif
