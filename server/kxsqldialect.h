#ifndef KXSQLDIALECT_H
#define KXSQLDIALECT_H

#include <string>

// Turns the service's portable SQL into PostgreSQL's: ?N parameters become $N (outside
// literals, quoted names and comments); in CREATE and ALTER statements INTEGER becomes
// BIGINT (times are milliseconds), BLOB becomes BYTEA and INTEGER PRIMARY KEY
// AUTOINCREMENT an identity column. "PRAGMA user_version" reads and sets the version in
// the table schema_version; other pragmas are SQLite's own and run as nothing. The few
// SQLite functions without a common name get PostgreSQL's: IFNULL (COALESCE),
// GROUP_CONCAT(x, separator) (string_agg) and char(n) (chr).
class KXSqlDialect
{
public:
    static std::string toPostgres(const std::string& sSql);
    // The address without its password (for logs and messages).
    static std::string redactedAddress(const std::string& sAddress);
};

#endif
