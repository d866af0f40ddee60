#ifndef KXNOTEUPDATETHREAD_H
#define KXNOTEUPDATETHREAD_H

#include "host/ikxrecord.h"
#include "host/kxtable.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

// Loads a folder tree from the note service in the background. Where the service
// offers the whole tree of a folder ("folders/<id>/tree", paged) it reads that, a
// page at a time; a service that answers 404 there is walked instead, breadth first,
// one request per folder with a pause between requests. For every folder with child
// folders it emits updateModelData(sPID), parents before children; the owner then
// takes exactly that folder's children with getRecordList(sPID). Each folder is
// delivered at most once, so a service that lists a folder among its own descendants
// cannot make it loop. progress() tells how many folders have arrived.
class KXNoteUpdateThread : public QThread
{
    Q_OBJECT
public:
    explicit KXNoteUpdateThread(QObject* parent = nullptr);
    // Stops and waits when the owner did not: a running thread is never destroyed.
    ~KXNoteUpdateThread() override;

    // Token for every request and the folder ids to walk (appended, first in first
    // out; ids already queued or walked are skipped).
    void setTask(const QString& sToken, const QStringList& ids);
    // Hands over the children fetched for sPID, once; empty when there are none left.
    QList<std::shared_ptr<IKXRecord>> getRecordList(const QString& sPID);
    // Before start(): every folder delivered is also written into table, in delivery
    // order, by a writer thread of the loader's own, so neither the owner's thread nor
    // the loader's requests wait for the inserts. All are written before the loader
    // finishes. Without a table nothing is stored (the folder picker). Once only.
    void setStoreTable(std::shared_ptr<KXTable> table);
    // Returns once every folder delivered so far is in the store table.
    void waitForStored();

    // Ends the walk: wakes the pause and aborts the request in flight.
    void stop();
    // stop(), then waits for the thread; after nWaitMs it logs and keeps waiting,
    // since the thread must not be deleted while it runs.
    void stopAndWait(int nWaitMs = 1500);

    // The walk stopped at the settings tree/maxFolders or tree/maxDepth: what was
    // delivered stays, the rest was not fetched.
    bool wasCut() const;

    // "Loading folders… 350 of 1,094" (without "of …" while the total is not known).
    static QString progressText(int nLoaded, int nTotal);

    // Folders in one page of the tree endpoint (the local service's most; a service
    // with a lower cap answers shorter pages, which the loader follows by the total).
    static const int TreePageLength = 5000;
    // Folders asked for in the first page of a tree.
    static const int FirstTreePageLength = 500;

signals:
    void updateModelData(QString sPID);
    // nLoaded folders have arrived so far, of nTotal (0 while the total is not known).
    void progress(int nLoaded, int nTotal);
    // Sent once when the walk stops at a bound (from the loader's thread).
    void walkCut();

protected:
    void run() override;
    // One request: the child folders of sPID into the last fetched list; their count.
    int fetchChildren(const QString& sPID);

private:
    enum class TreeResult { Loaded, Missing, Failed };
    // The whole tree below sID through the tree endpoint, page by page.
    TreeResult loadTree(const QString& sID);
    // Hands records[nFirst..] over as batches of consecutive siblings.
    void deliverPage(const QList<std::shared_ptr<IKXRecord>>& records, int nFirst);
    void walk(int nPauseMs);
    bool keepRunning() const;
    bool takeNextId(QString& sID);
    // Keeps the fresh records of m_records for sPID; how many.
    int storeBatch(const QString& sPID, bool bWalk);
    // The same for records[nFirst..nEnd), with m_mutex held; nCutDepth gets the level of
    // sPID's children when this batch met a bound first (left alone otherwise). The
    // records kept are appended to kept.
    int keepBatchLocked(const QString& sPID, const QList<std::shared_ptr<IKXRecord>>& records, int nFirst, int nEnd,
                        bool bWalk, int& nCutDepth, QList<std::shared_ptr<IKXRecord>>& kept);
    // Queues delivered folders for the writer, if there is a store table.
    void store(const QList<std::shared_ptr<IKXRecord>>& records);
    // Logs the bound met at children of level nDepth and sends walkCut().
    void reportCut(int nDepth);
    void enqueueLocked(const QStringList& ids);
    void pause(int nMs);
    static int pauseSetting();

    QString m_token;
    QHash<QString, int> m_depth;  // levels below the starting ids, of the folders queued
    bool m_cut = false;
    mutable QMutex m_mutex;   // guards the token, the queue, the walked ids and the batches
    QWaitCondition m_wake;    // ends the pause early when stopping
    std::atomic<bool> m_running{true};
    QStringList m_pendingIds;
    QSet<QString> m_knownIds; // queued or walked
    QHash<QString, QList<std::shared_ptr<IKXRecord>>> m_batches;
    class Writer;
    std::unique_ptr<Writer> m_writer; // set before start(), ended with the loader's run
    QList<std::shared_ptr<IKXRecord>> m_records; // loader thread only
    int m_loaded = 0; // loader thread only
    int m_total = 0;  // loader thread only
};

#endif
