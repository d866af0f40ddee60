#include "kxconnectionregistry.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QThread>

namespace {

// Enough for every table's reads and writes (one insert per row count of a batch's
// last chunk) without keeping compiled statements of long-gone shapes.
constexpr int kMaxStatements = 64;

// Whether the statement is still compiled: closing its connection finalizes every
// statement on it, and a driver hands its native statement out as a pointer.
bool isCompiled(const QSqlQuery& query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid())
        return false;
    const char* sType = handle.typeName();
    const bool bPointer = sType && *sType && sType[qstrlen(sType) - 1] == '*';
    return !bPointer || *static_cast<void* const*>(handle.constData()) != nullptr;
}

// A private memory database (":memory:", or a memory URI without a shared cache) is a
// new, empty database for every connection, so it cannot be reached from other threads.
bool isShareable(const QSqlDatabase& db)
{
    const QString sName = db.databaseName();
    if (sName.isEmpty() || sName == QLatin1String(":memory:"))
        return false;
    if (sName.startsWith(QLatin1String("file:")) && sName.contains(QLatin1String("mode=memory")))
        return sName.contains(QLatin1String("cache=shared"));
    return true;
}

QThread* driverThread(const QSqlDatabase& db)
{
    return db.driver() ? db.driver()->thread() : QThread::currentThread();
}

} // namespace

std::shared_ptr<KXConnectionRegistry> KXConnectionRegistry::forDatabase(const QSqlDatabase& db)
{
    static QMutex s_lock;
    static QHash<QString, std::weak_ptr<KXConnectionRegistry>> s_registries;
    const QString sKey = db.driverName() + QChar(0x1f) + db.databaseName();
    QMutexLocker locker(&s_lock);
    std::shared_ptr<KXConnectionRegistry> reg = s_registries.value(sKey).lock();
    if (!reg) {
        reg = std::make_shared<KXConnectionRegistry>(db);
        s_registries.insert(sKey, reg);
    }
    return reg;
}

KXConnectionRegistry::KXConnectionRegistry(const QSqlDatabase& db)
    : m_source(db)
    , m_sourceThread(driverThread(db))
    , m_bShareable(isShareable(db))
{
}

KXConnectionRegistry::~KXConnectionRegistry()
{
    // Other threads' connections go when their threads end; this thread's goes now.
    if (m_perThread.hasLocalData())
        m_perThread.setLocalData(nullptr);
}

KXConnectionRegistry::ThreadConnection::~ThreadConnection()
{
    // A statement must not outlive its connection.
    statements.clear();
    if (!bOwned)
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

std::shared_ptr<KXConnectionRegistry::CachedStatement> KXConnectionRegistry::ThreadConnection::take(const QString& sSql)
{
    std::shared_ptr<CachedStatement> entry = statements.value(sSql);
    const bool bShared = entry && !entry->bBusy;
    if (!bShared)
        entry = std::make_shared<CachedStatement>(db);
    if (!bShared || !isCompiled(entry->query)) {
        entry->query.setForwardOnly(true);
        if (!entry->query.prepare(sSql)) {
            lastError = entry->query.lastError().text();
            if (bShared)
                statements.remove(sSql);
            return nullptr;
        }
        if (!statements.contains(sSql)) {
            if (statements.size() >= kMaxStatements)
                evictOldest();
            statements.insert(sSql, entry);
        }
    }
    entry->bBusy = true;
    entry->nLastUse = ++nUses;
    return entry;
}

void KXConnectionRegistry::ThreadConnection::evictOldest()
{
    auto oldest = statements.end();
    for (auto it = statements.begin(); it != statements.end(); ++it) {
        if (!it.value()->bBusy && (oldest == statements.end() || it.value()->nLastUse < oldest.value()->nLastUse))
            oldest = it;
    }
    if (oldest != statements.end())
        statements.erase(oldest);
}

KXConnectionRegistry::Statement::Statement(KXConnectionRegistry& registry, const QString& sSql)
{
    ThreadConnection* conn = registry.threadConnection();
    if (conn->bReady || registry.open(conn))
        m_entry = conn->take(sSql);
}

KXConnectionRegistry::Statement::~Statement()
{
    if (!m_entry)
        return;
    // Reset, so a kept statement holds no read or write open on its connection.
    m_entry->query.finish();
    m_entry->bBusy = false;
}

KXConnectionRegistry::ThreadConnection* KXConnectionRegistry::threadConnection()
{
    if (m_perThread.hasLocalData())
        return m_perThread.localData();
    auto* conn = new ThreadConnection;
    if (QThread::currentThread() == m_sourceThread) {
        conn->db = m_source;
    } else if (m_bShareable) {
        static QAtomicInt s_serial;
        conn->name = QStringLiteral("%1#thread%2").arg(m_source.connectionName()).arg(s_serial.fetchAndAddRelaxed(1));
        QMutexLocker locker(&m_cloneLock);
        conn->db = QSqlDatabase::cloneDatabase(m_source, conn->name);
        conn->bOwned = true;
    }
    m_perThread.setLocalData(conn);
    return conn;
}

bool KXConnectionRegistry::open(ThreadConnection* conn)
{
    if (!conn->db.isValid()) {
        conn->lastError = m_bShareable ? QStringLiteral("no connection for this thread")
                                       : QStringLiteral("a private database cannot be used from another thread");
        return false;
    }
    if (conn->bOwned && !conn->db.isOpen() && !conn->db.open()) {
        conn->lastError = conn->db.lastError().text();
        return false;
    }
    if (!conn->db.isOpen()) {
        conn->lastError = QStringLiteral("database is not open");
        return false;
    }
    QSqlQuery query(conn->db);
    if (!query.exec(QStringLiteral("PRAGMA read_uncommitted=1"))) {
        conn->lastError = query.lastError().text();
        return false;
    }
    conn->bReady = true;
    return true;
}

QSqlDatabase KXConnectionRegistry::connection()
{
    ThreadConnection* conn = threadConnection();
    if (!conn->bReady && !open(conn))
        return QSqlDatabase();
    return conn->db;
}

QString KXConnectionRegistry::lastError()
{
    return threadConnection()->lastError;
}

void KXConnectionRegistry::setLastError(const QString& sText)
{
    threadConnection()->lastError = sText;
}
