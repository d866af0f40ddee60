/*
 * Holds the usage events as constant tables, one for each area, and answers lookups by walking
 * them. kAreas ties an area's name and page to its rows; findArea picks the area and the public
 * methods read the page or the rows from it. The Qt strings are made only when a caller asks, and
 * nothing is changed at run time, so there is no setup order to keep.
 */
#include "common/kxnoteeventcatalogue.h"

namespace {

// One event of an area: the short name that is looked up and the full id it stands for. Both point
// to string constants.
struct KXEventRow
{
    const char* name;
    const char* fullId;
};

namespace E = KXNoteEvent;

// Constant tables: nothing to build at load time, nothing to release at unload.
const KXEventRow kNoteMain[] = {
    {E::mainEnter, "kxVault_NoteMain_mainEnter"},
    {E::newDoc, "kxVault_NoteMain_newDoc"},
    {E::newFolder, "kxVault_NoteMain_newFolder"},
    {E::treeRightNewDoc, "kxVault_NoteMain_treeRightNewDoc"},
    {E::treeRightNewFolder, "kxVault_NoteMain_treeRightNewFolder"},
    {E::treeRightRename, "kxVault_NoteMain_treeRightRename"},
    {E::treeRightDelete, "kxVault_NoteMain_treeRightDelete"},
    {E::treeRightMove, "kxVault_NoteMain_treeRightMove"},
    {E::buttonSearch, "kxVault_NoteMain_buttonSearch"},
    {E::actionTimeSort, "kxVault_NoteMain_actionTimeSort"},
    {E::actionNameSort, "kxVault_NoteMain_actionNameSort"},
    {E::buttonReturn, "kxVault_NoteMain_buttonReturn"},
    {E::rightCreateDoc, "kxVault_NoteMain_rightCreateDoc"},
    {E::rightCreateFolder, "kxVault_NoteMain_rightCreateFolder"},
    {E::rightMove, "kxVault_NoteMain_rightMove"},
    {E::rightDelete, "kxVault_NoteMain_rightDelete"},
    {E::rightFolderRename, "kxVault_NoteMain_rightFolderRename"},
    {E::treeDrag, "kxVault_NoteMain_treeDrag"},
    {E::viewDrag, "kxVault_NoteMain_viewDrag"},
    {E::docListDrag, "kxVault_NoteMain_docListDrag"},
};

const KXEventRow kNoteShareMe[] = {
    {E::ShareMeEnter, "kxVault_NoteShareMe_ShareMeEnter"},
    {E::rightSave, "kxVault_NoteShareMe_rightSave"},
    {E::buttonSearch, "kxVault_NoteShareMe_buttonSearch"},
    {E::actionTimeSort, "kxVault_NoteShareMe_actionTimeSort"},
    {E::actionNameSort, "kxVault_NoteShareMe_actionNameSort"},
    {E::viewDrag, "kxVault_NoteShareMe_viewDrag"},
};

const KXEventRow kNoteMyShare[] = {
    {E::myShareEnter, "kxVault_NoteMyShare_myShareEnter"},
    {E::buttonSearch, "kxVault_NoteMyShare_buttonSearch"},
    {E::actionTimeSort, "kxVault_NoteMyShare_actionTimeSort"},
    {E::actionNameSort, "kxVault_NoteMyShare_actionNameSort"},
};

const KXEventRow kNoteTrash[] = {
    {E::tarshEnter, "kxVault_NoteTrash_tarshEnter"},
    {E::rightRestore, "kxVault_NoteTrash_rightRestore"},
    {E::rightDelete, "kxVault_NoteTrash_rightDelete"},
    {E::rightClear, "kxVault_NoteTrash_rightClear"},
    {E::buttonSearch, "kxVault_NoteTrash_buttonSearch"},
    {E::actionTimeSort, "kxVault_NoteTrash_actionTimeSort"},
    {E::actionNameSort, "kxVault_NoteTrash_actionNameSort"},
};

// Describes one area's table. The tables differ in length, so the row count travels beside the
// pointer.
struct KXEventArea
{
    const char* area;
    int page;
    const KXEventRow* rows;
    int count;
};

// N is deduced from the array, so adding or removing a row corrects the count by itself;
// kNoteMyShare, for example, gives 4.
template <int N>
constexpr KXEventArea area(const char* sName, int page, const KXEventRow (&rows)[N])
{
    return {sName, page, rows, N};
}

// The order here is the order that areas() and entries() return. A new table is invisible to every
// lookup until it is listed here.
const KXEventArea kAreas[] = {
    area("NoteMain", E::PageNoteMain, kNoteMain),
    area("NoteShareMe", E::PageNoteShareMe, kNoteShareMe),
    area("NoteMyShare", E::PageNoteMyShare, kNoteMyShare),
    area("NoteTrash", E::PageNoteTrash, kNoteTrash),
};

// Compares the whole name, case included, so "notemain" finds nothing. The pointer returned leads
// into the constant table and stays valid; an unknown area gives nullptr.
const KXEventArea* findArea(const QString& sArea)
{
    for (const KXEventArea& a : kAreas) {
        if (sArea == QLatin1String(a.area))
            return &a;
    }
    return nullptr;
}

void appendArea(QList<KXNoteEventCatalogue::Entry>& list, const KXEventArea& a)
{
    for (int i = 0; i < a.count; ++i) {
        list.append({QLatin1String(a.area), a.page, QLatin1String(a.rows[i].name),
                     QLatin1String(a.rows[i].fullId)});
    }
}

} // namespace

QStringList KXNoteEventCatalogue::areas()
{
    QStringList list;
    for (const KXEventArea& a : kAreas)
        list.append(QLatin1String(a.area));
    return list;
}

// 0 can stand for an unknown area because the four pages are 14 to 17.
int KXNoteEventCatalogue::pageOfArea(const QString& sArea)
{
    const KXEventArea* a = findArea(sArea);
    return a ? a->page : 0;
}

QList<KXNoteEventCatalogue::Entry> KXNoteEventCatalogue::entries()
{
    QList<Entry> list;
    for (const KXEventArea& a : kAreas)
        appendArea(list, a);
    return list;
}

// An unknown area gives an empty list, the same as an area without rows would.
QList<KXNoteEventCatalogue::Entry> KXNoteEventCatalogue::entries(const QString& sArea)
{
    QList<Entry> list;
    if (const KXEventArea* a = findArea(sArea))
        appendArea(list, *a);
    return list;
}

// The area is needed because short names repeat: buttonSearch in NoteTrash gives
// kxVault_NoteTrash_buttonSearch, while NoteMain has its own id for it. A name listed only
// elsewhere, such as rightSave asked for in NoteMain, gives an empty string.
QString KXNoteEventCatalogue::fullId(const QString& sArea, const QString& sName)
{
    const KXEventArea* a = findArea(sArea);
    if (!a)
        return QString();
    for (int i = 0; i < a->count; ++i) {
        if (sName == QLatin1String(a->rows[i].name))
            return QLatin1String(a->rows[i].fullId);
    }
    return QString();
}
