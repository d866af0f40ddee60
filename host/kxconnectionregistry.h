#ifndef KXCONNECTIONREGISTRY_H
#define KXCONNECTIONREGISTRY_H

#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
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
//
// Each thread's connection also keeps the statements prepared on it, so a statement
// run again on that thread is not compiled again; they go before their connection.
class KXConnectionRegistry
{
    struct CachedStatement;

public:
    // A prepared statement on the calling thread's connection, taken from that thread's
    // cache for the life of this object and reset when it ends. A statement already in
    // use higher up the stack is not shared: that use gets one of its own.
    class Statement
    {
    public:
        // Invalid when the connection cannot be opened or sSql cannot be prepared
        // (the reason is in lastError()).
        Statement(KXConnectionRegistry& registry, const QString& sSql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool isValid() const { return m_entry != nullptr; }
        QSqlQuery& query() { return m_entry->query; }

    private:
        std::shared_ptr<CachedStatement> m_entry;
    };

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
    struct CachedStatement
    {
        QSqlQuery query;
        quint64 nLastUse = 0;
        bool bBusy = false;
        explicit CachedStatement(const QSqlDatabase& db) : query(db) {}
    };

    // One thread's connection and its prepared statements; closes and removes a cloned
    // connection when the thread ends.
    struct ThreadConnection
    {
        QSqlDatabase db;
        QString name;
        bool bOwned = false;
        bool bReady = false;
        QString lastError;
        QHash<QString, std::shared_ptr<CachedStatement>> statements;
        quint64 nUses = 0;
        ~ThreadConnection();

        std::shared_ptr<CachedStatement> take(const QString& sSql);
        void evictOldest();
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
