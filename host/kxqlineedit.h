#ifndef KXQLINEEDIT_H
#define KXQLINEEDIT_H

#include "host/kxnotehost_global.h"

#include <QLineEdit>

// Line edit of the host kit (object name "KXQLineEdit").
class KXNOTEHOST_EXPORT KXQLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KXQLineEdit(QWidget* parent = nullptr);
};

#endif
