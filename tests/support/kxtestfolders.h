#ifndef KXTESTFOLDERS_H
#define KXTESTFOLDERS_H

#include "host/kxrecord.h"
#include "tests/support/kxscriptedhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <algorithm>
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

// Every folder below id in the map, level by level, as {"id","name","parent"} objects.
inline QJsonArray folderTreeBelow(const QMap<QString, QStringList>& tree, const QString& id)
{
    QJsonArray list;
    QStringList level{id};
    for (int depth = 0; !level.isEmpty() && depth < 64; ++depth) {
        QStringList next;
        for (const QString& parent : level) {
            for (const QString& child : tree.value(parent)) {
                list.append(QJsonObject{{"id", child}, {"name", "Folder " + child}, {"parent", parent}});
                next.append(child);
            }
        }
        level = next;
    }
    return list;
}

// Answers "folders/<id>/children" from a parent -> child ids map (each child named
// "Folder <id>"); folders missing from the map have no children, folders in failing
// get a failed envelope. With bTree it also answers "folders/<id>/tree" (paged by
// start and length, at most 1,000 a page, with the total); without, that request
// falls through (404).
// Ids must not need percent-encoding.
inline void serveFolderTree(KXScriptedHttpServer& server, const QMap<QString, QStringList>& tree,
                            const QStringList& failing = QStringList(), bool bTree = false)
{
    server.setHandler([tree, failing, bTree](const KXScriptedHttpServer::Request& request,
                                             KXScriptedHttpServer::Reply& reply) {
        const QStringList parts = request.path().split('/', Qt::SkipEmptyParts);
        if (bTree && parts.size() == 3 && parts.at(0) == "folders" && parts.at(2) == "tree") {
            const QJsonArray all = folderTreeBelow(tree, parts.at(1));
            const QMap<QString, QString> query = request.queryItems();
            const int start = query.value("start").toInt();
            const int length = std::min(query.value("length", "20").toInt(), 1000);
            QJsonArray page;
            for (int i = start; i < all.size() && i < start + length; ++i)
                page.append(all.at(i));
            const QJsonObject data{{"folders", page}, {"total", all.size()}};
            reply.body = KXScriptedHttpServer::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
            return true;
        }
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

// The "start" values of the requests for a folder's whole tree, in the order they arrived.
inline QStringList requestedTreePages(const KXScriptedHttpServer& server)
{
    QStringList starts;
    for (const KXScriptedHttpServer::Request& request : server.requests()) {
        const QStringList parts = request.path().split('/', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts.at(0) == "folders" && parts.at(2) == "tree")
            starts.append(request.queryItems().value("start"));
    }
    return starts;
}

} // namespace KXTestFolders

#endif
