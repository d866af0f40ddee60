#include "kxstyleditemdelegate.h"

KXStyledItemDelegate::KXStyledItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}
