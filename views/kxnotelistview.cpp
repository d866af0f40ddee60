/*
 * Turns keys pressed in a list into two signals: one for Enter on the current row, one when the
 * key made another row current.
 */
#include "views/kxnotelistview.h"

#include <QKeyEvent>

KXNoteListView::KXNoteListView(QWidget* parent)
    : QListView(parent)
{
}

void KXNoteListView::keyPressEvent(QKeyEvent* event)
{
    const bool bEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (bEnter && state() != EditingState && currentIndex().isValid()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Not "activated": that also follows a double-click, which opens on its own.
        emit returnPressed(currentIndex());
        event->accept();
        return;
    }
    // Persistent, so that it still follows its row if handling the key changes the model.
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before)
        emit currentMovedByKey(after);
}
