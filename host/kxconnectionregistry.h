#ifndef KXCONNECTIONREGISTRY_H
#define KXCONNECTIONREGISTRY_H

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QThreadStorage>
#include <memory>

class QThread;

// One database shared by many threads: hands each thread a connection of its own and
// holds the one writer lock of that database.
//
// A Qt SQL connection may only be used on the thread that opened it. The connection
// given first is used on its own thread only; every other thread gets a clone, opened
// on first use and closed when that thread ends. Every connection reads uncommitted
// rows, so a model cursor left open on one thread never takes table locks that would
// make another thread's write fail; writes are serialised by writeLock() instead,
// because shared-cache table locks never wait for each other.
class KXConnectionRegistry
{
public:
    // The registry of the database behind db (one per driver and database name).
    static std::shared_ptr<KXConnectionRegistry> forDatabase(const QSqlDatabase& db);

    explicit KXConnectionRegistry(const QSqlDatabase& db);
    ~KXConnectionRegistry();
    KXConnectionRegistry(const KXConnectionRegistry&) = delete;
    KXConnectionRegistry& operator=(const KXConnectionRegistry&) = delete;

    // The calling thread's open connection, or an invalid one (see lastError()).
    QSqlDatabase connection();
    // Held around every write and its transaction, from any thread.
    QMutex& writeLock() { return m_writeLock; }

    // Last failure text of the calling thread, set by the tables using this registry.
    QString lastError();
    void setLastError(const QString& sText);

private:
    // One thread's connection; closes and removes a cloned connection when the thread ends.
    struct ThreadConnection
    {
        QSqlDatabase db;
        QString name;
        bool bOwned = false;
        bool bReady = false;
        QString lastError;
        ~ThreadConnection();
    };

    ThreadConnection* threadConnection();
    bool open(ThreadConnection* conn);

    const QSqlDatabase m_source;
    QThread* const m_sourceThread;
    const bool m_bShareable;
    QMutex m_cloneLock;
    QMutex m_writeLock;
    QThreadStorage<ThreadConnection*> m_perThread;
};

#endif
