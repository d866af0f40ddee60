#include "kxnotelistview.h"

KXNoteListView::KXNoteListView(QWidget* parent)
    : QListView(parent)
{
}
