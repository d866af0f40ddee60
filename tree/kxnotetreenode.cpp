/*
 * Links folder records into a tree whose parent pointers and child lists are kept separately, so
 * callers must change both when they move a node.
 */
#include "tree/kxnotetreenode.h"

KXNoteTreeNode::KXNoteTreeNode(std::shared_ptr<IKXRecord> record, KXNoteTreeNode* parentNode)
    : QObject(parentNode), m_parentNode(parentNode), m_record(std::move(record))
{
}

KXNoteTreeNode::~KXNoteTreeNode() = default;

int KXNoteTreeNode::row() const
{
    if (!m_parentNode)
        return 0;
    return m_parentNode->m_children.indexOf(const_cast<KXNoteTreeNode*>(this));
}

void KXNoteTreeNode::removeChild(KXNoteTreeNode* node)
{
    m_children.removeOne(node);
}

bool KXNoteTreeNode::isInside(const KXNoteTreeNode* node) const
{
    // Climbs the parent pointers, starting with this node itself; a null argument never matches
    // and gives false.
    for (const KXNoteTreeNode* p = this; p; p = p->m_parentNode) {
        if (p == node)
            return true;
    }
    return false;
}
