#ifndef KXMYNOTEVIEWWIDGET_H
#define KXMYNOTEVIEWWIDGET_H

#include "views/kxnoteviewwidget.h"

#include <QVariantMap>
#include <functional>

class QAction;
class QPushButton;
class QSqlTableModel;
class KXMyNoteMenus;

// The My Notes list: the folders and notes of one folder of the user's tree. Every
// change goes to the service first; the table, the list and the navigation tree
// change only when the service has agreed, and the tree hears of it through the
// notifyTree signals.
class KXNOTECORE_EXPORT KXMyNoteViewWidget : public KXNoteViewWidget
{
    Q_OBJECT
public:
    explicit KXMyNoteViewWidget(QWidget* parent = nullptr);
    ~KXMyNoteViewWidget() override;

    void initView() override;
    void processCmdResult(int cmdType, int res, QVariant var) override;
    void openFolder(const QString& sFolderId) override;
    void loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey) override;
    void retryLoad() override;
    void search(const QString& sKey) override;
    Qt::SortOrder defaultSortOrder() const override;
    KXNoteListView* createListView() override;
    void newFromTemplate() override;
    void prepareContextMenu(const QModelIndex& index) override;
    void reloadList() override;
    void refreshList() override;
    void openFirstNote() override;
    void updateTitle(const QString& sPageId, const QString& sTitle) override;
    // The note page sPageId was saved: the note's row takes the time (the service's text)
    // and the preview (null: unknown) in place, so the selection, the scroll position and
    // the row's place stay; the list's order follows at its next listing.
    void updateSavedNote(const QString& sPageId, const QString& sUpdatedAt, const QString& sPreview);
    void handleClicked(const QModelIndex& index) override;
    void handleDoubleClicked(const QModelIndex& index) override;
    void retranslateUi() override;

    // An empty parent id means the folder shown.
    void createNote(const QString& sParentId);
    void createFolder(const QString& sParentId);
    void deleteFolder(const QString& sFolderId, bool bSelect);
    // The service deletes empty folders only: for a folder that still holds folders or
    // notes this says so (a tip) and returns true, so nobody is asked about a deletion
    // that cannot happen.
    bool refuseNonEmptyFolder(const QString& sFolderId);
    void moveFolderTo(const QString& sFolderId, const QString& sOldParentId);
    void renameFolder(const QString& sFolderId, const QString& sName);
    void dropFileOnFolder(const QString& sId, const QString& sDestId);
    void dropFolderOnFolder(const QString& sId, const QString& sDestId);
    QString parentIdOf(const QString& sFolderId) const;

    // Picks a destination folder for a move; empty when the user cancels. Tests put
    // their own chooser in place of the folder picker dialog.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& sToken)>;
    static void setFolderChooser(FolderChooser chooser);

    QLabel* emptyLabel() const { return m_emptyLabel; }
    QPushButton* newNoteButton() const { return m_newNoteButton; }
    QSqlTableModel* sourceModel() const { return m_sourceModel; }
    // Above the list while it shows hits: how many it holds of how many there are.
    QLabel* hitCountLabel() const { return m_hitCountLabel; }
    // Under the count while the hits are close matches of a corrected text, because
    // nothing matched the text searched for (kxmynotesearch.cpp).
    QLabel* closeMatchLabel() const { return m_closeMatchLabel; }
    // Asks for the next page of hits, if the service has more; scrolling the list to its
    // end does this.
    void loadMoreHits();
    KXMyNoteMenus* menus() const { return m_menus; }
    // Opens the share dialog for the note of the current row; false when the current
    // row is not a note (kxmynotesharing.cpp).
    bool shareCurrentNote();

signals:
    void notifyTree(const QString& sID, const QString& sName);
    void notifyTreeFolder(const QString& sID, bool bSelect);
    void notifyTreeRemove(const QString& sID, bool bSelect);
    void notifyTreeMove(const QString& sID, bool bSelect);
    // A folder change ended without a readable answer and a listing has since got
    // through: the service may hold folders the tree does not show.
    void treeMayDiffer();
    // A note of this list went to the bin; sPageId is its page (empty when unknown).
    void pageRemoved(const QString& sPageId);
    // A note made here is open in the page: its title is where typing should start.
    void noteCreated(const QString& sPageId);

public slots:
    void onShowAddMenu();
    void onActionNewDoc();
    void onActionNewFolder();
    void onActionNewTemp();
    void onActionMove();
    void onActionRename();
    void onActionRemove();
    void onActionShare();
    // The current note row's history (kxmynotehistory.cpp).
    void onActionHistory();
    void onButtonNewDoc();
    void onBeginSetData(const QModelIndex& index, const QVariant& var);
    void onFinishEdit(const QModelIndex& index);
    void onDragFileEvent(const QString& sId, const QString& sDstId);

private:
    // After a refused change: the tree and the list show what the store holds again.
    void showStoredState(int cmdType);
    bool hasNoteRow() const;
    using ResultHandler = void (KXMyNoteViewWidget::*)(const QVariant& var);
    struct ResultRoute
    {
        int cmdType;
        ResultHandler onSuccess;
        bool netErrorOnFailure; // else a result tip
    };
    static const ResultRoute kResultRoutes[];

    void buildEmptyPage();
    void buildSearchLabels();
    void hideSearchLabels();
    void connectSignals();

    void onNoteCreated(const QVariant& var);
    void onFolderListed(const QVariant& var);
    void onNoteMoved(const QVariant& var);
    void onNoteDeleted(const QVariant& var);
    void onFolderCreated(const QVariant& var);
    void onFolderRenamed(const QVariant& var);
    void onFolderMoved(const QVariant& var);
    void onFolderDeleted(const QVariant& var);

    // Queues a command; its texts and context come back with its result
    // (finishedCommand, contextFlag).
    void queue(int cmdType, const QString& s1, const QString& s2 = QString(), const QString& s3 = QString(),
               const QString& s4 = QString(), const QVariantMap& context = QVariantMap());
    // A flag of the context of the command whose result is being handled.
    bool contextFlag(const char* sKey) const;
    void queueMove(const QString& sId, int nType, const QString& sDestId);
    // bKeepPosition: the list's current row and scroll position stay where they were.
    void showSearchResults(bool bKeepPosition = false);
    void queueSearchPage(int nStart);
    // var: the worker's KXNoteSearchAnswer.
    void onSearchFinished(int res, const QVariant& var);
    void onListScrolled(int nValue);
    // Down, End or Page Down at the last hit loaded: the next page, then the key's move.
    void onMovedPastLastHit(int nKey);
    void updateHitCount();
    // After a new search: the page is cleared unless it shows one of the hits.
    void clearPageUnlessHit();
    void showEmpty(const QString& sText);
    void applySort();
    void sendEvent(const char* sName);
    void showWaitTip(int nDuration);
    // sMovingFolderId: the folder being moved, which the picker does not offer.
    QString chooseFolder(const QString& sMovingFolderId);
    // The tree learns of a folder made here once its first edit is over, however it ended.
    void noticeNewFolder();

    QString rowId(const QModelIndex& index) const;
    int rowType(const QModelIndex& index) const;
    QString rowField(const QModelIndex& index, const QString& sField) const;
    QModelIndex findRow(const QString& sId) const;
    void makeCurrent(const QModelIndex& index);
    void openNote(const QModelIndex& index);

    KXMyNoteMenus* m_menus = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QPushButton* m_newNoteButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QSqlTableModel* m_sourceModel = nullptr;
    // The folder this view created and put into editing, until the tree was told.
    QString m_newFolderEditId;
    bool m_folderChangeUnconfirmed = false;
    bool m_emptyAfterSearch = false;
    QLabel* m_hitCountLabel = nullptr;
    QLabel* m_closeMatchLabel = nullptr;
    QString m_closeMatch;     // the text whose close matches the hits are; empty: exact hits
    int m_hitTotal = 0;       // hits the service reported
    int m_nextHitStart = 0;   // where the next page of hits starts
    bool m_hitPageQueued = false;
    int m_pendingHitKey = 0;  // the key that waits for the next page of hits
    QString m_openPageId;     // the page the frame shows for this view, if any

    static FolderChooser s_folderChooser;
};

#endif
