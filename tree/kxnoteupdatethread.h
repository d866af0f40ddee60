#ifndef KXNOTEUPDATETHREAD_H
#define KXNOTEUPDATETHREAD_H

#include "ikxrecord.h"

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

// Walks a folder tree on the note service in the background, breadth first, one
// request per folder with a pause between requests. For every folder with child
// folders it emits updateModelData(sPID); the owner then takes exactly that folder's
// children with getRecordList(sPID). Each folder id is walked at most once, so a
// service that lists a folder among its own descendants cannot make it loop.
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

    // Ends the walk: wakes the pause and aborts the request in flight.
    void stop();
    // stop(), then waits for the thread; after nWaitMs it logs and keeps waiting,
    // since the thread must not be deleted while it runs.
    void stopAndWait(int nWaitMs = 1500);

    // The walk stopped at the settings tree/maxFolders or tree/maxDepth: what was
    // delivered stays, the rest was not fetched.
    bool wasCut() const;

signals:
    void updateModelData(QString sPID);
    // Sent once when the walk stops at a bound (from the loader's thread).
    void walkCut();

protected:
    void run() override;
    // One request: the child folders of sPID into the last fetched list; their count.
    int fetchChildren(const QString& sPID);

private:
    bool keepRunning() const;
    bool takeNextId(QString& sID);
    bool storeBatch(const QString& sPID);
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
    QList<std::shared_ptr<IKXRecord>> m_records; // loader thread only
};

#endif
