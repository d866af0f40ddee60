#ifndef KXNOTECOREFRAME_P_H
#define KXNOTECOREFRAME_P_H

#include "frame/kxnoteframekeyboard.h"
#include "frame/kxnoteframenavigator.h"
#include "ui_kxnotecoreframe.h"

#include <QObject>
#include <QStringList>

class KXCustomAction;
class KXMyNoteViewWidget;
class KXMyShareViewWidget;
class KXNoteCoreFrame;
class KXNoteFrameAccessibility;
class KXNoteFrameActions;
class KXNoteFrameContentViews;
class KXNoteFrameKeyCommands;
class KXNoteFrameNewMenu;
class KXNoteFrameNotePane;
class KXNoteFrameSession;
class KXNoteFrameSharing;
class KXNoteFrameToolbar;
class KXNoteSearchEdit;
class KXNoteTreeWidget;
class KXShareToMeViewWidget;
class KXTrashViewWidget;
class KXWebView;
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMovie;
class QPushButton;
class QTimer;
class QWidget;

// State and wiring of the workspace frame: builds the form and the parts it lacks,
// opens the note store and turns toolbar, menu and panel signals into view calls. The
// parts (kxnoteframe*.h) do their own work; the slots here forward to them.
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

    // The New strip, the lists of the centre, the way around the workspace, what the
    // menus do, its keys and what they act on, the lists' toolbar, the note pane, the
    // share bar above the note page, what a screen reader says and the signed-in user.
    KXNoteFrameNewMenu* newArea = nullptr;
    KXNoteFrameContentViews* views = nullptr;
    KXNoteFrameNavigator* navigator = nullptr;
    KXNoteFrameActions* actions = nullptr;
    KXNoteFrameToolbar* toolbar = nullptr;
    KXNoteFrameNotePane* notePane = nullptr;
    KXNoteFrameKeyboard* keyboard = nullptr;
    KXNoteFrameKeyCommands* keyCommands = nullptr;
    KXNoteFrameSharing* sharing = nullptr;
    KXNoteFrameAccessibility* accessibility = nullptr;
    KXNoteFrameSession* session = nullptr;

private slots:
    void onShowNewMenu();
    void onShowSortMenu();
    void onLeftToolClicked(QAbstractButton* btn);
    void onSortChanged(QAction* action);
    void onReturnClicked();
    void onNodeClicked(const QString& sUrl, const QString& sToken, bool bShare);
    // "History…" in a list's menu: the note's page with its History panel open.
    void onHistoryRequested(const QString& sUrl, const QString& sToken, bool bShare);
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
    void buildNewArea();
    void connectPanel();
    void buildToolbar();
    void openNoteStore();
    void buildPages();
    void buildContentViews();
    void connectContentViews();
    void buildNotePage();
    void connectToolbar();
    void buildNavigator();
    void buildAccessibility();

    // Keyboard commands (kxnotecoreframekeys.cpp).
    void buildShortcuts();
    void applyShortcutTexts();

    bool initialised = false;
};

#endif
