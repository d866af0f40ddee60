/*
 * Sets up an in-memory SQLite store and hands out shared KXTable objects by table name.
 * initMemoryDB() opens the connection and then createTables() walks the table names, creating what
 * is missing from the fixed column layouts and registering a KXTable for each table that is there.
 * Until that has run, getTable() returns null for every name. Registration and lookup share one
 * map under tablesLock, while the connection itself is not covered by that lock.
 */
#include "store/kxnotedatabase.h"

#include "host/kxlog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

const char kConnectionName[] = "NoteMemoryDB";

// The columns text goes unchanged between the parentheses of CREATE TABLE, so it must be a valid
// SQLite column list. Both pointers refer to string literals and are never freed.
struct KXTableLayout
{
    const char* name;
    const char* columns;
};

// The six tables in creation order; "page" is created together with "notes".
const KXTableLayout kLayouts[] = {
    {"user",
     "id varchar PRIMARY KEY, password varchar, erpCode varchar, name varchar, avatar_url varchar, "
     "token varchar, reserved1 varchar, reserved2 varchar, reserved3 varchar"},
    {"notes",
     "id varchar PRIMARY KEY NOT NULL, tenant_id varchar, folder_id varchar, page_id varchar, "
     "name varchar, status integer, type integer, parent varchar, full_path varchar, full_name varchar, "
     "owner_id varchar, is_root integer, created_by varchar, created_at varchar, updated_at varchar, "
     "reserved1 varchar, reserved2 varchar, reserved3 varchar, reserved4 varchar, reserved5 varchar"},
    {"page",
     "id varchar PRIMARY KEY, title varchar, preview_text varchar, updated_by varchar, created_by varchar, "
     "cover_img_url varchar, tags varchar, summary varchar, author varchar, lastModifier varchar, "
     "created_at varchar, updated_at varchar, reserved1 varchar, reserved2 varchar, reserved3 varchar"},
    {"noteshared",
     "id varchar PRIMARY KEY, share_by varchar, document_id varchar, page_id varchar, folder_id integer, "
     "permission_type integer, title varchar, created_at varchar, updated_at varchar, author varchar, "
     "read_amount integer, lastModifier varchar, share varchar, reserved1 varchar, reserved2 varchar, "
     "reserved3 varchar, reserved4 varchar, reserved5 varchar"},
    {"myshare",
     "id varchar PRIMARY KEY, title varchar, isCollected integer, isFollowed integer, followCount integer, "
     "created_at varchar, unreadCount integer, reserved1 varchar, reserved2 varchar"},
    {"notetrash",
     "id varchar PRIMARY KEY, tenant_id varchar, business varchar, title varchar, origin_id varchar, "
     "origin_type integer, path_ids varchar, path_names varchar, status integer, deleted_by varchar, "
     "created_at datetime, updated_at datetime, deleted_user varchar, reserved1 varchar, reserved2 varchar, "
     "reserved3 varchar, reserved4 varchar, reserved5 varchar"},
};

const KXTableLayout* layoutOf(const QString& sName)
{
    for (const KXTableLayout& layout : kLayouts) {
        // The comparison is case-sensitive: "notes" finds its layout, "Notes" gives null.
        if (sName == QLatin1String(layout.name))
            return &layout;
    }
    return nullptr;
}

// A memory database that every connection of this process can open by name, so each
// thread's own connection sees the same rows; nothing is written to disk.
QString sharedMemoryName()
{
    // Each call makes a new UUID and so names a different, empty database. The name must be made
    // once per store and then read back from the connection.
    return QStringLiteral("file:kxnote-%1?mode=memory&cache=shared")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

KXNoteDataBase* KXNoteDataBase::instance()
{
    // Built on the first call, which C++ makes thread-safe. This opens nothing; initMemoryDB()
    // does. The caller must not delete the pointer.
    static KXNoteDataBase s_store;
    return &s_store;
}

KXNoteDataBase::KXNoteDataBase() = default;

KXNoteDataBase::~KXNoteDataBase()
{
    db.close();
}

bool KXNoteDataBase::initMemoryDB()
{
    if (db.isOpen())
        return true;
    // The connection is configured only once. After a failed open() it stays valid, so a later
    // call skips this block and retries with the same database name.
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
        db.setDatabaseName(sharedMemoryName());
        // Without this option SQLite would take the "file:...?mode=memory" text as a plain file
        // name instead of a URI.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    }
    if (!db.open()) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("Open Memory Database %1 fialed. ERROR:%2")
                            .arg(db.databaseName(), db.lastError().text()));
        return false;
    }
    return createTables();
}

bool KXNoteDataBase::createTable(const QString& name)
{
    const KXTableLayout* layout = layoutOf(name);
    QSqlQuery query(db);
    // The layout test must come first, as layout->columns is read only when it passes. A table
    // name cannot be a bound value, so it is pasted into the SQL; the test limits it to the names
    // in kLayouts.
    if (!layout || !query.exec(QStringLiteral("CREATE TABLE %1(%2)").arg(name, QLatin1String(layout->columns)))) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("Create Table:%1 failed.").arg(name));
        return false;
    }
    // Reached only after the CREATE succeeded, so a table that failed stays unregistered.
    addTable(name);
    return true;
}

// Every folder listing looks rows up by their parent; without an index each one scans
// the whole tree.
void KXNoteDataBase::createParentIndex()
{
    QSqlQuery query(db);
    // A failure is only logged: listings still work without the index, just slower.
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS notes_parent ON notes(parent)")))
        KXLog::write(KXLog::Level::Info, QStringLiteral("Create Index:notes_parent failed. ERROR:%1").arg(query.lastError().text()));
}

bool KXNoteDataBase::createTables()
{
    for (const char* name : {"user", "notes", "noteshared", "myshare", "notetrash"}) {
        const QString sName = QLatin1String(name);
        const bool bPair = sName == QLatin1String("notes");
        // CREATE TABLE fails on an existing table, so one already there is only registered. For
        // "notes" this registers "page" too, without a check of its own.
        if (isTableExist(sName)) {
            addTable(sName);
            if (bPair)
                addTable(QStringLiteral("page"));
            continue;
        }
        // The index needs the "notes" table, so it waits for that to succeed; "page" is attempted
        // either way.
        if (createTable(sName) && bPair)
            createParentIndex();
        if (bPair)
            createTable(QStringLiteral("page"));
    }
    return true;
}

bool KXNoteDataBase::isTableExist(const QString& name)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT * FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(name);
    // A query that fails counts as "no such table", which leads createTables() to try creating it.
    return query.exec() && query.next();
}

void KXNoteDataBase::addTable(const QString& name)
{
    auto table = std::make_shared<KXTable>(db, name, true, nullptr);
    QMutexLocker locker(&tablesLock);
    // A second insert under the same name replaces the entry; whoever holds the earlier KXTable
    // keeps it alive through the shared pointer.
    tables.insert(name, table);
}

std::shared_ptr<KXTable> KXNoteDataBase::getTable(const QString& name)
{
    QMutexLocker locker(&tablesLock);
    // An unknown name gives a null pointer and adds no entry. The returned copy keeps the table
    // alive after the lock is released.
    return tables.value(name);
}

