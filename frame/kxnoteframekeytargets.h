#ifndef KXNOTEFRAMEKEYTARGETS_H
#define KXNOTEFRAMEKEYTARGETS_H

#include <QObject>

class KXNoteFrameActions;
class KXNoteFrameContentViews;
class KXNoteFrameNotePane;
class KXNoteTreeWidget;

// What F2 and Delete act on: the panel's folder while the panel has the keys, else the
// row current in the list shown.
class KXNoteFrameKeyTargets : public QObject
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

    KXNoteFrameKeyTargets(KXNoteTreeWidget* tree, KXNoteFrameContentViews* views, KXNoteFrameNotePane* notePane,
                          KXNoteFrameActions* actions, QObject* parent = nullptr);

    void rename();
    void remove();

private:
    Place place() const;

    KXNoteTreeWidget* m_tree;
    KXNoteFrameContentViews* m_views;
    KXNoteFrameNotePane* m_notePane;
    KXNoteFrameActions* m_actions;
};

#endif
