#ifndef KXQTABLELINEEDIT_H
#define KXQTABLELINEEDIT_H

#include "host/kxqlineedit.h"

// Line edit for editing inside list and tree rows: selects its text when it opens.
class KXNOTEHOST_EXPORT KXQTableLineEdit : public KXQLineEdit
{
    Q_OBJECT
public:
    explicit KXQTableLineEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

#endif
