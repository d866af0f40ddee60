#include "host/kxqdialog.h"

KXQDialog::KXQDialog(QWidget* parent)
    : QDialog(parent)
{
    // No "?" button: the kit's dialogs carry no context help.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}
