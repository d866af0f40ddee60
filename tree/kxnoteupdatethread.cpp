#include "tree/kxnoteupdatethread.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "store/kxnotedatabase.h"
#include "host/kxnotehttpsservice.h"
#include "service/kxnotelimits.h"
#include "service/kxnoterequest.h"
#include "service/kxnoteresultcodes.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QMutexLocker>
#include <QVector>

namespace {
const int kDefaultPauseMs = 100;
}

// Writes the delivered folders into the store table one chunk after the other, in the
// order they were delivered, on a thread of its own.
class KXNoteUpdateThread::Writer : public QThread
{
public:
    explicit Writer(std::shared_ptr<KXTable> table) : m_table(std::move(table)) {}
    ~Writer() override { finish(); }

    void add(const QList<std::shared_ptr<IKXRecord>>& records)
    {
        QMutexLocker lock(&m_mutex);
        m_chunks.append(records);
        m_wake.wakeAll();
    }
    // Returns once every chunk added so far is written.
    void drain()
    {
        QMutexLocker lock(&m_mutex);
        while (!m_chunks.isEmpty() || m_bBusy)
            m_idle.wait(&m_mutex);
    }
    // Writes what is left and ends the thread.
    void finish()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_bDone = true;
            m_wake.wakeAll();
        }
        wait();
    }

protected:
    void run() override
    {
        for (;;) {
            QList<std::shared_ptr<IKXRecord>> chunk;
            {
                QMutexLocker lock(&m_mutex);
                while (m_chunks.isEmpty() && !m_bDone)
                    m_wake.wait(&m_mutex);
                if (m_chunks.isEmpty())
                    return;
                chunk = m_chunks.takeFirst();
                m_bBusy = true;
            }
            if (!m_table->batchAppendRecords(chunk))
                KXLog::write(KXLog::Level::Info, QStringLiteral("folders could not be stored: %1").arg(m_table->lastError()));
            QMutexLocker lock(&m_mutex);
            m_bBusy = false;
            if (m_chunks.isEmpty())
                m_idle.wakeAll();
        }
    }

private:
    const std::shared_ptr<KXTable> m_table;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    QList<QList<std::shared_ptr<IKXRecord>>> m_chunks;
    bool m_bBusy = false;
    bool m_bDone = false;
};

KXNoteUpdateThread::KXNoteUpdateThread(QObject* parent)
    : QThread(parent)
{
}

KXNoteUpdateThread::~KXNoteUpdateThread()
{
    if (isRunning())
        stopAndWait();
}

void KXNoteUpdateThread::setStoreTable(std::shared_ptr<KXTable> table)
{
    if (m_writer || !table || isRunning())
        return;
    m_writer = std::make_unique<Writer>(std::move(table));
    m_writer->start(QThread::InheritPriority);
}

void KXNoteUpdateThread::waitForStored()
{
    if (m_writer)
        m_writer->drain();
}

void KXNoteUpdateThread::store(const QList<std::shared_ptr<IKXRecord>>& records)
{
    if (m_writer && !records.isEmpty())
        m_writer->add(records);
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
    KXLog::write(KXLog::Level::Info, QStringLiteral("folder loader still busy after %1 ms; waiting for it to end").arg(nWaitMs));
    wait();
}

QString KXNoteUpdateThread::progressText(int nLoaded, int nTotal)
{
    // Digits grouped by thousands the same way in both interface languages.
    const QLocale numbers(QLocale::English);
    if (nTotal > 0)
        return tr("Loading folders… %1 of %2").arg(numbers.toString(nLoaded), numbers.toString(nTotal));
    return tr("Loading folders… %1").arg(numbers.toString(nLoaded));
}

void KXNoteUpdateThread::run()
{
    const int pauseMs = pauseSetting();
    QString sID;
    while (keepRunning() && takeNextId(sID)) {
        const TreeResult result = loadTree(sID);
        if (result == TreeResult::Missing) {
            // An older service: this folder and everything queued after it are walked.
            QMutexLocker lock(&m_mutex);
            m_pendingIds.prepend(sID);
            break;
        }
        if (result == TreeResult::Failed)
            KXLog::write(KXLog::Level::Info, QStringLiteral("folder tree request failed; the folders below stay unloaded"));
    }
    walk(pauseMs);
    // Finished means stored: the owner may look any delivered folder up in the table.
    if (m_writer)
        m_writer->finish();
    // A loader walks once: what it kept to walk each folder once goes with the walk,
    // on this thread, rather than with the loader on its owner's.
    QMutexLocker lock(&m_mutex);
    m_knownIds = QSet<QString>();
    m_depth = QHash<QString, int>();
}

void KXNoteUpdateThread::walk(int nPauseMs)
{
    QString sID;
    while (keepRunning() && takeNextId(sID)) {
        const int delivered = fetchChildren(sID) > 0 ? storeBatch(sID, true) : 0;
        if (delivered > 0) {
            emit updateModelData(sID);
            m_loaded += delivered;
            emit progress(m_loaded, 0);
        }
        m_records.clear();
        pause(nPauseMs);
    }
}

KXNoteUpdateThread::TreeResult KXNoteUpdateThread::loadTree(const QString& sID)
{
    QString sToken;
    {
        QMutexLocker lock(&m_mutex);
        sToken = m_token;
    }
    std::shared_ptr<KXTable> table = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    const int totalBefore = m_total;
    // A page is handed over while it is mapped: the panel shows and stores its first
    // folders while the loader still reads the rest.
    const KXNoteRecords::RecordsMapped deliver = [this](const QList<std::shared_ptr<IKXRecord>>& mapped,
                                                        int nFirst) { deliverPage(mapped, nFirst); };
    for (int start = 0; keepRunning() && !wasCut();) {
        QList<std::shared_ptr<IKXRecord>> records;
        int total = 0;
        // A short first page: the tree shows its first folders at once, the rest come
        // in full pages while the owner is busy with those.
        const int length = start == 0 ? FirstTreePageLength : TreePageLength;
        const int res = KXNoteRequest::folderTree(sToken, sID, start, length, table, records, total, deliver);
        if (res == KXNoteResult::code(KXNoteResult::Transport::NotFound) && start == 0)
            return TreeResult::Missing;
        if (!KXNoteResult::succeeded(res))
            return TreeResult::Failed;
        m_total = totalBefore + total;
        start += records.size();
        emit progress(m_loaded, m_total);
        // Pages may be shorter than asked for (a service's own cap): the total says
        // when the tree is complete; an empty page ends it in any case.
        if (records.isEmpty() || start >= total)
            break;
    }
    return TreeResult::Loaded;
}

void KXNoteUpdateThread::deliverPage(const QList<std::shared_ptr<IKXRecord>>& records, int nFirst)
{
    // The page lists siblings together, parents first: each run of one parent is a batch.
    // A run cut by the end of a chunk goes on in the next one, under the same parent.
    struct Run
    {
        QString sPID;
        int first;
        int end;
        int delivered;
    };
    QVector<Run> runs;
    for (int first = nFirst; first < records.size();) {
        const QString sPID = records.at(first)->stringValue(QStringLiteral("parent"));
        int end = first + 1;
        while (end < records.size() && records.at(end)->stringValue(QStringLiteral("parent")) == sPID)
            ++end;
        if (!sPID.isEmpty())
            runs.append({sPID, first, end, 0});
        first = end;
    }
    // All batches of a chunk under one lock: the owner, taking batches meanwhile, seldom
    // has to wait for the loader.
    int nCutDepth = 0;
    QList<std::shared_ptr<IKXRecord>> kept;
    {
        QMutexLocker lock(&m_mutex);
        for (Run& run : runs)
            run.delivered = keepBatchLocked(run.sPID, records, run.first, run.end, false, nCutDepth, kept);
    }
    if (nCutDepth > 0)
        reportCut(nCutDepth);
    store(kept); // one insert for the chunk
    for (const Run& run : qAsConst(runs)) {
        if (run.delivered > 0) {
            m_loaded += run.delivered;
            emit updateModelData(run.sPID);
        }
    }
}

int KXNoteUpdateThread::storeBatch(const QString& sPID, bool bWalk)
{
    int nCutDepth = 0;
    QList<std::shared_ptr<IKXRecord>> kept;
    QMutexLocker lock(&m_mutex);
    const int delivered = keepBatchLocked(sPID, m_records, 0, m_records.size(), bWalk, nCutDepth, kept);
    lock.unlock();
    if (nCutDepth > 0)
        reportCut(nCutDepth);
    store(kept);
    return delivered;
}

int KXNoteUpdateThread::keepBatchLocked(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records,
                                        int nFirst, int nEnd, bool bWalk, int& nCutDepth,
                                        QList<std::shared_ptr<IKXRecord>>& kept)
{
    // A folder the loader already knows (listed again, or among its own descendants)
    // is not delivered a second time; the rest is kept under sPID until the owner
    // takes it, before the signal leaves, and queued for the walk when walking.
    QList<std::shared_ptr<IKXRecord>> fresh;
    const int nDepth = m_depth.value(sPID, 0) + 1;
    const int nMaxFolders = KXNoteLimits::treeFolders();
    bool bCut = m_cut || nDepth > KXNoteLimits::treeDepth();
    for (int i = nFirst; i < nEnd; ++i) {
        const std::shared_ptr<IKXRecord>& record = records.at(i);
        const QString sID = record ? record->stringValue(QStringLiteral("id")) : QString();
        if (bCut || !record || sID.isEmpty() || m_knownIds.contains(sID))
            continue;
        if (m_knownIds.size() >= nMaxFolders) {
            bCut = true;
            continue;
        }
        if (bWalk)
            enqueueLocked({sID});
        else
            m_knownIds.insert(sID);
        m_depth.insert(sID, nDepth);
        fresh.append(record);
    }
    const bool bFirstCut = bCut && !m_cut;
    if (bFirstCut) {
        // A deeper or larger tree than any real one: the walk ends with what it has.
        m_cut = true;
        m_pendingIds.clear();
    }
    if (!fresh.isEmpty()) {
        m_batches[sPID] += fresh; // a batch not taken yet grows
        kept += fresh;
    }
    if (bFirstCut)
        nCutDepth = nDepth;
    return fresh.size();
}

void KXNoteUpdateThread::reportCut(int nDepth)
{
    const bool bDeep = nDepth > KXNoteLimits::treeDepth();
    KXNoteLimits::report(bDeep ? "levels of folders" : "folders in one tree",
                         bDeep ? KXNoteLimits::treeDepth() : KXNoteLimits::treeFolders());
    emit walkCut();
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
