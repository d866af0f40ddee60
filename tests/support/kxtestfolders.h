#ifndef KXTESTFOLDERS_H
#define KXTESTFOLDERS_H

#include "kxrecord.h"
#include "kxscriptedhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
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

// Answers "folders/<id>/children" from a parent -> child ids map (each child named
// "Folder <id>"); folders missing from the map have no children, folders in failing
// get a failed envelope. Ids must not need percent-encoding.
inline void serveFolderTree(KXScriptedHttpServer& server, const QMap<QString, QStringList>& tree,
                            const QStringList& failing = QStringList())
{
    server.setHandler([tree, failing](const KXScriptedHttpServer::Request& request,
                                      KXScriptedHttpServer::Reply& reply) {
        const QStringList parts = request.path().split('/', Qt::SkipEmptyParts);
        if (parts.size() != 3 || parts.at(0) != "folders" || parts.at(2) != "children")
            return false;
        if (failing.contains(parts.at(1))) {
            reply.body = KXScriptedHttpServer::failed(40004);
            return true;
        }
        QJsonArray list;
        for (const QString& id : tree.value(parts.at(1)))
            list.append(QJsonObject{{"id", id}, {"name", "Folder " + id}, {"parent", parts.at(1)}});
        reply.body = KXScriptedHttpServer::envelope(QJsonDocument(list).toJson(QJsonDocument::Compact));
        return true;
    });
}

// The folder ids of the requests for child folders, in the order they arrived.
inline QStringList requestedFolders(const KXScriptedHttpServer& server)
{
    QStringList ids;
    for (const KXScriptedHttpServer::Request& request : server.requests()) {
        const QStringList parts = request.path().split('/', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts.at(0) == "folders" && parts.at(2) == "children")
            ids.append(parts.at(1));
    }
    return ids;
}

} // namespace KXTestFolders

#endif
