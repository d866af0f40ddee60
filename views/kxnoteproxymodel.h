#ifndef KXNOTEPROXYMODEL_H
#define KXNOTEPROXYMODEL_H

#include "common/kxnotecore_global.h"

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <vector>

class QSqlTableModel;

// Sort proxy over one store table: serves row titles and icons, finds columns by
// field name, sorts by a list of keys and reports in-place edits as signals.
class KXNOTECORE_EXPORT KXNoteProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using SortKeys = QList<QPair<int, Qt::SortOrder>>;

    explicit KXNoteProxyModel(QObject* parent = nullptr);

    using QObject::parent;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void setSourceModel(QAbstractItemModel* source) override;
    // Room for per-view values; nothing uses it yet.
    virtual QVariant extraValue(int nKey) const;

    QSqlTableModel* sourceTable() const { return m_sourceTable; }
    // Source column of a table field, -1 when the table has no such field.
    int fieldIndex(const QString& sField) const;
    // Re-selects the source and loads every row, not only the first batch.
    bool selectAll();
    // Orders rows by the first key, ties by the next, and so on; rows equal in every
    // key keep the order of the source table.
    void setSortKeys(const SortKeys& keys);
    SortKeys sortKeys() const { return m_sortKeys; }
    // Writes a value into a row directly (a title that was saved elsewhere).
    bool setEditData(const QModelIndex& index, const QVariant& value);
    // The row's field as the table holds it, as text; empty when the field is missing.
    QString fieldText(const QModelIndex& index, const QString& sField) const;
    // The first row (column 0) whose field holds sValue; invalid when there is none.
    QModelIndex findRow(const QString& sField, const QString& sValue) const;

signals:
    void finishEdit();
    void finishEdit(QModelIndex index);
    void checkStateChanged(int state);
    void checkedChanged(int state);

public slots:
    void onCheckStateChanged(int state);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    // The row's field value as the table holds it (invalid when the field is missing).
    QVariant fieldValue(const QModelIndex& index, const QString& sField) const;
    bool hasField(const QString& sField) const { return fieldIndex(sField) >= 0; }
    // Field text, or the translated "No Title" when it is empty.
    QString titleOrFallback(const QModelIndex& index, const QString& sField) const;
    // The data of a list whose rows are named by their "title" field: the title (or
    // "No Title") shown, the stored title as tool tip, rowIcon() as the decoration and
    // in place of both texts when the table has no title; other roles as data().
    QVariant titledRowData(const QModelIndex& index, int role) const;
    // The icon of a row in such a list.
    virtual QVariant rowIcon(const QModelIndex& index) const;
    static QString noTitle();

    QPixmap m_folderIcon;
    QPixmap m_noteIcon;

private:
    // The sort keys of every source row, read once per sort instead of once per
    // comparison; any change of the source drops them.
    const QVariant& sortValue(int nSourceRow, int nKey) const;
    void dropSortValues() { m_sortValuesValid = false; }
    void watchSource(QAbstractItemModel* source);

    QSqlTableModel* m_sourceTable = nullptr;
    SortKeys m_sortKeys;
    mutable std::vector<QVariant> m_sortValues;
    mutable bool m_sortValuesValid = false;
    QList<QMetaObject::Connection> m_sourceWatch;
};

#endif
