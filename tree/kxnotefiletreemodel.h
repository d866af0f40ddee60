#ifndef KXNOTEFILETREEMODEL_H
#define KXNOTEFILETREEMODEL_H

#include "tree/kxnotefilemodel.h"

// The navigation tree's model: the folder tree plus the four area roots with their
// own icons, and renaming in place (reported by beginSetName, done by the receiver).
class KXNoteFileTreeModel : public KXNoteFileModel
{
    Q_OBJECT
public:
    explicit KXNoteFileTreeModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void setMyNotesRootId(const QString& sID) { m_myNotesRootId = sID; }
    QString myNotesRootId() const { return m_myNotesRootId; }

signals:
    void beginSetName(QString sID, QString sValue);

private:
    enum { AreaCount = 4 };
    // Normal and selected icon of each area root, in the order the ids are compared.
    QPixmap m_areaIcons[AreaCount][2];
    QString m_myNotesRootId;
};

#endif
