#ifndef KXNOTEFRAMEKEYCOMMANDS_H
#define KXNOTEFRAMEKEYCOMMANDS_H

#include <QObject>

class KXNoteFrameActions;
class KXNoteFrameContentViews;
class KXNoteFrameKeyboard;
class KXNoteFrameNotePane;
class KXNoteTreeWidget;

// What the workspace's keys act on among the panel, the lists and the page: F2 and
// Delete on the panel's folder while the panel has the keys, else on the row current in
// the list shown; Enter on a note goes on in its page, a new note's title takes the keys.
// The panel's and the lists' menus show the keys of their entries.
class KXNoteFrameKeyCommands : public QObject
{
    Q_OBJECT
public:
    enum class Target { Nothing, PanelFolder, ListFolder, NotePage, MyNotesRows, RecycleBinRows };
    enum class Shown { MyNotes, RecycleBin, Other };
    enum class Row { None, Folder, Note };
    Q_ENUM(Target)

    // Where the keys are when one is pressed.
    struct Place {
        bool bInPanel = false;
        bool bPanelHasFolder = false;
        Shown shown = Shown::Other;
        Row row = Row::None;    // the current row of the My Notes list
        bool bPageShown = false;
    };

    // A folder's name is edited in the list; a note's title in its page, if it is shown.
    static Target renameTarget(const Place& place);
    // The lists' own removal asks before anything goes; the panel's through actions.
    static Target deleteTarget(const Place& place);

    KXNoteFrameKeyCommands(const KXNoteFrameKeyboard* keyboard, KXNoteTreeWidget* tree, KXNoteFrameContentViews* views,
                           KXNoteFrameNotePane* notePane, KXNoteFrameActions* actions, QObject* parent = nullptr);

    void rename();
    void remove();

private:
    Place place() const;
    void connectFocus();
    void showKeysInMenus(const KXNoteFrameKeyboard* keyboard) const;

    KXNoteTreeWidget* m_tree;
    KXNoteFrameContentViews* m_views;
    KXNoteFrameNotePane* m_notePane;
    KXNoteFrameActions* m_actions;
};

#endif
