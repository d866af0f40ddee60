#ifndef KXTESTFOLDERS_H
#define KXTESTFOLDERS_H

#include "kxrecord.h"

#include <QList>
#include <QStringList>
#include <memory>

// Folder records in the layout of the "notes" table, made without a database.
namespace KXTestFolders {

inline QStringList notesColumns()
{
    return {"id", "tenant_id", "folder_id", "page_id", "name", "status", "type", "parent",
            "full_path", "full_name", "owner_id", "is_root", "created_by", "created_at",
            "updated_at", "reserved1", "reserved2", "reserved3", "reserved4", "reserved5"};
}

inline std::shared_ptr<IKXRecord> folder(const QString& id, const QString& name, const QString& parent = QString())
{
    std::shared_ptr<IKXRecord> record = KXRecord::create(notesColumns());
    record->setValue("id", id);
    record->setValue("folder_id", id);
    record->setValue("name", name);
    record->setValue("type", 1);
    record->setValue("parent", parent);
    return record;
}

// One folder per id below parent, named "Folder <id>".
inline QList<std::shared_ptr<IKXRecord>> folders(const QString& parent, const QStringList& ids)
{
    QList<std::shared_ptr<IKXRecord>> list;
    for (const QString& id : ids)
        list.append(folder(id, "Folder " + id, parent));
    return list;
}

} // namespace KXTestFolders

#endif
