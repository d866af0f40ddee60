#ifndef KXNOTECOREFRAME_P_H
#define KXNOTECOREFRAME_P_H

#include "ui_kxnotecoreframe.h"

#include <QObject>
#include <QStringList>

class KXCustomAction;
class KXMyNoteViewWidget;
class KXMyShareViewWidget;
class KXNoteCoreFrame;
class KXNoteSearchEdit;
class KXNoteTreeWidget;
class KXNoteViewWidget;
class KXShareToMeViewWidget;
class KXTrashViewWidget;
class KXWebView;
class QAbstractButton;
class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QMovie;
class QPushButton;
class QTimer;
class QWidget;

// State and wiring of the workspace frame: builds the form and the widgets it lacks,
// opens the note store and turns toolbar, menu and panel signals into view calls.
class KXNoteCoreFramePrivate : public QObject, public Ui_KXNoteCoreFrame
{
    Q_OBJECT
public:
    explicit KXNoteCoreFramePrivate(KXNoteCoreFrame* owner);
    ~KXNoteCoreFramePrivate() override;

    virtual void init();
    virtual void setupUi(QWidget* form);

    // Re-applies every translated text (language change, resetLanguage) and hands
    // the note page a fresh token.
    void retranslate();
    void resizeSplitter(int nWidth);
    void setCurrentUser(const QString& sUser);
    void selectMyNote();
    void startUnreadTimer();
    void stopUnreadTimer();
    bool isInitialised() const { return initialised; }

    KXNoteCoreFrame* frame = nullptr;
    bool myNoteSelected = false;
    KXNoteSearchEdit* searchEdit = nullptr;
    QWidget* newWidget = nullptr;
    QPushButton* newButton = nullptr;
    QMenu* newMenu = nullptr;
    QMenu* sortMenu = nullptr;
    KXCustomAction* actNewNote = nullptr;
    KXCustomAction* actFromTemplate = nullptr;
    KXCustomAction* actNewFolder = nullptr;
    QAction* actSortByTime = nullptr;
    QAction* actSortByName = nullptr;
    QAction* actSortAscending = nullptr;
    QAction* actSortDescending = nullptr;
    KXNoteTreeWidget* treeWidget = nullptr;
    KXMyNoteViewWidget* myNoteView = nullptr;
    KXShareToMeViewWidget* shareToMeView = nullptr;
    KXMyShareViewWidget* myShareView = nullptr;
    KXTrashViewWidget* trashView = nullptr;
    QMovie* loadingMovie = nullptr;
    QLabel* emptyLabel = nullptr;
    QLabel* folderLabel = nullptr;
    QLabel* loadingLabel = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* searchCloseButton = nullptr;
    KXWebView* webView = nullptr;
    QStringList folderHistory;
    QTimer* checkTimer = nullptr;

    // Keyboard commands of the workspace (shown in menus and tool tips).
    QAction* keyRename = nullptr;
    QAction* keyDelete = nullptr;
    QAction* keyNewNote = nullptr;
    QAction* keyNewFolder = nullptr;
    QAction* keySearch = nullptr;
    QAction* keyLeaveSearch = nullptr;
    QAction* keyBack = nullptr;
    QAction* keyShare = nullptr;

    // Sharing the note shown (kxnotecoreframesharing.cpp): a bar above the page with a
    // share button, shown for the user's own notes only.
    QWidget* notePageBar = nullptr;
    QPushButton* shareButton = nullptr;
    QString sharePageId;
    QString shareTitle;

private slots:
    void onShowNewMenu();
    void onShowSortMenu();
    void onLeftToolClicked(QAbstractButton* btn);
    void onSortChanged(QAction* action);
    void onSortDirectionChanged(QAction* action);
    void onReturnClicked();
    void onNodeClicked(const QString& sUrl, const QString& sToken, bool bShare);
    void onFolderClicked(const QString& sFID);
    void onActionNewNote();
    void onActionCreateFolder();
    void onActionCreateTemp();
    void onSearchClicked();
    void onSearchCloseClicked();
    void onSearchFile();
    void onTextChanged(const QString& sKey);
    void onTitleChanged(const QString& sID, const QString& sTitle);
    void onTokenInvalid();
    void onTreeNodeClicked(const QString& sID);
    void onTreeSetName(const QString& sID, const QString& sValue);
    void onCreateNewDoc(const QString& sPID);
    void onCreateNewFolder(const QString& sPID);
    void onRemoveFolder(const QString& sFID);
    void onMoveFolder(const QString& sFID, const QString& sOldPID);
    void onCheckTimeOut();
    void onDropFromTree(const QString& sId, const QString& sDid);
    void onDropFromFile(const QString& sId, const QString& sDid);
    void onDropFromShare(const QString& sId, const QString& sDid);

private:
    void loadStyleSheet();
    void buildNewArea();
    void connectPanel();
    void buildToolbar();
    void buildSortMenu();
    void openNoteStore();
    void buildPages();
    void buildContentViews();
    void connectContentViews();
    void buildNotePage();
    void connectToolbar();
    void leaveFolderHistory();
    void showMyNoteView();
    // Enters My Notes folder sID: its event, the view, the way back; lists it unless
    // the view has listed it already.
    void enterMyNotesFolder(const QString& sID, bool bList);
    KXNoteViewWidget* currentContentView() const;

    // Keyboard commands (kxnotecoreframekeys.cpp).
    void buildShortcuts();
    void showShortcutsInMenus();
    void applyShortcutTexts();
    void applyAccessibleTexts();
    void connectKeyboardFocus();
    void onKeyRename();
    void onKeyDelete();
    void onKeySearch();
    void onKeyLeaveSearch();
    bool focusInside(const QWidget* widget) const;

    // Sharing (kxnotecoreframesharing.cpp).
    void buildSharing();
    void retranslateSharing();
    void onShareTarget(const QString& sUrl, const QString& sToken, bool bShare);
    void onShareClicked();
    void onKeyShare();
    void afterSharing(bool bChanged);

    // An entry came back from the Recycle Bin: its folder listing and the tree follow.
    void onTrashRestored(const QString& sOriginId, int nOriginType, const QString& sFolderId);
    // The page shown went to the bin: the note pane is cleared.
    void onPageRemoved(const QString& sPageId);
    // New notes and folders land in My Notes: the tree shows the folder they go to
    // (the one the My Notes list shows, else the root) before they are made.
    void followNewItemTo(const QString& sFolderId);

    bool initialised = false;
};

#endif
