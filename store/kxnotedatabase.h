#ifndef KXNOTEDATABASE_H
#define KXNOTEDATABASE_H

#include "host/kxtable.h"

#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <memory>

// The process-wide in-memory note store: opens the database, creates its six tables and
// hands out their record tables by name.
class KXNoteDataBase
{
public:
    // The store, created on first call from any thread; it lives until the process ends.
    static KXNoteDataBase* instance();

    // Opens the database and creates and registers the tables. A later call (another
    // frame) keeps the open database and its rows and returns true.
    bool initMemoryDB();
    // The registered table of that name (case-sensitive), or an empty pointer.
    std::shared_ptr<KXTable> getTable(const QString& name);

    KXNoteDataBase(const KXNoteDataBase&) = delete;
    KXNoteDataBase& operator=(const KXNoteDataBase&) = delete;

private:
    KXNoteDataBase();
    ~KXNoteDataBase();

    bool createTables();
    bool isTableExist(const QString& name);
    void addTable(const QString& name);
    bool createTable(const QString& name);
    void createParentIndex();

    QHash<QString, std::shared_ptr<KXTable>> tables;
    QSqlDatabase db;
    // Guards tables: workers look tables up while the interface thread registers them.
    QMutex tablesLock;
};

#endif
