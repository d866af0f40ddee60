#include "kxconnectionregistry.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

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
    if (!bOwned)
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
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
