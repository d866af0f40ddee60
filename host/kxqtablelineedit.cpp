#include "host/kxqtablelineedit.h"

#include <QTimer>

KXQTableLineEdit::KXQTableLineEdit(QWidget* parent)
    : KXQLineEdit(parent)
{
    setObjectName(QStringLiteral("KXQTableLineEdit"));
    setFrame(false);
}

void KXQTableLineEdit::focusInEvent(QFocusEvent* event)
{
    KXQLineEdit::focusInEvent(event);
    // The mouse press that opened the editor would clear a selection made now.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}
