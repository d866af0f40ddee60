#ifndef KXSTYLEDITEMDELEGATE_H
#define KXSTYLEDITEMDELEGATE_H

#include "host/kxnotehost_global.h"

#include <QStyledItemDelegate>

// Item delegate base of the host kit.
class KXNOTEHOST_EXPORT KXStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXStyledItemDelegate(QObject* parent = nullptr);
};

#endif
