/*
 * Adds nothing to QStyledItemDelegate's painting or editing; only forwards the parent.
 */
#include "host/kxstyleditemdelegate.h"

KXStyledItemDelegate::KXStyledItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}
