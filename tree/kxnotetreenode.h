#ifndef KXNOTETREENODE_H
#define KXNOTETREENODE_H

#include "host/ikxrecord.h"

#include <QList>
#include <QObject>
#include <memory>

// One row of the folder tree: a folder record, the node above it and the rows below.
// A node is a QObject child of the node it was first added under, so the invisible
// root owns the whole tree; moving a node only rewires parentNode and the child lists.
class KXNoteTreeNode : public QObject
{
    Q_OBJECT
public:
    KXNoteTreeNode(std::shared_ptr<IKXRecord> record, KXNoteTreeNode* parentNode);
    ~KXNoteTreeNode() override;

    // A copy of the record pointer: the caller keeps the record alive while using it.
    std::shared_ptr<IKXRecord> record() const { return m_record; }
    KXNoteTreeNode* parentNode() const { return m_parentNode; }
    void setParentNode(KXNoteTreeNode* node) { m_parentNode = node; }
    const QList<KXNoteTreeNode*>& childNodes() const { return m_children; }

    // Position in the parent's child list; 0 without a parent, -1 when not listed there.
    int row() const;
    void appendChild(KXNoteTreeNode* node) { m_children.append(node); }
    // Unlinks the first occurrence of node; the node itself is not deleted.
    void removeChild(KXNoteTreeNode* node);
    // True when this node is node itself or lies below it.
    bool isInside(const KXNoteTreeNode* node) const;

private:
    KXNoteTreeNode* m_parentNode = nullptr;
    QList<KXNoteTreeNode*> m_children;
    std::shared_ptr<IKXRecord> m_record;
};

#endif
