/*
 * Creates the line editor for renaming a row in place and fits it into the row's rectangle.
 */
#include "tree/kxnotestyleditemdelegate.h"

#include "host/kxqlineedit.h"

KXNoteStyledItemDelegate::KXNoteStyledItemDelegate(QObject* parent)
    : KXStyledItemDelegate(parent)
{
}

QWidget* KXNoteStyledItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    auto* editor = new KXQLineEdit(parent);
    editor->setMaximumHeight(28);
    return editor;
}

void KXNoteStyledItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const
{
    // A row 200 wide and 40 high gives an editor 173 wide and 28 high, which just meets the
    // maximum height set in createEditor.
    if (editor)
        editor->setGeometry(option.rect.adjusted(26, 6, -1, -6));
}
