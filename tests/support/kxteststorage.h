#ifndef KXTESTSTORAGE_H
#define KXTESTSTORAGE_H

#include "server/kxsqlconnection.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// Statements run on a service's storage (KXLocalNoteService::storageLocation(): the
// SQLite file or the PostgreSQL database) while its program is not running, through the
// service's own connection (so SQLite's text works on PostgreSQL too). Header only:
// the test links kxNoteServerLib.
namespace KXTestStorage {

inline bool run(const QString& sLocation, const std::vector<const char*>& statements, QString& sError)
{
    const std::string sWhere = sLocation.toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sWhere);
    std::string sFailure;
    if (!connection->open(sWhere, sFailure) || !connection->lockSchema(sFailure)) {
        sError = QString::fromStdString(sFailure);
        return false;
    }
    for (const char* sSql : statements) {
        if (!connection->execute(sSql)) {
            sError = QString::fromLatin1(sSql) + QStringLiteral(": ") + QString::fromStdString(connection->lastError());
            return false;
        }
    }
    connection->unlockSchema();
    return true;
}

} // namespace KXTestStorage

#endif
