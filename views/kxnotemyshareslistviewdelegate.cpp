#include "kxnotemyshareslistviewdelegate.h"

KXNoteMySharesListViewDelegate::KXNoteMySharesListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}
