/*
 * Sets an object name that style sheets can select; a subclass may replace it.
 */
#include "host/kxqlineedit.h"

KXQLineEdit::KXQLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("KXQLineEdit"));
}
