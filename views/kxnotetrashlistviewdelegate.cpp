/*
 * Leaves all drawing to the base delegate and passes on the parent.
 */
#include "views/kxnotetrashlistviewdelegate.h"

KXNoteTrashListViewDelegate::KXNoteTrashListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}
