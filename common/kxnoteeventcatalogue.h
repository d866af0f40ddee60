#ifndef KXNOTEEVENTCATALOGUE_H
#define KXNOTEEVENTCATALOGUE_H

#include <QList>
#include <QString>
#include <QStringList>

// Short names of the usage events the module reports, and the pages of its four areas.
// Senders pass these names unchanged; the host turns page and name into the full id.
namespace KXNoteEvent {

inline constexpr int PageNoteMain = 14;
inline constexpr int PageNoteShareMe = 15;
inline constexpr int PageNoteMyShare = 16;
inline constexpr int PageNoteTrash = 17;

// Area entries (sent with flag true, just after the page is set).
inline constexpr char mainEnter[] = "mainEnter";
inline constexpr char ShareMeEnter[] = "ShareMeEnter";
inline constexpr char myShareEnter[] = "myShareEnter";
inline constexpr char tarshEnter[] = "tarshEnter";

// Frame toolbar and tree actions.
inline constexpr char newDoc[] = "newDoc";
inline constexpr char newFolder[] = "newFolder";
inline constexpr char treeRightNewDoc[] = "treeRightNewDoc";
inline constexpr char treeRightNewFolder[] = "treeRightNewFolder";
inline constexpr char treeRightRename[] = "treeRightRename";
inline constexpr char treeRightDelete[] = "treeRightDelete";
inline constexpr char treeRightMove[] = "treeRightMove";
inline constexpr char buttonSearch[] = "buttonSearch";
inline constexpr char actionTimeSort[] = "actionTimeSort";
inline constexpr char actionNameSort[] = "actionNameSort";
inline constexpr char buttonReturn[] = "buttonReturn";

// List menus.
inline constexpr char rightCreateDoc[] = "rightCreateDoc";
inline constexpr char rightCreateFolder[] = "rightCreateFolder";
inline constexpr char rightMove[] = "rightMove";
inline constexpr char rightDelete[] = "rightDelete";
inline constexpr char rightFolderRename[] = "rightFolderRename";
inline constexpr char rightSave[] = "rightSave";
inline constexpr char rightRestore[] = "rightRestore";
inline constexpr char rightClear[] = "rightClear";

// Drops.
inline constexpr char treeDrag[] = "treeDrag";
inline constexpr char viewDrag[] = "viewDrag";
inline constexpr char docListDrag[] = "docListDrag";

} // namespace KXNoteEvent

// The usage-event catalogue of the notes areas: for each area, its short names and full
// ids in catalogue order. The module itself only ever sends short names; the catalogue
// is here so the ids the host forms can be checked against it.
class KXNoteEventCatalogue
{
public:
    struct Entry
    {
        QString area;
        int page = 0;
        QString name;
        QString fullId;
    };

    // "NoteMain", "NoteShareMe", "NoteMyShare", "NoteTrash".
    static QStringList areas();
    // The page the module sets on entering the area; 0 for an unknown area.
    static int pageOfArea(const QString& sArea);
    // Every entry, area by area, in catalogue order.
    static QList<Entry> entries();
    static QList<Entry> entries(const QString& sArea);
    // The full id of a short name in an area (case-sensitive); empty when not listed.
    static QString fullId(const QString& sArea, const QString& sName);
};

#endif
