#ifndef KXNOTEMYSHAREMODEL_H
#define KXNOTEMYSHAREMODEL_H

#include "views/kxnoteproxymodel.h"

// Proxy of the My Share list ("myshare" table): every row is a shared note.
class KXNOTECORE_EXPORT KXNoteMyShareModel : public KXNoteProxyModel
{
    Q_OBJECT
public:
    explicit KXNoteMyShareModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

#endif
