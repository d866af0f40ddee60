#ifndef KXMYNOTEPROXYMODEL_H
#define KXMYNOTEPROXYMODEL_H

#include "views/kxnoteproxymodel.h"

// Proxy of the My Notes list ("notes" table). An in-place rename is not written to
// the table: it becomes beginSetData, and the view renames on the service first.
class KXNOTECORE_EXPORT KXMyNoteProxyModel : public KXNoteProxyModel
{
    Q_OBJECT
public:
    explicit KXMyNoteProxyModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Only folder rows can be renamed in place; notes are renamed in their page.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void beginSetData(QModelIndex index, QVariant value);
};

#endif
