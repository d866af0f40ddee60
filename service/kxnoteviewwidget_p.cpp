#include "service/kxnoteviewwidget_p.h"

#include "host/kxlog.h"
#include "store/kxnotedatabase.h"
#include "host/kxmutexlocker.h"
#include "host/kxnotehttpsservice.h"
#include "service/kxnotelimits.h"
#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"
#include "service/kxnotesearchanswer.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnotetoken.h"
#include <QElapsedTimer>
#include <QMetaMethod>

namespace {

const int kIdleWaitMs = 500;   // longest idle wait; enqueue wakes the loop at once
// How long the worker stays awake after a command before it parks. A view often answers
// a result with its next command (the list after a create, the recipients after a
// share); waking a parked thread costs 30-60 us here, a linger at most this much CPU.
const qint64 kLingerNs = 200 * 1000;
const int kMaxRetries = 3;     // repeats of a command whose token was refused
const int kMaxPages = 500;     // a lying or growing "total" cannot page forever
const int kTokenRefused = KXNoteResult::code(KXNoteResult::Transport::Unauthorized);

// The module-wide current user, replaced as a whole under its own lock.
QMutex g_userMutex;
std::shared_ptr<IKXRecord> g_user;

using PagedRequest = int (*)(const QString&, int, int, std::shared_ptr<KXTable>, int*, bool*);

bool isExecuted(int cmdType)
{
    switch (cmdType) {
    case KXNoteViewWidgetPrivate::CmdCreateNote: case KXNoteViewWidgetPrivate::CmdListFolder:
    case KXNoteViewWidgetPrivate::CmdMoveNote: case KXNoteViewWidgetPrivate::CmdDeleteNote:
    case KXNoteViewWidgetPrivate::CmdListShared: case KXNoteViewWidgetPrivate::CmdCreateFolder:
    case KXNoteViewWidgetPrivate::CmdRenameFolder: case KXNoteViewWidgetPrivate::CmdMoveFolder:
    case KXNoteViewWidgetPrivate::CmdDeleteFolder: case KXNoteViewWidgetPrivate::CmdSearch:
    case KXNoteViewWidgetPrivate::CmdCopyShared: case KXNoteViewWidgetPrivate::CmdUnreadHidden:
    case KXNoteViewWidgetPrivate::CmdUnreadVisible: case KXNoteViewWidgetPrivate::CmdListMyShares:
    case KXNoteViewWidgetPrivate::CmdListTrash: case KXNoteViewWidgetPrivate::CmdDeleteTrash:
    case KXNoteViewWidgetPrivate::CmdRestoreTrash: case KXNoteViewWidgetPrivate::CmdEmptyTrash:
    case KXNoteViewWidgetPrivate::CmdSearchPeople: case KXNoteViewWidgetPrivate::CmdListRecipients:
    case KXNoteViewWidgetPrivate::CmdSharePage: case KXNoteViewWidgetPrivate::CmdSetSharePermission:
    case KXNoteViewWidgetPrivate::CmdStopSharing: case KXNoteViewWidgetPrivate::CmdStopSharingAll:
        return true;
    default:
        return false;
    }
}

// The store's "user" table gives the user record its layout (null before the store opens).
std::shared_ptr<KXTable> userTable()
{
    return KXNoteDataBase::instance()->getTable(QStringLiteral("user"));
}

} // namespace

std::shared_ptr<_KXNoteCommandNodeImp> makeCommand(int cmdType)
{
    auto cmd = std::make_shared<_KXNoteCommandNodeImp>();
    cmd->cmdType = cmdType;
    return cmd;
}

KXNoteViewWidgetPrivate::KXNoteViewWidgetPrivate(KXNoteViewWidget* owner)
    : m_owner(owner)
{
    // commandFinished crosses to the interface thread queued.
    static const int s_commandType = qRegisterMetaType<std::shared_ptr<_KXNoteCommandNodeImp>>();
    Q_UNUSED(s_commandType)
}

KXNoteViewWidgetPrivate::~KXNoteViewWidgetPrivate()
{
    stop();
}

void KXNoteViewWidgetPrivate::enqueue(std::shared_ptr<_KXNoteCommandNodeImp> cmd)
{
    if (!cmd || !m_running)
        return;
    if (!isRunning())
        start(QThread::InheritPriority);
    KXMutexLocker lock(&m_mutex);
    m_queue.append(cmd);
    m_wake.wakeAll();
}

void KXNoteViewWidgetPrivate::requeue(std::shared_ptr<_KXNoteCommandNodeImp> cmd)
{
    if (!cmd || !m_running)
        return;
    if (!isRunning())
        start(QThread::InheritPriority);
    KXMutexLocker lock(&m_mutex);
    m_queue.prepend(cmd);
    m_wake.wakeAll();
}

void KXNoteViewWidgetPrivate::setTable(std::shared_ptr<KXTable> table)
{
    KXMutexLocker lock(&m_mutex);
    m_table = table;
}

void KXNoteViewWidgetPrivate::setUserName(const QString& name)
{
    KXMutexLocker lock(&m_mutex);
    m_userName = name;
}

QString KXNoteViewWidgetPrivate::userName() const
{
    KXMutexLocker lock(&m_mutex);
    return m_userName;
}

QString KXNoteViewWidgetPrivate::currentToken()
{
    const std::shared_ptr<IKXRecord> user = currentUser();
    return user ? user->stringValue("token") : QString();
}

std::shared_ptr<IKXRecord> KXNoteViewWidgetPrivate::currentUser()
{
    KXMutexLocker lock(&g_userMutex);
    return g_user;
}

void KXNoteViewWidgetPrivate::setCurrentUser(std::shared_ptr<IKXRecord> record)
{
    KXMutexLocker lock(&g_userMutex);
    g_user = record;
}

void KXNoteViewWidgetPrivate::fetchUserInfo(bool force)
{
    // The token placeholders stay empty: no token value ever reaches the log.
    KXLog::write(KXLog::Level::Info, QStringLiteral("Get User Info PRE-TOKEN- TYPE-%1").arg(force ? 1 : 0));
    int nTransport = 0;
    std::shared_ptr<IKXRecord> user = KXNoteRequest::requestAccessToken(userTable(), userName(), force, &nTransport);
    m_tokenTransport = nTransport;
    // A fetch cut short because this worker stops says nothing about the user.
    const bool bStopping = QThread::currentThread() == this && isInterruptionRequested();
    // Nor does a service that cannot answer now: the token it gave stays in use.
    if (user || (!bStopping && !KXNoteResult::isOutage(nTransport)))
        setCurrentUser(user);
    KXLog::write(KXLog::Level::Info, QStringLiteral("Get User Info NEW-TOKEN-"));
}

void KXNoteViewWidgetPrivate::resetUserInfo()
{
    setCurrentUser(nullptr);
    fetchUserInfo(true);
}

void KXNoteViewWidgetPrivate::stop(int waitMs)
{
    m_running = false;
    requestInterruption();
    {
        KXMutexLocker lock(&m_mutex);
        m_wake.wakeAll();
    }
    if (QThread::currentThread() == this)
        return;
    KXNoteHttpsService::abortThread(this);
    // The bounded wait is how long to wait before aborting again; the thread is
    // never left running for its owner to delete.
    while (!wait(static_cast<unsigned long>(waitMs > 0 ? waitMs : 1)))
        KXNoteHttpsService::abortThread(this);
}

void KXNoteViewWidgetPrivate::run()
{
    bool bRan = false;
    while (m_running && !isInterruptionRequested()) {
        if (bRan)
            linger();
        bRan = false;
        std::shared_ptr<_KXNoteCommandNodeImp> cmd;
        {
            KXMutexLocker lock(&m_mutex);
            if (m_queue.isEmpty()) {
                if (m_running && !isInterruptionRequested())
                    lock.wait(m_wake, kIdleWaitMs);
                continue;
            }
            cmd = m_queue.takeFirst();
            m_busy = true;
        }
        if (isExecuted(cmd->cmdType)) {
            if (currentToken().isEmpty())
                fetchUserInfo(false);
            execute(cmd);
        }
        bRan = true;
        KXMutexLocker lock(&m_mutex);
        m_busy = false;
    }
}

void KXNoteViewWidgetPrivate::linger()
{
    QElapsedTimer clock;
    clock.start();
    while (m_running && !isInterruptionRequested() && clock.nsecsElapsed() < kLingerNs) {
        {
            KXMutexLocker lock(&m_mutex);
            if (!m_queue.isEmpty())
                return;
        }
        QThread::yieldCurrentThread();
    }
}

bool KXNoteViewWidgetPrivate::isIdle() const
{
    KXMutexLocker lock(&m_mutex);
    return m_queue.isEmpty() && !m_busy && m_finished.isEmpty();
}

void KXNoteViewWidgetPrivate::execute(std::shared_ptr<_KXNoteCommandNodeImp> cmd)
{
    using namespace KXNoteRequest;
    const QString token = currentToken();
    std::shared_ptr<KXTable> table;
    {
        KXMutexLocker lock(&m_mutex);
        table = m_table;
    }
    // Without a token the service would refuse the request: treat it as refused, so
    // the token is fetched again and the command repeated.
    if (token.isEmpty()) {
        // A service that cannot be reached is not a refusal: say so, and do not spin.
        const int nTransport = m_tokenTransport;
        finish(cmd, nTransport < 0 || KXNoteResult::isOutage(nTransport) ? nTransport : kTokenRefused, QVariant());
        return;
    }
    // A paged listing: every page until the total is reached. The result is the total, or
    // the failure of the page that failed; bAnswered says which (rows of earlier pages
    // stay in the table either way, so the view cannot tell from them).
    bool bAnswered = false;
    auto paged = [&](PagedRequest request, int pageLength) {
        if (table)
            table->clear();
        bAnswered = false;
        int res = KXNoteResult::code(KXNoteResult::Envelope::Invalid);
        int nItems = 0;
        const int nMaxItems = KXNoteLimits::listItems();
        // A page may hold fewer rows than asked for (a service ends a page early at its
        // byte bound): the next one starts after the rows that came.
        for (int page = 0, start = 0;; ++page) {
            if (page >= kMaxPages || nItems >= nMaxItems) {
                // The service says there is more than the module takes: what came stays.
                KXNoteLimits::report(page >= kMaxPages ? "pages of one listing" : "items of one listing",
                                     page >= kMaxPages ? kMaxPages : nMaxItems);
                bAnswered = true;
                return KXNoteLimits::TooMuch;
            }
            int rows = 0;
            res = request(token, start, pageLength, table, &rows, &bAnswered);
            nItems += rows;
            start += rows;
            if (!bAnswered || rows == 0 || res <= start || isInterruptionRequested())
                break;
        }
        return res;
    };
    const _KXNoteCommandNodeImp& c = *cmd;
    int res = KXNoteResult::code(KXNoteResult::Envelope::Invalid);
    QVariant var;
    QString sNewId;
    switch (c.cmdType) {
    case CmdCreateNote: res = createNote(token, c.sText1, table, sNewId); var = sNewId; break;
    case CmdListFolder: res = listFolder(token, c.sText1, table); var = c.sText1; break;
    case CmdMoveNote: res = moveNote(token, c.sText2, c.sText1, table); break;
    case CmdDeleteNote: res = deleteNote(token, c.sText2); var = c.sText2; break;
    case CmdListShared: res = paged(&listSharedToMe, 10); var = bAnswered; break;
    case CmdCreateFolder: res = createFolder(token, c.sText3, c.sText1, table, sNewId); var = sNewId; break;
    case CmdRenameFolder: res = renameFolder(token, c.sText1, c.sText3); var = c.sText1; break;
    case CmdMoveFolder: res = moveFolder(token, c.sText1, c.sText4, table); var = c.sText1; break;
    case CmdDeleteFolder: res = deleteFolder(token, c.sText1); var = c.sText1; break;
    case CmdSearch:
        {
            KXMutexLocker lock(&m_mutex);
            m_searchKey = c.sText5;
        }
        // A new search's first page replaces the hits of any search before it.
        if (c.nStart == 0)
            KXNoteRecords::clearSearchMarks(table);
        {
            KXNoteSearchAnswer answer;
            res = searchDocuments(token, c.sText5, c.nStart, c.nLength, table, nullptr, nullptr, &answer);
            var = answer.toVariant();
        }
        break;
    case CmdCopyShared: res = copySharedNote(token, c.sText2, c.sText1, table); var = c.sText2; break;
    case CmdUnreadHidden:
    case CmdUnreadVisible:
        res = unreadState(token, (c.mode == 1 || c.mode == 2) ? c.mode : (c.cmdType == CmdUnreadHidden ? 1 : 2),
                          &bAnswered);
        var = bAnswered;
        break;
    case CmdListMyShares: res = paged(&listMyShares, 20); var = bAnswered; break;
    case CmdListTrash: res = paged(&listTrash, 20); var = bAnswered; break;
    case CmdDeleteTrash: res = deleteTrash(token, c.sText2); var = c.sText2; break;
    case CmdRestoreTrash: res = restoreTrash(token, c.sText2); var = c.sText2; break;
    case CmdEmptyTrash: res = emptyTrash(token); break;
    default:
        if (!executeShareCommand(c, token, res, var))
            return;
        break;
    }
    finish(cmd, res, var);
}

void KXNoteViewWidgetPrivate::finish(std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, const QVariant& var)
{
    // A stopping worker reports nothing: its view is going away.
    if (!m_running || isInterruptionRequested())
        return;
    if (res == kTokenRefused) {
        fetchUserInfo(true);
        if (cmd->retries < kMaxRetries) {
            ++cmd->retries;
            requeue(cmd);
            return;
        }
    }
    // The hand-over to the interface thread (one posted call) is made only when someone
    // listens to commandFinished: a listener of cmdFinished alone has its own queued call.
    static const QMetaMethod s_commandFinished = QMetaMethod::fromSignal(&KXNoteViewWidgetPrivate::commandFinished);
    if (isSignalConnected(s_commandFinished)) {
        {
            KXMutexLocker lock(&m_mutex);
            m_finished.append(Finished{cmd, res, var});
        }
        QMetaObject::invokeMethod(this, "deliverFinished", Qt::QueuedConnection);
    }
    emit cmdFinished(cmd->cmdType, res, var);
}

void KXNoteViewWidgetPrivate::deliverFinished()
{
    Finished done;
    {
        KXMutexLocker lock(&m_mutex);
        if (m_finished.isEmpty())
            return;
        done = m_finished.takeFirst();
    }
    if (m_running)
        emit commandFinished(done.cmd, done.res, done.var);
}
