#ifndef KXNOTEFILEMODEL_H
#define KXNOTEFILEMODEL_H

#include "host/ikxrecord.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <memory>

class KXNoteTreeNode;

// One-column tree of folder records. The owner fills it (appendRecords while it is
// shown, addRecordsById inside a model reset) and keeps it in step with the service;
// the model itself never reads the store or the network.
class KXNoteFileModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KXNoteFileModel(QObject* parent = nullptr);
    ~KXNoteFileModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Owners put their top-level rows in with addRecordsById inside a reset.
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endResetModel;

    void setSelectedIndex(const QModelIndex& index);
    // Inserts rows below folder sPID, searched inside the first top-level row's subtree;
    // records for a folder that is not there are dropped.
    void appendRecords(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records);
    // Silent insert below the node registered under sPID (inside a model reset).
    void addRecordsById(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records);
    void addRecordsById(const QString& sPID, std::shared_ptr<IKXRecord> record);

    // The id node is registered under; empty for null or unregistered nodes.
    QString nodeId(KXNoteTreeNode* node) const;
    // The row of sID inside the subtree rooted at start (start included), or invalid.
    QModelIndex findIndex(const QModelIndex& start, const QString& sID) const;
    // Moves folder sID to the end of newParent's rows; false when Qt refuses the move
    // (already last child there, or newParent inside the moved folder).
    bool moveNode(const QString& sID, const QModelIndex& newParent);
    bool removeNode(int row, const QModelIndex& parent);
    void setNodeName(const QString& sID, const QString& sName);

    // The node of an index of this model, or null.
    KXNoteTreeNode* nodeOf(const QModelIndex& index) const;
    // True when sID is sAncestorId itself or a folder below it in this tree.
    bool isInside(const QString& sID, const QString& sAncestorId) const;

protected:
    QModelIndex indexOfNode(KXNoteTreeNode* node) const;
    QModelIndex selectedIndex() const { return m_selectedIndex; }

private:
    void addNodes(KXNoteTreeNode* parentNode, const QList<std::shared_ptr<IKXRecord>>& records);
    void registerNode(const QString& sID, KXNoteTreeNode* node);
    void unregisterSubtree(KXNoteTreeNode* node);

    KXNoteTreeNode* m_rootNode = nullptr;
    // Persistent, so a moved or removed row never leaves a stale pointer behind.
    QPersistentModelIndex m_selectedIndex;
    QPixmap m_folderIcon;
    // Both directions of the identity map are kept in step, so nodeId and findIndex
    // never scan the hash.
    QHash<QString, KXNoteTreeNode*> m_nodeById;
    QHash<const KXNoteTreeNode*, QString> m_idByNode;
};

#endif
