/*
 * Extends the folder model with special icons for top-level rows and with renaming through
 * setData. data answers only the decoration role itself and leaves everything else to the base
 * class. setData changes the record first, then has the row repainted, and last emits beginSetName
 * for the receiver.
 */
#include "tree/kxnotefiletreemodel.h"

#include "tree/kxnotetreenode.h"

namespace {
// Area roots in the order their ids are compared; an empty id stands for the
// My Notes root, whose id is the user's root folder id.
struct KXAreaIcon
{
    const char* id;
    const char* normal;
    const char* selected;
};

const KXAreaIcon kAreaIcons[] = {
    {"", ":/ui/tree_doc.png", ":/ui/tree_doc_hover.png"},
    {"sharedRoot", ":/ui/tree_share.png", ":/ui/tree_share_hover.png"},
    {"trashRoot", ":/ui/tree_trash.png", ":/ui/tree_trash_hover.png"},
    {"myShareRoot", ":/ui/tree_mshare.png", ":/ui/tree_mshare_hover.png"},
};

QPixmap loadAreaIcon(const char* path)
{
    QPixmap pix(QString::fromLatin1(path));
    if (pix.isNull())
        return pix;
    // Keeps the proportions, so a 44 by 22 image becomes 22 by 11.
    return pix.scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

KXNoteFileTreeModel::KXNoteFileTreeModel(QObject* parent)
    : KXNoteFileModel(parent)
{
    // The constructor and data use one index for both the table and m_areaIcons, so their lengths
    // must match.
    static_assert(sizeof(kAreaIcons) / sizeof(kAreaIcons[0]) == AreaCount, "one entry per area root");
    for (int i = 0; i < AreaCount; ++i) {
        m_areaIcons[i][0] = loadAreaIcon(kAreaIcons[i].normal);
        m_areaIcons[i][1] = loadAreaIcon(kAreaIcons[i].selected);
    }
}

QVariant KXNoteFileTreeModel::data(const QModelIndex& index, int role) const
{
    // For other roles the node stays null, which sends the call to the base class at the check
    // below.
    KXNoteTreeNode* node = role == Qt::DecorationRole ? nodeOf(index) : nullptr;
    std::shared_ptr<IKXRecord> record = node ? node->record() : nullptr;
    // Only rows without a parent can be area roots; a deeper folder keeps the plain icon whatever
    // its id is.
    if (!record || index.parent().isValid())
        return KXNoteFileModel::data(index, role);
    const QString id = record->stringValue(QStringLiteral("id"));
    for (int i = 0; i < AreaCount; ++i) {
        const QString areaId = i == 0 ? m_myNotesRootId : QString::fromLatin1(kAreaIcons[i].id);
        if (id == areaId)
            return m_areaIcons[i][index == selectedIndex() ? 1 : 0];
    }
    return KXNoteFileModel::data(index, role);
}

bool KXNoteFileTreeModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    KXNoteTreeNode* node = nodeOf(index);
    std::shared_ptr<IKXRecord> record = node ? node->record() : nullptr;
    if (!record)
        return false;
    // Trimming comes before the comparison, so entering " Work " for a folder named "Work" counts
    // as unchanged and sends no signal.
    const QString newName = value.toString().trimmed();
    if (newName.isEmpty() || newName == record->stringValue(QStringLiteral("name")))
        return false;
    record->setValue(QStringLiteral("name"), newName, 0);
    const QModelIndex first = index.siblingAtColumn(0);
    emit dataChanged(first, first, {Qt::DisplayRole, Qt::EditRole});
    // Emitted after the record is updated, so a receiver that reads the name from the record
    // already finds the new one.
    emit beginSetName(record->stringValue(QStringLiteral("id")), newName);
    return true;
}
