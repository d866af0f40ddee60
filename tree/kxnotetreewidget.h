#ifndef KXNOTETREEWIDGET_H
#define KXNOTETREEWIDGET_H

#include "host/kxtable.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>
#include <memory>

class KXNoteFileTreeModel;
class KXNoteTreeView;
class KXNoteUpdateThread;
class QAction;
class QLabel;
class QMenu;
class QPushButton;

// The navigation panel: the tree with the four area roots (My Notes with the user's
// folders, Shared To Me, My Share, Recycle Bin), the folder context menu and the
// unread badge. It loads the folder tree in the background, reports the current row
// and asks for every change by a signal; the My Notes view reports changes back
// through the onNotifyTree... slots.
class KXNoteTreeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXNoteTreeWidget(QWidget* parent = nullptr);
    ~KXNoteTreeWidget() override;

    // Shows the area roots and starts loading the folders below sRootId (once).
    void initTreeData(const QString& sToken, const QString& sRootId);
    QString getMyNotesRootId() const { return m_myNotesRootId; }
    void createFolderAtCurrent();
    void selectNodeById(const QString& sID);
    // Makes the row of folder sID current without reporting it: the panel is told where
    // the list is, it does not send the frame there again. False when sID is current
    // already or not shown below My Notes.
    bool showFolder(const QString& sID);

    // Walks folder sFolderId on the service again and adds the folders the tree does
    // not show yet, with their sub-folders (a folder restored from the Recycle Bin).
    // A folder the tree does not know stands for the My Notes root.
    void reloadFolder(const QString& sToken, const QString& sFolderId);
    // The id of the current row when it is a folder below My Notes, else empty.
    QString currentFolderId() const;
    // Opens the name editor of the current row when it is a folder below My Notes.
    void renameCurrent();
    // New Note, New Folder, From Template, Rename, Move, Remove of the folder menu.
    QList<QAction*> menuActions() const;

signals:
    void treeNodeClicked(QString sID);
    void beginSetName(QString sID, QString sValue);
    void createNewDoc(QString sPID);
    void createNewFolder(QString sPID);
    void removeFolder(QString sFID);
    void moveFolder(QString sFID, QString sOldPID);
    void dropFromTree(QString sID, QString sDID);
    void dropFromFile(QString sID, QString sDID);
    void dropFromShare(QString sID, QString sDID);

public slots:
    void onNotifyTree(QString sID, QString sValue);
    void onNotifyTreeFolder(QString sID, bool bSelect);
    void onNotifyTreeRemove(QString sID, bool bSelect);
    void onNotifyTreeMove(QString sID, bool bSelect);
    void onUpdateUnRead(int num);

protected:
    void changeEvent(QEvent* e) override;

private slots:
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void onUpdateModelData(QString sPID);
    void onFinished();
    void onLoadProgress(int nLoaded, int nTotal);
    void onCustomContextMenu(const QPoint& point);
    void onTreeViewClicked(const QModelIndex& index);
    void onActionNewDoc();
    void onActionNewFolder();
    void onActionNewTemp();
    void onActionMove();
    void onActionRename();
    void onActionRemove();
    void onDropFromTree(QString sId, QString sDId);

private:
    void createMenu();
    void retranslateUi();
    void positionUnreadBadge();
    void selectRow(const QModelIndex& index);
    void editRow(const QModelIndex& index);
    void selectMyNotesIfNothingCurrent();
    std::shared_ptr<IKXRecord> recordAt(const QModelIndex& index) const;
    bool isAreaRoot(const QString& sID) const;
    bool isFolderRow(const QModelIndex& index) const;
    void addUnknownFolders(KXNoteUpdateThread* loader, const QString& sPID);
    // Returns once every folder loaded so far is in the "notes" table.
    void waitForStoredFolders();

    KXNoteTreeView* m_treeView = nullptr;
    // Persistent: rows move and disappear under these while the panel lives.
    QPersistentModelIndex m_myNotesIndex;
    QPersistentModelIndex m_sharedIndex;
    KXNoteFileTreeModel* m_model = nullptr;
    std::shared_ptr<KXTable> m_notesTable;
    KXNoteUpdateThread* m_loader = nullptr;
    // Loaders of reloadFolder still walking; each deletes itself when done.
    QList<KXNoteUpdateThread*> m_reloaders;
    QMenu* m_menu = nullptr;
    QAction* m_actNewNote = nullptr;
    QAction* m_actNewFolder = nullptr;
    QAction* m_actFromTemplate = nullptr;
    QAction* m_actRename = nullptr;
    QAction* m_actMove = nullptr;
    QAction* m_actRemove = nullptr;
    QPersistentModelIndex m_contextIndex;
    QString m_myNotesRootId;
    QString m_currentId;
    bool m_bShowingFolder = false;
    bool m_bBadgeQueued = false; // the badge is to be placed again after this turn
    QPushButton* m_unreadButton = nullptr;
    // "Loading folders… n of N" below the tree while the folders arrive.
    QLabel* m_progressLabel = nullptr;
};

#endif
