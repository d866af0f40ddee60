#ifndef KXNOTEVIEWWIDGET_P_H
#define KXNOTEVIEWWIDGET_P_H

#include "host/kxtable.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantMap>
#include <QWaitCondition>
#include <atomic>
#include <memory>

class KXNoteViewWidget;

// One queued service command of a content view.
struct _KXNoteCommandNodeImp
{
    int cmdType = 0;
    int nStart = 0;    // int 1: start index of a search
    int nLength = 0;   // int 2: page length of a search
    QString sText1;    // ids, names and the search key, per command type
    QString sText2;
    QString sText3;
    QString sText4;
    QString sText5;
    QList<QVariant> values;
    int retries = 0;   // repeats after a refused token
    int mode = 0;      // unread-state mode (1 or 2)
    // What the caller needs back with the result (a flag, a choice it made); the
    // worker never reads it, the record carries it to commandFinished.
    QVariantMap context;
};

std::shared_ptr<_KXNoteCommandNodeImp> makeCommand(int cmdType);

Q_DECLARE_METATYPE(std::shared_ptr<_KXNoteCommandNodeImp>)

// The worker thread of a content view: runs the view's commands one after the other,
// writes the answers into the view's table and reports each with cmdFinished (a queued
// signal for the view). A refused token is renewed and the command repeated up to
// three times. Stopping aborts the request in flight; the owner waits for the thread.
class KXNoteViewWidgetPrivate : public QThread
{
    Q_OBJECT
public:
    enum CommandType {
        CmdCreateNote = 1, CmdListFolder = 2, CmdMoveNote = 3, CmdDeleteNote = 4,
        CmdRenameNote = 5, CmdListShared = 6, CmdCreateFolder = 7, CmdRenameFolder = 8,
        CmdMoveFolder = 9, CmdDeleteFolder = 10, CmdSearch = 12, CmdCopyShared = 14,
        CmdUnreadHidden = 15, CmdUnreadVisible = 16, CmdListMyShares = 17, CmdListTrash = 18,
        CmdDeleteTrash = 19, CmdRestoreTrash = 20, CmdEmptyTrash = 21,
        // The search (12): res is 0 or the failure; var is KXNoteSearchAnswer::toVariant()
        // ("total", "approximate", "corrected").
        // The paged listings (6, 17, 18) and the unread states (15, 16): var is true when
        // the service answered (res is then the total or the count), false when res is
        // the failure; a listing whose later page failed keeps the rows of earlier pages.
        // Managing a note's shares. Text 1 = page id, text 2 = account, text 3 = "read"
        // or "edit", text 5 = search text, int 1 / int 2 = start / length. var is a
        // QVariantMap: "pageId", "account", "permission", "search" as asked, and
        // "people" / "recipients" (lists), "total", "failed" (accounts not stopped).
        CmdSearchPeople = 22, CmdListRecipients = 23, CmdSharePage = 24,
        CmdSetSharePermission = 25, CmdStopSharing = 26, CmdStopSharingAll = 27
    };

    explicit KXNoteViewWidgetPrivate(KXNoteViewWidget* owner);
    ~KXNoteViewWidgetPrivate() override;

    void enqueue(std::shared_ptr<_KXNoteCommandNodeImp> cmd);
    void requeue(std::shared_ptr<_KXNoteCommandNodeImp> cmd);
    void setTable(std::shared_ptr<KXTable> table);
    void setUserName(const QString& name);
    QString userName() const;

    // Token and record of the module-wide current user (empty / null before the first fetch).
    static QString currentToken();
    static std::shared_ptr<IKXRecord> currentUser();
    static void setCurrentUser(std::shared_ptr<IKXRecord> record);

    void fetchUserInfo(bool force);
    // Drops the current user record and fetches it again at once on the calling thread.
    void resetUserInfo();

    // Clears the run flag, interrupts and aborts the request in flight, waits up to
    // waitMs for the thread and, if it still runs, keeps waiting until it has ended:
    // a running thread is never deleted.
    void stop(int waitMs = 600);

    KXNoteViewWidget* owner() const { return m_owner; }
    // True when no command is queued or running and every finished command has been
    // handed to the interface thread (cmdFinished is emitted before the command counts
    // as done, commandFinished before the hand-over counts as done).
    bool isIdle() const;

signals:
    void cmdFinished(int cmdType, int res, QVariant var);
    // The same report with the command record itself, emitted on the interface thread
    // (the thread this object lives in) ahead of cmdFinished's delivery there: whoever
    // queued the command finds its own texts and context in it, whatever order the
    // results arrive in.
    void commandFinished(std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, QVariant var);

protected:
    void run() override;

private:
    // On the interface thread: emits commandFinished for the oldest finished command.
    Q_INVOKABLE void deliverFinished();
    // After a command: waits, awake, up to kLingerNs for the next one before parking.
    void linger();
    void execute(std::shared_ptr<_KXNoteCommandNodeImp> cmd);
    void finish(std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, const QVariant& var);
    // The share commands (kxnoteshareworker.cpp); false for any other type.
    bool executeShareCommand(const _KXNoteCommandNodeImp& cmd, const QString& token, int& res, QVariant& var);

    KXNoteViewWidget* m_owner = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::shared_ptr<KXTable> m_table;
    std::atomic<bool> m_running{true};
    // Transport result of the last token request (negative: the service was not reached).
    std::atomic<int> m_tokenTransport{0};
    QList<std::shared_ptr<_KXNoteCommandNodeImp>> m_queue;
    // Finished commands on their way to the interface thread. The records cross under
    // m_mutex, not inside a queued call's arguments: the copy of a record that a queued
    // call makes on the worker would be read on the other side with only Qt's internal
    // queue lock between them.
    struct Finished {
        std::shared_ptr<_KXNoteCommandNodeImp> cmd;
        int res = 0;
        QVariant var;
    };
    QList<Finished> m_finished;
    bool m_busy = false;
    QString m_userName;
    QString m_searchKey;
};

#endif
