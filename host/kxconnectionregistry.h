#ifndef KXCONNECTIONREGISTRY_H
#define KXCONNECTIONREGISTRY_H

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QThreadStorage>
#include <atomic>
#include <memory>

class QThread;
struct sqlite3;
struct sqlite3_stmt;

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
// Reads run through SQLite's own interface on the connection's handle. A connection the
// registry opened itself keeps its prepared statements until it closes them, right
// before it closes; the connection given first can be closed by its owner at any time,
// so statements on it live for one use only.
class KXConnectionRegistry
{
public:
    // A prepared statement on the calling thread's connection for the life of this
    // object, reset (or finalized) when it ends. A kept statement already in use higher
    // up the stack is not shared: that use gets one of its own.
    class Statement
    {
    public:
        // Invalid when the connection cannot be used or sSql cannot be prepared (the
        // reason is in the registry's lastError()).
        Statement(KXConnectionRegistry& registry, const QString& sSql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool isValid() const { return m_stmt != nullptr; }
        // Binds value to the nPos-th placeholder (from 1) as Qt's SQLite driver would.
        // A text stays referenced, not copied, until that placeholder is bound again.
        bool bind(int nPos, const QVariant& value);
        // Runs a statement that yields no rows and resets it, keeping nothing bound
        // that a next run would not bind again: true when it ran.
        bool execute();
        // Steps to the next row: true on a row; false at the end or on a failure,
        // which then sets the registry's lastError().
        bool next();
        bool failed() const { return m_bFailed; }
        // The nColumn-th value of the current row, typed as Qt's SQLite driver types it.
        QVariant value(int nColumn) const;

    private:
        bool fail();
        // s as UTF-8 into text, reusing text's buffer where it can.
        static void toUtf8(const QString& s, QByteArray& text);

        KXConnectionRegistry& m_registry;
        QString m_sql;
        sqlite3_stmt* m_stmt = nullptr;
        QVector<QByteArray> m_texts; // the bound texts, by placeholder
        bool m_bKept = false;
        bool m_bFailed = false;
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
    // Counts the writes begun on this database from any thread: equal before and after
    // a read, no write came in between.
    quint64 writeCount() const { return m_writes.load(); }
    void countWrite() { ++m_writes; }

    // Last failure text of the calling thread, set by the tables using this registry.
    QString lastError();
    void setLastError(const QString& sText);

private:
    // One thread's connection and, when the registry opened it, the statements kept on
    // it; finalizes them, then closes and removes the connection when the thread ends.
    struct ThreadConnection
    {
        QSqlDatabase db;
        QString name;
        bool bOwned = false;
        bool bReady = false;
        QString lastError;
        QHash<QString, sqlite3_stmt*> kept;
        QSet<sqlite3_stmt*> busy;
        ~ThreadConnection();
        sqlite3* handle() const;
        void releaseStatements();
    };

    ThreadConnection* threadConnection();
    bool open(ThreadConnection* conn);

    const QSqlDatabase m_source;
    QThread* const m_sourceThread;
    const bool m_bShareable;
    QMutex m_cloneLock;
    QMutex m_writeLock;
    std::atomic<quint64> m_writes{0};
    QThreadStorage<ThreadConnection*> m_perThread;
};

#endif
