#include "frame/kxnotesearchedit.h"

#include <QKeyEvent>

KXNoteSearchEdit::KXNoteSearchEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void KXNoteSearchEdit::keyPressEvent(QKeyEvent* event)
{
    const int nKey = event->key();
    if (nKey != Qt::Key_Enter && nKey != Qt::Key_Return) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Only the key code counts, so Shift+Return and keypad Enter search too. The
    // key is kept from QLineEdit: returnPressed and editingFinished stay quiet.
    if (!text().isEmpty())
        emit searchKey();
}
