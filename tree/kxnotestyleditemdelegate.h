#ifndef KXNOTESTYLEDITEMDELEGATE_H
#define KXNOTESTYLEDITEMDELEGATE_H

#include "host/kxstyleditemdelegate.h"

// Row delegate of the folder trees: a compact line editor placed right of the row's
// icon, so the icon stays visible while a folder is renamed.
class KXNoteStyledItemDelegate : public KXStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXNoteStyledItemDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

#endif
