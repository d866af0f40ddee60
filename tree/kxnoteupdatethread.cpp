#include "kxnoteupdatethread.h"

#include "ikxsingleton.h"
#include "kxappinfo.h"
#include "kxlog.h"
#include "kxnotedatabase.h"
#include "kxnotehttpsservice.h"
#include "kxnotelimits.h"
#include "kxnoterequest.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {
const int kDefaultPauseMs = 100;
}

KXNoteUpdateThread::KXNoteUpdateThread(QObject* parent)
    : QThread(parent)
{
}

KXNoteUpdateThread::~KXNoteUpdateThread()
{
    if (isRunning())
        stopAndWait();
}

void KXNoteUpdateThread::setTask(const QString& sToken, const QStringList& ids)
{
    QMutexLocker lock(&m_mutex);
    m_token = sToken;
    enqueueLocked(ids);
}

QList<std::shared_ptr<IKXRecord>> KXNoteUpdateThread::getRecordList(const QString& sPID)
{
    QMutexLocker lock(&m_mutex);
    return m_batches.take(sPID);
}

void KXNoteUpdateThread::stop()
{
    m_running = false;
    requestInterruption();
    // The transport notices the interruption too; aborting makes it immediate.
    KXNoteHttpsService::abortThread(this);
    QMutexLocker lock(&m_mutex);
    m_wake.wakeAll();
}

void KXNoteUpdateThread::stopAndWait(int nWaitMs)
{
    stop();
    if (wait(nWaitMs))
        return;
    KXLog::write(2, QStringLiteral("folder loader still busy after %1 ms; waiting for it to end").arg(nWaitMs));
    wait();
}

void KXNoteUpdateThread::run()
{
    const int pauseMs = pauseSetting();
    QString sID;
    while (keepRunning() && takeNextId(sID)) {
        if (fetchChildren(sID) > 0 && storeBatch(sID))
            emit updateModelData(sID);
        m_records.clear();
        pause(pauseMs);
    }
}

bool KXNoteUpdateThread::storeBatch(const QString& sPID)
{
    // A folder the walk already knows (listed again, or among its own descendants)
    // is not delivered a second time; the rest is queued and kept under sPID until
    // the owner takes it, before the signal leaves.
    QList<std::shared_ptr<IKXRecord>> fresh;
    QMutexLocker lock(&m_mutex);
    const int nDepth = m_depth.value(sPID, 0) + 1;
    const int nMaxFolders = KXNoteLimits::treeFolders();
    bool bCut = nDepth > KXNoteLimits::treeDepth();
    for (const std::shared_ptr<IKXRecord>& record : qAsConst(m_records)) {
        const QString sID = record ? record->stringValue(QStringLiteral("id")) : QString();
        if (bCut || !record || m_knownIds.contains(sID))
            continue;
        if (m_knownIds.size() >= nMaxFolders) {
            bCut = true;
            continue;
        }
        enqueueLocked({sID});
        m_depth.insert(sID, nDepth);
        fresh.append(record);
    }
    const bool bFirstCut = bCut && !m_cut;
    if (bFirstCut) {
        // A deeper or larger tree than any real one: the walk ends with what it has.
        m_cut = true;
        m_pendingIds.clear();
    }
    const bool bFresh = !fresh.isEmpty();
    if (bFresh)
        m_batches.insert(sPID, fresh);
    lock.unlock();
    if (bFirstCut) {
        const bool bDeep = nDepth > KXNoteLimits::treeDepth();
        KXNoteLimits::report(bDeep ? "levels of folders" : "folders in one tree",
                             bDeep ? KXNoteLimits::treeDepth() : nMaxFolders);
        emit walkCut();
    }
    return bFresh;
}

int KXNoteUpdateThread::fetchChildren(const QString& sPID)
{
    if (!keepRunning())
        return 0;
    m_records.clear();
    QString sToken;
    {
        QMutexLocker lock(&m_mutex);
        sToken = m_token;
    }
    std::shared_ptr<KXTable> table = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    // A failed request yields no children; the walk goes on with the next folder.
    KXNoteRequest::folderChildren(sToken, sPID, table, m_records);
    return m_records.size();
}

bool KXNoteUpdateThread::wasCut() const
{
    QMutexLocker lock(&m_mutex);
    return m_cut;
}

bool KXNoteUpdateThread::keepRunning() const
{
    return m_running && !isInterruptionRequested();
}

bool KXNoteUpdateThread::takeNextId(QString& sID)
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingIds.isEmpty())
        return false;
    sID = m_pendingIds.takeFirst();
    return true;
}

void KXNoteUpdateThread::enqueueLocked(const QStringList& ids)
{
    for (const QString& sID : ids) {
        if (sID.isEmpty() || m_knownIds.contains(sID))
            continue;
        m_knownIds.insert(sID);
        m_pendingIds.append(sID);
    }
}

void KXNoteUpdateThread::pause(int nMs)
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingIds.isEmpty())
        return; // nothing left to pace
    QDeadlineTimer deadline(nMs);
    while (keepRunning() && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
}

int KXNoteUpdateThread::pauseSetting()
{
    bool ok = false;
    const int ms = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::LoaderPause).toInt(&ok);
    return ok && ms >= 0 ? ms : kDefaultPauseMs;
}
