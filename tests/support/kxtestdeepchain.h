#ifndef KXTESTDEEPCHAIN_H
#define KXTESTDEEPCHAIN_H

#include "server/kxnoteservicedb.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"
#include "server/kxsqltransaction.h"
#include "tests/support/kxlocalnoteservice.h"

#include <QString>
#include <QStringList>

#include <string>

// A chain of folders of alice's, each inside the one before, far deeper than the
// service lets anyone make now (as a database from before the depth limit holds), with
// a few empty folders side by side at its bottom. Written straight into the data of a
// service that is not running (prepare(), or stop() first), with a token of alice's;
// then service.restart() serves it. Header only: the test links kxNoteServerLib.
//
//     KXTestDeepChain deep;
//     QVERIFY(deep.write(service, 2000, 255, 12));
//     QVERIFY(service.restart());
struct KXTestDeepChain {
    QString token;
    QString root;
    QStringList chain;    // from the root's child down
    QStringList leaves;   // the empty folders inside the last of the chain, by name ("leaf 00", ...)

    // nLevels folders, each named with nNameChars characters; nLeaves at the bottom.
    bool write(const KXLocalNoteService& service, int nLevels, int nNameChars, int nLeaves)
    {
        KXNoteServiceDb database;
        std::string sError, sToken;
        if (!database.open(service.databaseLocation().toStdString(), sError))
            return false;
        KXNoteUser user;
        int64_t nExpiresAt = 0;
        if (KXNoteUserStore(database).issueToken("alice", false, 3600 * 1000, user, sToken, nExpiresAt) != 0)
            return false;
        token = QString::fromStdString(sToken);
        root = QString::fromStdString(user.rootFolderId);
        KXNoteServiceDb::Lease lease = database.acquire();
        KXSqlTransaction transaction(*lease, KXSqlTransaction::Write);
        std::string sParent = user.rootFolderId;
        const auto add = [&](const std::string& sName, QStringList& ids) {
            const std::string sId = KXNoteUserStore::newId();
            KXSqlStatement insert = lease->prepare(
                "INSERT INTO folders(id, owner_id, parent_id, name, is_root, trashed, created_at, updated_at)"
                " VALUES(?1, ?2, ?3, ?4, 0, 0, ?5, ?5)");
            insert.bind(1, sId).bind(2, user.id).bind(3, sParent).bind(4, sName).bind(5, KXServerText::nowMs());
            ids << QString::fromStdString(sId);
            return insert.exec() ? sId : std::string();
        };
        for (int i = 0; i < nLevels; ++i) {
            const std::string sLevel = std::to_string(i) + " ";
            sParent = add(sLevel + std::string(size_t(nNameChars) - sLevel.size(), 'd'), chain);
            if (sParent.empty())
                return false;
        }
        for (int i = 0; i < nLeaves; ++i) {
            if (add("leaf " + std::string(i < 10 ? "0" : "") + std::to_string(i), leaves).empty())
                return false;
        }
        return transaction.commit();
    }
};

#endif
