#ifndef KXSHARETOMEPROXYMODEL_H
#define KXSHARETOMEPROXYMODEL_H

#include "views/kxnoteproxymodel.h"

// Proxy of the Shared To Me list ("noteshared" table); editable shares get their own icon.
class KXNOTECORE_EXPORT KXShareToMeProxyModel : public KXNoteProxyModel
{
    Q_OBJECT
public:
    explicit KXShareToMeProxyModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    QVariant rowIcon(const QModelIndex& index) const override;

private:
    QPixmap m_editableNoteIcon;
};

#endif
