/*
 * Serves a tree of folder nodes to Qt item views and keeps a hash from record id to node beside
 * it. New records pass through addNodes, which links a node under its parent and registers its id;
 * calls that name a folder by id start from that hash. An index carries its node as internal
 * pointer, so nodeOf leads from a view's index into the tree and indexOfNode leads back.
 * Appending, moving and removing run between Qt's begin and end calls, while addRecordsById sends
 * no signals and relies on the caller's reset.
 */
#include "tree/kxnotefilemodel.h"

#include "tree/kxnotetreenode.h"

namespace {
const char kFolderIcon[] = ":/ui/ico/folder.png";
// The invisible root is registered under this id, so addRecordsById called with it adds top-level
// rows.
const char kSuperRootId[] = "superRoot";

QPixmap loadFolderIcon()
{
    QPixmap pix(QString::fromLatin1(kFolderIcon));
    // Scaling a null pixmap makes Qt print a warning, so an icon that did not load is handed on as
    // it is.
    if (pix.isNull())
        return pix;
    return pix.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

KXNoteFileModel::KXNoteFileModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_rootNode(new KXNoteTreeNode(nullptr, nullptr)),
      m_folderIcon(loadFolderIcon())
{
    registerNode(QString::fromLatin1(kSuperRootId), m_rootNode);
}

KXNoteFileModel::~KXNoteFileModel()
{
    delete m_rootNode;
}

QModelIndex KXNoteFileModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount, which also rejects negative
    // values before the child list is read.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    KXNoteTreeNode* parentNode = parent.isValid() ? nodeOf(parent) : m_rootNode;
    if (!parentNode || row >= parentNode->childNodes().size())
        return QModelIndex();
    KXNoteTreeNode* child = parentNode->childNodes().at(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KXNoteFileModel::parent(const QModelIndex& child) const
{
    KXNoteTreeNode* node = nodeOf(child);
    // The invisible root has no index of its own, so rows directly below it report an invalid
    // parent, which is how Qt marks the top level.
    if (!node || !node->parentNode() || node->parentNode() == m_rootNode)
        return QModelIndex();
    return indexOfNode(node->parentNode());
}

int KXNoteFileModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 carries children.
    if (parent.column() > 0)
        return 0;
    KXNoteTreeNode* node = parent.isValid() ? nodeOf(parent) : m_rootNode;
    return node ? node->childNodes().size() : 0;
}

int KXNoteFileModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant KXNoteFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        KXNoteTreeNode* node = nodeOf(index);
        std::shared_ptr<IKXRecord> record = node ? node->record() : nullptr;
        return record ? QVariant(record->stringValue(QStringLiteral("name"))) : QVariant();
    }
    case Qt::DecorationRole:
        return m_folderIcon;
    default:
        return QVariant();
    }
}

QVariant KXNoteFileModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

Qt::ItemFlags KXNoteFileModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The flag lets views open an editor, but this class has no setData of its own, so an edit
    // takes effect only in a subclass that implements it.
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void KXNoteFileModel::setSelectedIndex(const QModelIndex& index)
{
    m_selectedIndex = index;
}

void KXNoteFileModel::appendRecords(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records)
{
    if (records.isEmpty())
        return;
    // In an empty model index(0, 0) is invalid, findIndex then returns an invalid index and nodeOf
    // turns it into null, so the call ends before any signal is sent.
    const QModelIndex parentIndex = findIndex(index(0, 0), sPID);
    KXNoteTreeNode* parentNode = nodeOf(parentIndex);
    if (!parentNode)
        return;
    const int first = parentNode->childNodes().size();
    // Qt wants the inclusive row range before the nodes are linked: with 3 children and 2 new
    // records it is rows 3 to 4.
    beginInsertRows(parentIndex, first, first + records.size() - 1);
    addNodes(parentNode, records);
    endInsertRows();
}

void KXNoteFileModel::addRecordsById(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records)
{
    KXNoteTreeNode* parentNode = m_nodeById.value(sPID);
    if (parentNode)
        addNodes(parentNode, records);
}

void KXNoteFileModel::addRecordsById(const QString& sPID, std::shared_ptr<IKXRecord> record)
{
    addRecordsById(sPID, QList<std::shared_ptr<IKXRecord>>{std::move(record)});
}

QString KXNoteFileModel::nodeId(KXNoteTreeNode* node) const
{
    return node ? m_idByNode.value(node) : QString();
}

QModelIndex KXNoteFileModel::findIndex(const QModelIndex& start, const QString& sID) const
{
    // Every registered id belongs to exactly one node, so the first pre-order match
    // below start is that node whenever it lies in start's subtree.
    KXNoteTreeNode* startNode = nodeOf(start);
    if (!startNode || sID.isEmpty())
        return QModelIndex();
    // The hash gives the node directly, and isInside then climbs from it towards the root, so the
    // cost depends on the depth and not on the size of the tree.
    KXNoteTreeNode* node = m_nodeById.value(sID);
    if (!node || node == m_rootNode || !node->isInside(startNode))
        return QModelIndex();
    return indexOfNode(node);
}

bool KXNoteFileModel::moveNode(const QString& sID, const QModelIndex& newParent)
{
    if (sID.isEmpty() || !newParent.isValid())
        return false;
    const QModelIndex source = findIndex(index(0, 0), sID);
    KXNoteTreeNode* node = nodeOf(source);
    KXNoteTreeNode* oldParentNode = node ? node->parentNode() : nullptr;
    KXNoteTreeNode* newParentNode = nodeOf(newParent);
    // isInside also counts the node itself, so moving a folder onto itself ends here before any
    // link changes.
    if (!oldParentNode || !newParentNode || newParentNode->isInside(node))
        return false;
    const QModelIndex destination = newParent.siblingAtColumn(0);
    // Counted before the move, as beginMoveRows expects. With 3 children it is 3: row 0 of the
    // same parent may move and ends up as row 2, while row 2 is refused because it already sits
    // right before position 3.
    const int destRow = newParentNode->childNodes().size();
    if (!beginMoveRows(source.parent(), source.row(), source.row(), destination, destRow))
        return false;
    // row() looks a node up in its parent's list, so both child lists and the parent pointer must
    // agree again before endMoveRows lets the views ask for rows.
    oldParentNode->removeChild(node);
    newParentNode->appendChild(node);
    node->setParentNode(newParentNode);
    std::shared_ptr<IKXRecord> record = node->record();
    std::shared_ptr<IKXRecord> parentRecord = newParentNode->record();
    if (record && parentRecord)
        record->setValue(QStringLiteral("parent"), parentRecord->stringValue(QStringLiteral("id")), 0);
    endMoveRows();
    return true;
}

bool KXNoteFileModel::removeNode(int row, const QModelIndex& parent)
{
    // Top-level rows have an invalid parent index, so they cannot be removed through this method.
    if (!parent.isValid())
        return false;
    const QModelIndex child = index(row, 0, parent);
    KXNoteTreeNode* node = nodeOf(child);
    if (!node || !node->parentNode())
        return false;
    beginRemoveRows(parent.siblingAtColumn(0), row, row);
    node->parentNode()->removeChild(node);
    // The node object stays alive until the model goes (it may still own moved
    // folders as a QObject); only its ids leave the identity map.
    unregisterSubtree(node);
    endRemoveRows();
    return true;
}

void KXNoteFileModel::setNodeName(const QString& sID, const QString& sName)
{
    if (sID.isEmpty())
        return;
    KXNoteTreeNode* node = m_nodeById.value(sID);
    std::shared_ptr<IKXRecord> record = node ? node->record() : nullptr;
    if (!record)
        return;
    record->setValue(QStringLiteral("name"), sName, 0);
    // The index is built only to tell the views what to repaint; a node missing from its parent's
    // list has row -1, gets an invalid index and is renamed without a signal.
    const QModelIndex idx = indexOfNode(node);
    if (idx.isValid())
        emit dataChanged(idx, idx, {Qt::DisplayRole, Qt::EditRole});
}

KXNoteTreeNode* KXNoteFileModel::nodeOf(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, carries a foreign internal pointer that must not
    // be cast to a node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<KXNoteTreeNode*>(index.internalPointer());
}

bool KXNoteFileModel::isInside(const QString& sID, const QString& sAncestorId) const
{
    KXNoteTreeNode* node = sID.isEmpty() ? nullptr : m_nodeById.value(sID);
    KXNoteTreeNode* ancestor = sAncestorId.isEmpty() ? nullptr : m_nodeById.value(sAncestorId);
    // An empty or unregistered id on either side gives false.
    return node && ancestor && node->isInside(ancestor);
}

QModelIndex KXNoteFileModel::indexOfNode(KXNoteTreeNode* node) const
{
    if (!node || node == m_rootNode)
        return QModelIndex();
    const int row = node->row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, node);
}

void KXNoteFileModel::addNodes(KXNoteTreeNode* parentNode, const QList<std::shared_ptr<IKXRecord>>& records)
{
    for (const std::shared_ptr<IKXRecord>& record : records) {
        // A null record still gets a node, so the number of new rows matches the range
        // appendRecords announced; the node merely has no id and shows no name.
        auto* node = new KXNoteTreeNode(record, parentNode);
        parentNode->appendChild(node);
        if (record)
            registerNode(record->stringValue(QStringLiteral("id")), node);
    }
}

void KXNoteFileModel::registerNode(const QString& sID, KXNoteTreeNode* node)
{
    // A later node with the same id takes the entry over; the earlier one is then
    // no longer registered under any id.
    auto it = m_nodeById.find(sID);
    if (it != m_nodeById.end()) {
        // If the earlier node kept its reverse entry, removing that node later would also erase
        // the id that now belongs to the new one.
        m_idByNode.remove(it.value());
        it.value() = node;
    } else {
        m_nodeById.insert(sID, node);
    }
    m_idByNode.insert(node, sID);
}

void KXNoteFileModel::unregisterSubtree(KXNoteTreeNode* node)
{
    // Works through the subtree with an explicit list instead of recursion. Descendants lose their
    // ids too, so a lookup by id can no longer reach a folder below the removed one.
    QList<KXNoteTreeNode*> pending{node};
    while (!pending.isEmpty()) {
        KXNoteTreeNode* n = pending.takeLast();
        auto it = m_idByNode.find(n);
        if (it != m_idByNode.end()) {
            m_nodeById.remove(it.value());
            m_idByNode.erase(it);
        }
        pending.append(n->childNodes());
    }
}
