#ifndef KXTESTLONGFOLDER_H
#define KXTESTLONGFOLDER_H

#include "tests/support/kxlocalnoteservice.h"

#include "server/kxjsonwriter.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnoteservicedb.h"
#include "server/kxnoteuserstore.h"
#include "server/kxsqltransaction.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A folder "Big" of alice's holding many notes, written with the service's own store
// code into the data of a prepared KXLocalNoteService before its program runs (so an
// HTTPS one needs no trusted sign-in first), with a token of alice's; then
// service.restart() serves it. Header only: the test links kxNoteServerLib.
//
//     QVERIFY(service.prepare());
//     KXTestLongFolder big;
//     QVERIFY(big.write(service, 3200));
//     QVERIFY(service.restart());
struct KXTestLongFolder {
    QString token;
    QString root;
    QString folder;

    bool write(const KXLocalNoteService& service, int nNotes)
    {
        KXNoteServiceDb database;
        std::string sError, sToken;
        if (!database.open(service.databaseLocation().toStdString(), sError))
            return false;
        KXNoteUser user;
        int64_t nExpiresAt = 0;
        KXJsonWriter json;
        if (KXNoteUserStore(database).issueToken("alice", false, 3600 * 1000, user, sToken, nExpiresAt) != 0
            || KXNoteFolderStore(database).createFolder(user, "Big", user.rootFolderId, json) != 0)
            return false;
        token = QString::fromStdString(sToken);
        root = QString::fromStdString(user.rootFolderId);
        folder = QJsonDocument::fromJson(QByteArray::fromStdString(json.text())).object().value(QStringLiteral("id")).toString();
        KXNoteServiceDb::Lease lease = database.acquire();
        KXSqlTransaction transaction(*lease, KXSqlTransaction::Write);
        KXNoteRow row;
        for (int i = 0; i < nNotes; ++i) {
            if (!KXNoteDocumentStore::insertNote(*lease, user.id, folder.toStdString(),
                                                 "Note number " + std::to_string(i) + " of a listing in parts",
                                                 std::string(), row))
                return false;
        }
        return !folder.isEmpty() && transaction.commit();
    }
};

#endif
