#ifndef KXNOTEFRAMENAVIGATOR_H
#define KXNOTEFRAMENAVIGATOR_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Where the workspace is: the area shown, the way back up the My Notes folders and the
// page a list row asks for. The navigation panel is told the location; only what the
// user activates in it comes back here.
class KXNoteFrameNavigator : public QObject
{
    Q_OBJECT
public:
    enum class Area { MyNotes, SharedToMe, MyShare, RecycleBin };
    // What the note pane shows for a list row: its page, the folder picture, or the
    // empty picture (the markers of nodeClicked, read here once).
    enum class Page { Note, Folder, Empty };
    Q_ENUM(Area)
    Q_ENUM(Page)

    // What the navigator asks of the panel and of the My Notes list.
    struct Panel {
        std::function<QString()> myNotesRootId;
        std::function<QString(const QString&)> parentOf;   // empty when unknown
        // Makes sID current without reporting it; false when it was current already
        // or is not shown.
        std::function<bool(const QString&)> show;
        // Selects sID as the user would; the panel reports it back as an activation.
        std::function<void(const QString&)> select;
    };

    // history is the back stack of folder ids, newest last; the navigator keeps it.
    KXNoteFrameNavigator(QStringList& history, Panel panel, QObject* parent = nullptr);

    static Area areaOf(const QString& sID);
    static Page pageOf(const QString& sUrl, const QString& sToken);

    // The user activated sID in the panel: the area is entered and a folder listed.
    void onTreeActivated(const QString& sID);
    // The My Notes list opened folder sFID itself: the panel follows, nothing is listed again.
    void onListOpened(const QString& sFID);
    // One step back up; nothing when there is no way back.
    void goBack();
    // The way back is forgotten (entering a root, or at the host's request).
    void leave();
    bool canGoBack() const { return !m_history.isEmpty(); }

signals:
    // Before anything else happens there: the usage event and the views to show.
    void areaEntered(KXNoteFrameNavigator::Area area);
    void listRequested(const QString& sID);
    void canGoBackChanged(bool bCan);
    // A root was entered: what was typed to search belongs to the place left.
    void left();

private:
    void enterFolder(const QString& sID);

    QStringList& m_history;
    Panel m_panel;
};

#endif
