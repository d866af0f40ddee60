#include "views/kxnotelistview.h"

#include <QKeyEvent>

namespace {

// The keys that move the current row, and whether they move it down.
struct MoveKey
{
    int key;
    bool down;
};

const MoveKey kMoveKeys[] = {
    {Qt::Key_Up, false},   {Qt::Key_Down, true}, {Qt::Key_Home, false},
    {Qt::Key_End, true},   {Qt::Key_PageUp, false}, {Qt::Key_PageDown, true},
};

const MoveKey* moveKey(int nKey)
{
    for (const MoveKey& entry : kMoveKeys) {
        if (entry.key == nKey)
            return &entry;
    }
    return nullptr;
}

} // namespace

KXNoteListView::KXNoteListView(QWidget* parent)
    : QListView(parent)
{
}

bool KXNoteListView::moveCurrent(int nKey)
{
    if (!moveKey(nKey) || !model())
        return false;
    // The list's own key handling: the same row a key press would reach.
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(&press);
    const QModelIndex after = currentIndex();
    if (!after.isValid() || after == before)
        return false;
    emit currentMovedByKey(after);
    return true;
}

void KXNoteListView::keyPressEvent(QKeyEvent* event)
{
    const bool bEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool bPlain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bEnter && state() != EditingState && currentIndex().isValid() && bPlain) {
        // Not "activated": that also follows a double-click, which opens on its own.
        emit returnPressed(currentIndex());
        event->accept();
        return;
    }
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before) {
        emit currentMovedByKey(after);
        return;
    }
    const MoveKey* key = moveKey(event->key());
    if (key && key->down && bPlain && after.isValid() && model()
        && after.row() == model()->rowCount(after.parent()) - 1)
        emit movedPastLastRow(event->key());
}
