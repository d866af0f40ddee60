#ifndef KXNOTEFOLDERTREE_H
#define KXNOTEFOLDERTREE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>
#include <vector>

class KXJsonWriter;
class KXSqlConnection;

// Every live folder below one folder, in the tree listing's order: level by level, a
// parent before its children, siblings by name, each level in the order of the level
// above. The rows are read without their paths (a path grows with its depth, so paths
// of all rows would cost the square of a deep chain); a page writes the paths of its own
// folders only, each walked up from its row, and ends early at a byte bound.
class KXNoteFolderTree
{
public:
    // Reads the tree below sTopId, whose own path from the root is sTopIds / sTopNames.
    bool read(KXSqlConnection& connection, const std::string& sTopId, const std::string& sTopIds,
              const std::string& sTopNames);
    int64_t total() const { return int64_t(m_rows.size()); }
    // Writes the page's folders as a JSON array: nLength from nStart, fewer once the
    // array holds nMaxBytes (one folder at least). Returns how many it wrote.
    int64_t writePage(KXJsonWriter& json, int64_t nStart, int64_t nLength, size_t nMaxBytes) const;

private:
    struct Row {
        KXFolderRow folder;
        int depth = 0;
        int64_t rank = 0;     // among its siblings, by name
        int parent = -1;      // index of its parent row; -1: the top
    };

    // The parent's path of a row: the top's path and the ids and names down to its parent.
    void parentPath(const Row& row, std::string& sIds, std::string& sNames) const;

    std::vector<Row> m_rows;
    std::vector<int> m_order;  // row indexes in the listing's order
    std::string m_topIds;
    std::string m_topNames;
};

#endif
