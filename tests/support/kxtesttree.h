#ifndef KXTESTTREE_H
#define KXTESTTREE_H

// The navigation tree as the workspace tests use it: rows by name, clicks on rows.
#include <QAbstractItemModel>
#include <QTest>
#include <QTreeView>

namespace KXTestTree {

// The child of parent whose shown name is sName; invalid when there is none.
inline QModelIndex row(const QAbstractItemModel& model, const QString& sName, const QModelIndex& parent = QModelIndex())
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (index.data(Qt::DisplayRole).toString() == sName)
            return index;
    }
    return QModelIndex();
}

// A left click in the middle of the row, scrolled into view first.
inline void click(QTreeView& tree, const QModelIndex& index)
{
    tree.scrollTo(index);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(index).center());
}

} // namespace KXTestTree

#endif
