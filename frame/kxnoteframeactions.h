#ifndef KXNOTEFRAMEACTIONS_H
#define KXNOTEFRAMEACTIONS_H

#include <QObject>

class KXNoteFrameContentViews;
class KXNoteTreeWidget;
class QString;
class QWidget;

// What the New menu and the panel's folder menu do: new notes and folders, renaming,
// moving and removing folders in My Notes, and what a restore from the Recycle Bin
// changes in the panel and the list. Each reports its usage event first.
class KXNoteFrameActions : public QObject
{
    Q_OBJECT
public:
    // Questions open over dialogParent.
    KXNoteFrameActions(KXNoteTreeWidget* tree, KXNoteFrameContentViews* views, QWidget* dialogParent,
                       QObject* parent = nullptr);

    // From the New menu: into the My Notes folder shown, else its root.
    void newNote();
    void newFolder();
    void newFromTemplate();
    // From the panel's menu, for its folder sPID or sFID.
    void newNoteIn(const QString& sPID);
    void newFolderIn(const QString& sPID);
    void renameFolder(const QString& sID, const QString& sValue);
    // Asks first; a folder that is not empty is refused before the question.
    void removeFolder(const QString& sFID);
    void moveFolder(const QString& sFID, const QString& sOldPID);
    // An entry came back from the Recycle Bin: its folder listing and the tree follow.
    void onRestored(const QString& sOriginId, int nOriginType, const QString& sFolderId);

private:
    // New notes and folders land in My Notes: the tree shows the folder they go to
    // before they are made.
    void followNewItemTo(const QString& sFolderId);
    QString shownFolderOrRoot() const;

    KXNoteTreeWidget* m_tree;
    KXNoteFrameContentViews* m_views;
    QWidget* m_dialogParent;
};

#endif
