/*
 * Picks the engine by the location's prefix, compared case-sensitively: any text without a
 * PostgreSQL scheme, even an empty one, is taken as SQLite. The caller still has to open() the
 * connection.
 */
#include "server/kxsqlconnection.h"

#include "server/kxpostgresconnection.h"
#include "server/kxsqliteconnection.h"

bool KXSqlConnection::isServerAddress(const std::string& sLocation)
{
    return sLocation.compare(0, 13, "postgresql://") == 0 || sLocation.compare(0, 11, "postgres://") == 0;
}

std::unique_ptr<KXSqlConnection> KXSqlConnection::create(const std::string& sLocation)
{
    if (isServerAddress(sLocation))
        return std::make_unique<KXPostgresConnection>();
    return std::make_unique<KXSqliteConnection>();
}
