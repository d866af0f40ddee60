#ifndef KXNOTETRASHPROXYMODEL_H
#define KXNOTETRASHPROXYMODEL_H

#include "views/kxnoteproxymodel.h"

// Proxy of the Recycle Bin list ("notetrash" table); deleted folders show the folder icon.
class KXNOTECORE_EXPORT KXNoteTrashProxyModel : public KXNoteProxyModel
{
    Q_OBJECT
public:
    explicit KXNoteTrashProxyModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    QVariant rowIcon(const QModelIndex& index) const override;
};

#endif
