#ifndef KXSHARETOMEVIEWWIDGET_H
#define KXSHARETOMEVIEWWIDGET_H

#include "views/kxnoteviewwidget.h"

#include <functional>

class QAction;
class QSqlTableModel;
class QTimer;

// The Shared To Me list: notes other users share with the current user, with their
// unread marks. Opening a row marks it read, "Save" copies a shared note into one of
// the user's folders, and a poll keeps the navigation panel's unread badge current.
class KXNOTECORE_EXPORT KXShareToMeViewWidget : public KXNoteViewWidget
{
    Q_OBJECT
public:
    explicit KXShareToMeViewWidget(QWidget* parent = nullptr);
    ~KXShareToMeViewWidget() override;

    void initView() override;
    void processCmdResult(int cmdType, int res, QVariant var) override;
    void loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey) override;
    void search(const QString& sKey) override;
    KXNoteListView* createListView() override;
    void reloadList() override;
    void refreshList() override;
    void openFirstNote() override;
    void updateTitle(const QString& sPageId, const QString& sTitle) override;
    void handleClicked(const QModelIndex& index) override;
    void handleDoubleClicked(const QModelIndex& index) override;
    void retranslateUi() override;

    // Polls at once, then every 20 seconds until stopUnreadTimer().
    void startUnreadTimer();
    void stopUnreadTimer();
    // A shared row dropped on a folder of the navigation tree: copies an editable
    // note into that folder; read-only notes are refused with a tip.
    void saveSharedToFolder(const QString& sId, const QString& sDestId);

    // Picks the folder a shared note is saved into; empty when the user cancels.
    // Tests put their own chooser in place of the folder picker dialog.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& sToken)>;
    static void setFolderChooser(FolderChooser chooser);

    QLabel* emptyLabel() const { return m_emptyLabel; }
    QString lastOpenedId() const { return m_lastOpenedId; }
    QTimer* unreadTimer() const { return m_updateTimer; }
    QAction* saveAction() const { return m_actSave; }
    QAction* historyAction() const { return m_actHistory; }
    int lastUnreadCount() const { return m_lastUnreadCount; }
    QSqlTableModel* sourceModel() const { return m_sourceModel; }

signals:
    // The number of unread shares: counts the service reported, and one less each time
    // the user opens an unread share in between (the next poll has the service's word).
    void updateUnReadNum(int num);
    // The share of sPageId stopped while its page held text the service did not take;
    // the page stays shown so the text can be kept.
    void shareEndedWithUnsavedText(const QString& sPageId);

public slots:
    void onUpdateTimeout();
    void onActionSave();
    // The current row's note with its History panel open.
    void onActionHistory();
    // The page of sPageId failed at the service, maybe because its share has stopped:
    // lists again, and when the share is gone its row leaves and the user is told.
    // bKeepPage: the page holds text the user typed that the service did not take; when
    // the share is gone the page stays shown (the user can still copy the text out)
    // instead of the list opening another note over it.
    void checkShare(const QString& sPageId, bool bKeepPage = false);

private:
    void onListed(int res, const QVariant& answered);
    void onSaved(int res, const QString& sPageId);
    void onUnreadCount(int cmdType, int res, const QVariant& answered);
    void queueListing();
    void queueSave(const QString& sFolderId, const QString& sPageId);
    void showRowsOrEmpty(const QString& sEmptyText);
    void openRow(const QModelIndex& index);
    void markRead(const QModelIndex& index);
    QString chooseFolder();
    QString rowField(const QModelIndex& index, const QString& sField) const;

    QLabel* m_emptyLabel = nullptr;
    QString m_lastOpenedId;
    QTimer* m_updateTimer = nullptr;
    QAction* m_actSave = nullptr;
    QAction* m_actHistory = nullptr;
    int m_lastUnreadCount = 0;
    // What the badge shows; -1 until the service has told a count.
    int m_badgeCount = -1;
    QSqlTableModel* m_sourceModel = nullptr;
    // A listing is on its way: a changed unread count need not ask for another.
    bool m_listingPending = false;
    // A page whose share may have gone (its page failed, or a save of it answered "not
    // found"): the next listing tells. When it is still shared, a failed save names the
    // folder as gone.
    QString m_shareCheck;
    bool m_shareCheckSaving = false;
    bool m_shareCheckKeepPage = false;
    // Checked once until the user opens a row again: a page that keeps failing while still
    // shared must not list again and again.
    QString m_shareChecked;

    static FolderChooser s_folderChooser;
};

#endif
