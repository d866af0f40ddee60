/*
 * Shares one registry per driver and database name, and builds in it one connection record per
 * thread, opened on first real use. A Statement fetches that record, then borrows a kept prepared
 * statement and marks it busy, or prepares one of its own. Binding, stepping and reading go
 * straight to SQLite, and failures leave their text in the calling thread's record. Because the
 * record is found by thread, a Statement must be created, used and destroyed on the same thread.
 */
#include "host/kxconnectionregistry.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

namespace {

// Enough for every table's look-ups (one shape per table, field and limit) without
// keeping statements of shapes long gone; beyond it statements live for one use.
constexpr int kMaxKeptStatements = 64;

// A private memory database (":memory:", or a memory URI without a shared cache) is a
// new, empty database for every connection, so it cannot be reached from other threads.
bool isShareable(const QSqlDatabase& db)
{
    const QString sName = db.databaseName();
    // An empty name counts as private too: SQLite then gives each connection a temporary database
    // of its own.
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
    // The separator keeps the end of the driver name from running into the start of the database
    // name.
    const QString sKey = db.driverName() + QChar(0x1f) + db.databaseName();
    QMutexLocker locker(&s_lock);
    // Only weak references are stored, so the callers own the registry. Once the last of them lets
    // go, lock() gives null and the next call builds a new registry under the same key. Look-up
    // and insert share one lock, so two threads cannot each create one.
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
    // A connection with statements left on it would refuse to close.
    releaseStatements();
    // The source connection is left open, since closing it is its owner's business.
    if (!bOwned)
        return;
    db.close();
    // Qt expects no QSqlDatabase object to refer to a connection when it is removed, so the member
    // is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

sqlite3* KXConnectionRegistry::ThreadConnection::handle() const
{
    // The type name is compared before the cast, so a handle from another driver gives null
    // instead of being read as a SQLite pointer.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

void KXConnectionRegistry::ThreadConnection::releaseStatements()
{
    // Busy statements are finalized as well, so no Statement may still hold one when this runs.
    for (sqlite3_stmt* stmt : qAsConst(kept))
        sqlite3_finalize(stmt);
    kept.clear();
    busy.clear();
}

KXConnectionRegistry::Statement::Statement(KXConnectionRegistry& registry, const QString& sSql)
    : m_registry(registry)
    , m_sql(sSql)
{
    ThreadConnection* conn = registry.threadConnection();
    // Leaves m_stmt null, and bind(), execute() and next() then return false.
    if (!conn->bReady && !registry.open(conn))
        return;
    sqlite3* db = conn->handle();
    if (!db) {
        conn->lastError = QStringLiteral("database is not open");
        return;
    }
    if (conn->bOwned) {
        sqlite3_stmt* stmt = conn->kept.value(sSql);
        // A nested use of the same SQL finds the statement busy and prepares a second one below.
        // The hash still holds the first, so the second is finalized when its use ends.
        if (stmt && !conn->busy.contains(stmt)) {
            m_stmt = stmt;
            m_bKept = true;
            conn->busy.insert(stmt);
            return;
        }
    }
    const QByteArray sql = sSql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &m_stmt, nullptr) != SQLITE_OK) {
        conn->lastError = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return;
    }
    // Nothing is evicted: the first 64 different texts keep their places until the connection
    // closes.
    if (conn->bOwned && !conn->kept.contains(sSql) && conn->kept.size() < kMaxKeptStatements) {
        conn->kept.insert(sSql, m_stmt);
        conn->busy.insert(m_stmt);
        m_bKept = true;
    }
}

KXConnectionRegistry::Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (!m_bKept) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // Reset, so a kept statement holds no read open on its connection between uses.
    sqlite3_reset(m_stmt);
    // Bound texts lie in m_texts, which is destroyed with this object; without this, the kept
    // statement would go on pointing at freed memory.
    sqlite3_clear_bindings(m_stmt);
    m_registry.threadConnection()->busy.remove(m_stmt);
}

bool KXConnectionRegistry::Statement::fail()
{
    // Nothing clears this flag again, so execute() and next() refuse to run for the rest of this
    // object's life.
    m_bFailed = true;
    m_registry.setLastError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    return false;
}

bool KXConnectionRegistry::Statement::bind(int nPos, const QVariant& value)
{
    // SQLite refuses a new value on a statement that was stepped but not reset. Rebinding
    // therefore works after execute(), which resets, but not after next().
    if (!m_stmt)
        return false;
    int rc = SQLITE_OK;
    // Also true for a typed null such as a null QString, which is stored as NULL and not as empty
    // text.
    if (value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, nPos);
    } else {
        switch (int(value.type())) {
        case QVariant::ByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLite has to copy these bytes, because the local array is gone when this case ends.
            rc = sqlite3_bind_blob(m_stmt, nPos, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        case QVariant::Bool:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
            rc = sqlite3_bind_int64(m_stmt, nPos, value.toLongLong());
            break;
        case QVariant::Double:
            rc = sqlite3_bind_double(m_stmt, nPos, value.toDouble());
            break;
        default: {
            // As UTF-8 (the encoding of every database Qt's driver creates), kept here:
            // SQLite reads it in place, without a copy or a translation of its own.
            const int nCount = sqlite3_bind_parameter_count(m_stmt);
            if (nPos < 1 || nPos > nCount) {
                rc = sqlite3_bind_null(m_stmt, nPos); // fails with SQLite's own message
                break;
            }
            if (m_texts.size() != nCount)
                m_texts.resize(nCount);
            QByteArray& text = m_texts[nPos - 1];
            if (value.userType() == QMetaType::QString)
                toUtf8(*static_cast<const QString*>(value.constData()), text);
            else
                text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, nPos, text.constData(), text.size(), SQLITE_STATIC);
            break;
        }
        }
    }
    return rc == SQLITE_OK || fail();
}

void KXConnectionRegistry::Statement::toUtf8(const QString& s, QByteArray& text)
{
    // Most texts are ASCII: copied into the placeholder's own buffer, which a statement
    // run row after row reuses, rather than a new array for every value.
    const ushort* const u = s.utf16();
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        // The first unit outside ASCII hands the whole text to Qt: "né" stops at its second unit
        // and becomes three bytes.
        if (u[i] >= 0x80) {
            text = s.toUtf8();
            return;
        }
    }
    text.resize(n);
    char* out = text.data();
    for (int i = 0; i < n; ++i)
        out[i] = char(u[i]);
}

bool KXConnectionRegistry::Statement::execute()
{
    if (!m_stmt || m_bFailed)
        return false;
    const int rc = sqlite3_step(m_stmt);
    const bool bRan = rc == SQLITE_DONE || rc == SQLITE_ROW || fail();
    // Must follow fail(), which reads the error text, since sqlite3_errmsg() reports on the latest
    // call.
    sqlite3_reset(m_stmt);
    return bRan;
}

bool KXConnectionRegistry::Statement::next()
{
    if (!m_stmt || m_bFailed)
        return false;
    // Once the rows are used up, another step would start the query again, so callers should stop
    // at the first false.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

QVariant KXConnectionRegistry::Statement::value(int nColumn) const
{
    // Needs a current row: call it only after next() has returned true.
    switch (sqlite3_column_type(m_stmt, nColumn)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, nColumn)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, nColumn));
    case SQLITE_NULL:
        // A null string variant, which bind() would write back as NULL.
        return QVariant(QVariant::String);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, nColumn)),
                          sqlite3_column_bytes(m_stmt, nColumn));
    default:
        // The store keeps text as UTF-8: Qt decodes it faster than SQLite converts it.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, nColumn)),
                                 sqlite3_column_bytes(m_stmt, nColumn));
    }
}

KXConnectionRegistry::ThreadConnection* KXConnectionRegistry::threadConnection()
{
    if (m_perThread.hasLocalData())
        return m_perThread.localData();
    auto* conn = new ThreadConnection;
    if (QThread::currentThread() == m_sourceThread) {
        conn->db = m_source;
    } else if (m_bShareable) {
        // The counter is shared by all registries, so clone names stay distinct even when two
        // registries have sources of the same connection name.
        static QAtomicInt s_serial;
        conn->name = QStringLiteral("%1#thread%2").arg(m_source.connectionName()).arg(s_serial.fetchAndAddRelaxed(1));
        QMutexLocker locker(&m_cloneLock);
        // Cloning copies the settings only; open() opens the connection later. On a foreign thread
        // with a private database no clone is made, and the record keeps an invalid db that open()
        // reports.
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
    // Only a clone is opened here. The source must already have been opened by its owner, or the
    // next check fails.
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
