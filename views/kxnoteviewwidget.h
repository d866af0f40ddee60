#ifndef KXNOTEVIEWWIDGET_H
#define KXNOTEVIEWWIDGET_H

#include "common/kxnotecore_global.h"

#include <QModelIndex>
#include <QPoint>
#include <QVariant>
#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>

class IKXRecord;
class KXNoteListView;
class KXNoteListViewDelegate;
class KXNoteProxyModel;
class KXNoteTableModel;
class KXNoteViewWidgetPrivate;
class KXTable;
class QLabel;
class QTimer;
class QMenu;
class QMovie;
class QPushButton;
class QStackedWidget;
struct _KXNoteCommandNodeImp;

// Common base of the four content views: the view's command worker, the loading,
// empty, error and list pages, the list's click and menu wiring, result messages and
// the token refresh the frame asks for. Subclasses bind one store table and decide
// what each finished command means.
class KXNOTECORE_EXPORT KXNoteViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXNoteViewWidget(QWidget* parent = nullptr);
    ~KXNoteViewWidget() override;

    virtual void initView() = 0;
    virtual void processCmdResult(int cmdType, int res, QVariant var) = 0;
    virtual void openFolder(const QString& sFolderId);
    virtual void loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey) = 0;
    virtual void search(const QString& sKey) = 0;
    virtual KXNoteListView* createListView();
    virtual void newFromTemplate();
    virtual void prepareContextMenu(const QModelIndex& index);
    virtual void reloadList();
    virtual void refreshList();
    virtual void openFirstNote();
    virtual void updateTitle(const QString& sPageId, const QString& sTitle);
    virtual void handleClicked(const QModelIndex& index) = 0;
    virtual void handleDoubleClicked(const QModelIndex& index) = 0;
    virtual void retranslateUi();
    // Asks the service again for what the error page stands for (the area, folder or
    // search shown); the Retry button and the automatic retry call it.
    virtual void retryLoad();
    // The direction of the time or name order when none was chosen.
    virtual Qt::SortOrder defaultSortOrder() const;

    // Renews the access token at once and returns it; empty without a user. The wait
    // keeps the window painting; a call made while one waits returns the token in use.
    QString updateUserToken();
    void setSortType(int nType);
    int sortType() const { return m_sortType; }
    // The direction of the time or name order: Qt::AscendingOrder, Qt::DescendingOrder,
    // or -1 for the view's own (newest first by time). Ties go by name, then by id.
    void setSortOrder(int nOrder, bool bRefresh = true);
    int sortOrder() const { return m_sortOrder; }
    // The direction the list is in now: the chosen one, else the view's own.
    Qt::SortOrder effectiveSortOrder() const;
    // How long the current row must stay put under the keyboard before its note opens.
    static const int SettleMs = 250;
    void setUserName(const QString& sName);
    QString appFolderId() const;
    QString currentFolderId() const { return m_currentFolderId; }
    bool isSearching() const { return m_searching; }
    // True when the view's worker has no command queued or running.
    bool isWorkerIdle() const;

    // The user message for a command's result code.
    static QString resultMessage(int res);
    // Why a command failed, for the user: the service could not be reached, did not
    // answer in time, refused the sign-in, or the result's own message.
    static QString failureReason(int res);
    // The service was not reached, did not answer, or cannot serve now (HTTP 503): worth
    // trying again by itself.
    static bool isUnreachable(int res);
    void showResultTip(int res);
    // A listing that failed after some of its pages: the rows that came stay shown, and
    // the user is told the list is not whole, why, and how to get the rest.
    void showPartialListTip(int res);
    // The error page with its reason line and Retry button; while the service cannot
    // be reached the view tries again by itself after 1, 2, 5, 10, then every 30 s.
    void showNetError(int res);
    // Something else reached the service (the note page saved): a planned automatic
    // retry runs now instead of waiting out its delay.
    void retryNowIfWaiting();
    // Seconds until the next automatic retry; 0 when none is planned.
    int retryDelaySeconds() const;

    KXNoteListView* listView() const { return m_listView; }
    KXNoteProxyModel* proxy() const { return m_proxy; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    QWidget* emptyPage() const { return m_emptyPage; }
    QWidget* loadingPage() const { return m_loadingPage; }
    QWidget* errorPage() const { return m_errorPage; }
    QMenu* contextMenu() const { return m_contextMenu; }

signals:
    // Asks the frame to show a page: a note's page id with the token, or an empty id
    // with the marker "FOLDER" (a folder row) or "DOC" (an empty My Notes listing).
    void nodeClicked(const QString& sID, const QString& sToken, bool bShare);
    void folderClicked(const QString& sID);
    // Enter on a note row: the keyboard focus should go to the note's page.
    void focusPageRequested();
    // "History…" on a note's row: the frame shows the note's page with its History
    // panel open (the arguments as nodeClicked's).
    void historyRequested(const QString& sID, const QString& sToken, bool bShare);

public slots:
    void onCmdFinished(int cmdType, int res, QVariant var);
    void onNodeClicked(const QModelIndex& index);
    void onNodeDBClicked(const QModelIndex& index);
    void onCustomContextMenu(const QPoint& point);

protected:
    void changeEvent(QEvent* event) override;

    void enqueue(std::shared_ptr<_KXNoteCommandNodeImp> cmd);
    // Takes in one result of the worker together with its command record, and hands
    // it to onCmdFinished.
    void onCommandFinished(std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, QVariant var);
    // The command whose result processCmdResult is handling: the texts and context the
    // view queued it with. Null when processCmdResult is called any other way.
    const _KXNoteCommandNodeImp* finishedCommand() const { return m_finishedCommand.get(); }
    // Shows a page; leaving the loading page stops its animation.
    void showPage(QWidget* page);
    // Shows the loading page with its animation running.
    void showLoading();
    static QString currentToken();

    // Binds the store table sName to this view: a table model over it with every row
    // selected under proxy, which becomes the view's proxy, and the worker writing into
    // the table. Null, and the proxy dropped, when the store has no such table.
    KXNoteTableModel* bindStoreTable(const QString& sName, std::unique_ptr<KXNoteProxyModel> proxy);
    // Where the empty page's text sits: between stretches 2 and 3, a little above the
    // middle with room for more under it, or alone in the middle.
    enum EmptyLabelPlace { EmptyAboveMiddle, EmptyInMiddle };
    // The empty page's text label ("KXEmptyTextLabel"), centred in the page's new
    // vertical layout.
    QLabel* buildEmptyLabel(const QString& sText, EmptyLabelPlace place = EmptyAboveMiddle);
    // Selects the rows again, while searching only those whose title holds the search
    // key, and shows them or the empty page.
    void reloadRows();
    // Shows the list sorted by the sort type, or the empty page when it has no rows.
    void showRowsOrEmpty();
    // Makes the row whose "id" is sId current, else the first row, and scrolls to it;
    // invalid when the list has no rows.
    QModelIndex selectRowById(const QString& sId);

    // Opens the row the keyboard left current once it has settled; Enter opens a
    // folder, and on a note hands the focus to its page.
    void onCurrentMovedByKey(const QModelIndex& index);
    void onSettled();
    void onReturnPressed(const QModelIndex& index);

    KXNoteViewWidgetPrivate* m_worker = nullptr;
    QTimer* m_settleTimer = nullptr;
    QPersistentModelIndex m_settleIndex;
    QString m_settleId;   // the "id" of the row at m_settleIndex
    KXNoteListView* m_listView = nullptr;
    QMenu* m_contextMenu = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_loadingText = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_errorReason = nullptr;
    QPushButton* m_retryButton = nullptr;
    QTimer* m_retryTimer = nullptr;
    int m_retryStep = 0;
    int m_lastError = 0;
    KXNoteProxyModel* m_proxy = nullptr;
    KXNoteListViewDelegate* m_delegate = nullptr;
    int m_sortType = 1;
    int m_sortOrder = -1;
    QMovie* m_loadingMovie = nullptr;
    std::shared_ptr<KXTable> m_table;
    std::shared_ptr<IKXRecord> m_areaRecord;
    QString m_currentFolderId;
    QString m_searchKey;
    QString m_rootFolderId;
    bool m_searching = false;

private:
    void initPages();
    void onRetryClicked();

    std::shared_ptr<_KXNoteCommandNodeImp> m_finishedCommand;
};

#endif
