#ifndef KXQDIALOG_H
#define KXQDIALOG_H

#include "host/kxnotehost_global.h"

#include <QDialog>

// Base dialog of the host kit.
class KXNOTEHOST_EXPORT KXQDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KXQDialog(QWidget* parent = nullptr);
};

#endif
