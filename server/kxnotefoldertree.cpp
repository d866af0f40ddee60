#include "server/kxnotefoldertree.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Every live folder below ?1 with its depth and its rank among its siblings by name; no
// paths. The depth bound keeps a broken parent chain (a cycle) from running forever.
const char* const TreeRowsSql =
    "WITH RECURSIVE below(id, owner_id, parent_id, name, is_root, created_at, updated_at, depth) AS ("
    " SELECT id, owner_id, parent_id, name, is_root, created_at, updated_at, 1"
    " FROM folders WHERE parent_id = ?1 AND trashed = 0"
    " UNION ALL SELECT f.id, f.owner_id, f.parent_id, f.name, f.is_root, f.created_at, f.updated_at, b.depth + 1"
    " FROM folders f JOIN below b ON f.parent_id = b.id WHERE f.trashed = 0 AND b.depth < 10000)"
    " SELECT id, owner_id, parent_id, name, is_root, created_at, updated_at, depth,"
    " row_number() OVER (PARTITION BY parent_id ORDER BY name, id) FROM below";

} // namespace

bool KXNoteFolderTree::read(KXSqlConnection& connection, const std::string& sTopId, const std::string& sTopIds,
                            const std::string& sTopNames)
{
    m_rows.clear();
    m_order.clear();
    m_topIds = sTopIds;
    m_topNames = sTopNames;
    KXSqlStatement stmt = connection.prepare(TreeRowsSql);
    stmt.bind(1, sTopId);
    int nDeepest = 0;
    while (stmt.next()) {
        Row row;
        stmt.columns(row.folder.id, row.folder.ownerId, row.folder.parentId, row.folder.name, row.folder.isRoot,
                     row.folder.createdAt, row.folder.updatedAt, row.depth, row.rank);
        nDeepest = std::max(nDeepest, row.depth);
        m_rows.push_back(std::move(row));
    }
    if (stmt.failed())
        return false;
    std::unordered_map<std::string, int> indexOf;
    indexOf.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        indexOf.emplace(m_rows[i].folder.id, int(i));
    std::vector<std::vector<int>> levels(size_t(nDeepest) + 1);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const auto parent = indexOf.find(row.folder.parentId);
        row.parent = row.depth > 1 && parent != indexOf.end() ? parent->second : -1;
        levels[size_t(row.depth)].push_back(int(i));
    }
    // Level by level: a level's order follows its parents' places in the level above.
    std::vector<int64_t> place(m_rows.size(), -1);
    m_order.reserve(m_rows.size());
    for (std::vector<int>& level : levels) {
        std::sort(level.begin(), level.end(), [&](int a, int b) {
            const int64_t nA = m_rows[size_t(a)].parent < 0 ? -1 : place[size_t(m_rows[size_t(a)].parent)];
            const int64_t nB = m_rows[size_t(b)].parent < 0 ? -1 : place[size_t(m_rows[size_t(b)].parent)];
            return nA != nB ? nA < nB : m_rows[size_t(a)].rank < m_rows[size_t(b)].rank;
        });
        for (int nIndex : level) {
            place[size_t(nIndex)] = int64_t(m_order.size());
            m_order.push_back(nIndex);
        }
    }
    return true;
}

void KXNoteFolderTree::parentPath(const Row& row, std::string& sIds, std::string& sNames) const
{
    std::vector<const Row*> chain;
    for (int nAt = row.parent; nAt >= 0; nAt = m_rows[size_t(nAt)].parent)
        chain.push_back(&m_rows[size_t(nAt)]);
    sIds = m_topIds;
    sNames = m_topNames;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        sIds.append(1, '/').append((*it)->folder.id);
        sNames.append(1, '/').append((*it)->folder.name);
    }
}

int64_t KXNoteFolderTree::writePage(KXJsonWriter& json, int64_t nStart, int64_t nLength, size_t nMaxBytes) const
{
    json.beginArray();
    const size_t nBegin = json.written();
    int64_t nWritten = 0;
    std::string sIds, sNames;
    for (int64_t nAt = nStart; nAt < total() && nWritten < nLength; ++nAt) {
        if (nWritten > 0 && json.written() - nBegin >= nMaxBytes)
            break;
        const Row& row = m_rows[size_t(m_order[size_t(nAt)])];
        parentPath(row, sIds, sNames);
        KXNoteRecordWriter::writeFolder(json, row.folder, sIds, sNames);
        ++nWritten;
    }
    json.endArray();
    return nWritten;
}
