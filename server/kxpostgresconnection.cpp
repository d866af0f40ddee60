#include "server/kxpostgresconnection.h"

#include "server/kxsqldialect.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Keys of the database's advisory locks. A writer of everything holds 7895400 alone; a
// writer of some accounts holds it shared with the others, and each of its accounts'
// locks (7895402, a hash of the account) alone. The two-number keys are a space of their
// own, apart from the one-number keys.
const char* const writerLockSql = "SELECT pg_advisory_xact_lock(7895400)";
const char* const sharedWriterLockSql = "SELECT pg_advisory_xact_lock_shared(7895400)";
const char* const accountLockSql = ", pg_advisory_xact_lock(7895402, $%d::integer)";
const char* const schemaLockSql = "SELECT pg_advisory_lock(7895401)";
const char* const schemaUnlockSql = "SELECT pg_advisory_unlock(7895401)";
const char* const bumpSql = "UPDATE change_counter SET value = value + 1";

// Tables of the engine itself, made before any upgrade step runs.
const char* const bootstrapSql =
    "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);"
    "INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
    "CREATE TABLE IF NOT EXISTS change_counter(value BIGINT NOT NULL);"
    "INSERT INTO change_counter SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM change_counter)";

const char hexDigits[] = "0123456789abcdef";

// The lock key of an account: FNV-1a of its text, the same on every instance and build.
// Two accounts of one key only wait for each other.
int32_t accountKey(const std::string& sAccount)
{
    uint32_t nHash = 2166136261u;
    for (unsigned char c : sAccount) {
        nHash ^= c;
        nHash *= 16777619u;
    }
    return static_cast<int32_t>(nHash);
}

// The statement that takes a writer's locks and its keys, in one round trip. The keys are
// taken in ascending order by every writer, so two writers of the same two accounts never
// wait for each other in a circle; the shared lock comes first, for the same reason.
std::string accountLocks(const std::vector<std::string>& accounts, std::vector<std::string>& keys)
{
    std::vector<int32_t> numbers;
    for (const std::string& sAccount : accounts)
        numbers.push_back(accountKey(sAccount));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string sSql = sharedWriterLockSql;
    char sCall[64];
    for (size_t i = 0; i < numbers.size(); ++i) {
        std::snprintf(sCall, sizeof sCall, accountLockSql, int(i + 1));
        sSql += sCall;
        keys.push_back(std::to_string(numbers[i]));
    }
    return sSql;
}

} // namespace

// A prepared PostgreSQL statement: the values are bound as text (bytes as bytea's hex
// form), the rows arrive whole at the first step.
class KXPostgresStatement : public KXSqlStatementImpl
{
public:
    KXPostgresStatement(KXPostgresConnection& connection, std::string sName, std::string sSql)
        : m_connection(connection), m_name(std::move(sName)), m_sql(std::move(sSql))
    {
        // Lists are the ordered queries; a look-up by key or a count comes back in one go.
        const std::string sHead = m_sql.substr(0, 5);
        m_isList = (sHead == "SELEC" || sHead == "WITH ") && m_sql.find(" ORDER BY ") != std::string::npos;
    }
    ~KXPostgresStatement() override
    {
        if (!m_cursor.empty())
            m_connection.closeCursor(m_cursor, m_cursorSerial);
    }

    bool bindText(int nIndex, const std::string& sValue) override
    {
        // Text in PostgreSQL cannot hold a NUL; refusing beats cutting the value short.
        if (sValue.find('\0') != std::string::npos)
            return false;
        return set(nIndex, sValue);
    }
    bool bindBlob(int nIndex, const std::string& sBytes) override
    {
        std::string sHex = "\\x";
        sHex.reserve(2 + sBytes.size() * 2);
        for (unsigned char c : sBytes) {
            sHex.push_back(hexDigits[c >> 4]);
            sHex.push_back(hexDigits[c & 15]);
        }
        return set(nIndex, sHex);
    }
    bool bindInteger(int nIndex, int64_t nValue) override { return set(nIndex, std::to_string(nValue)); }
    bool bindNull(int nIndex) override
    {
        if (!slot(nIndex))
            return false;
        m_null[static_cast<size_t>(nIndex - 1)] = true;
        return true;
    }
    Step step() override
    {
        if (!m_ran) {
            m_ran = true;
            std::vector<const char*> params(m_values.size());
            for (size_t i = 0; i < m_values.size(); ++i)
                params[i] = m_null[i] ? nullptr : m_values[i].c_str();
            // A list in a transaction reads through a cursor, a batch at a time, so a long
            // listing never sits in memory whole (it is written out as it is read).
            m_cursor = m_isList ? m_connection.openCursor(m_sql, params, m_cursorSerial) : std::string();
            const bool bOk = m_cursor.empty() ? m_connection.run(m_name, m_sql, params, m_result)
                                              : m_connection.fetch(m_cursor, m_result);
            if (!bOk)
                return Error;
            m_row = -1;
        }
        ++m_row;
        if (m_row < static_cast<long>(m_result.size()))
            return Row;
        if (m_cursor.empty())
            return Done;
        if (m_result.size() < KXPostgresConnection::CursorBatch) {
            // Read to its end: the transaction's end closes it.
            m_cursor.clear();
            return Done;
        }
        if (!m_connection.fetch(m_cursor, m_result))
            return Error;
        m_row = 0;
        return m_result.empty() ? Done : Row;
    }
    std::string text(int nColumn) const override
    {
        const pqxx::field field = cell(nColumn);
        return field.is_null() ? std::string() : std::string(field.c_str(), field.size());
    }
    void readText(int nColumn, std::string& sOut) const override
    {
        const pqxx::field field = cell(nColumn);
        if (field.is_null())
            sOut.clear();
        else
            sOut.assign(field.c_str(), field.size());
    }
    std::string blob(int nColumn) const override
    {
        const pqxx::field field = cell(nColumn);
        if (field.is_null())
            return std::string();
        try {
            return pqxx::binarystring(field).str();
        } catch (const std::exception&) {
            // Not bytea after all: the column's text is its bytes.
            return text(nColumn);
        }
    }
    int64_t integer(int nColumn) const override
    {
        const pqxx::field field = cell(nColumn);
        if (field.is_null())
            return 0;
        const char* pText = field.c_str();
        // Comparisons and EXISTS come back as booleans.
        if (pText[0] == 't')
            return 1;
        if (pText[0] == 'f')
            return 0;
        return std::strtoll(pText, nullptr, 10);
    }
    double real(int nColumn) const override
    {
        const pqxx::field field = cell(nColumn);
        return field.is_null() ? 0.0 : std::strtod(field.c_str(), nullptr);
    }
    bool isNull(int nColumn) const override { return cell(nColumn).is_null(); }
    void release() override
    {
        if (!m_cursor.empty())
            m_connection.closeCursor(m_cursor, m_cursorSerial);
        m_cursor.clear();
        m_values.clear();
        m_null.clear();
        m_result = pqxx::result();
        m_ran = false;
        inUse = false;
    }

    bool inUse = false;

private:
    bool slot(int nIndex)
    {
        if (nIndex < 1 || nIndex > 1000)
            return false;
        if (m_values.size() < static_cast<size_t>(nIndex)) {
            m_values.resize(static_cast<size_t>(nIndex));
            m_null.resize(static_cast<size_t>(nIndex), true);
        }
        return true;
    }
    bool set(int nIndex, const std::string& sValue)
    {
        if (!slot(nIndex))
            return false;
        m_values[static_cast<size_t>(nIndex - 1)] = sValue;
        m_null[static_cast<size_t>(nIndex - 1)] = false;
        return true;
    }
    pqxx::field cell(int nColumn) const
    {
        return m_result[static_cast<pqxx::result::size_type>(m_row)][static_cast<pqxx::row::size_type>(nColumn)];
    }

    KXPostgresConnection& m_connection;
    std::string m_name;
    std::string m_sql;
    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    pqxx::result m_result;
    std::string m_cursor;          // the open cursor's name, empty without one
    uint64_t m_cursorSerial = 0;   // the transaction it lives in
    long m_row = -1;
    bool m_ran = false;
    bool m_isList = false;
};

void KXPostgresConnection::CloseConnection::operator()(pqxx::connection_base* pConnection) const
{
    delete static_cast<pqxx::connection*>(pConnection);
}

KXPostgresConnection::KXPostgresConnection() = default;

KXPostgresConnection::~KXPostgresConnection()
{
    m_cache.clear();
    m_transaction.reset();
}

bool KXPostgresConnection::open(const std::string& sAddress, std::string& sError)
{
    try {
        m_connection.reset(new pqxx::connection(sAddress));
        // Reads never wait for ever on a lock; a stuck writer shows as a failed request.
        pqxx::nontransaction setup(*m_connection);
        setup.exec("SET lock_timeout = '20s'; SET idle_in_transaction_session_timeout = '60s'");
        return true;
    } catch (const std::exception& error) {
        // libpq's message names the server, never the password.
        sError = "cannot connect to " + KXSqlDialect::redactedAddress(sAddress) + ": " + error.what();
        while (!sError.empty() && (sError.back() == '\n' || sError.back() == ' '))
            sError.pop_back();
        m_connection.reset();
        return false;
    }
}

bool KXPostgresConnection::isUsable() const
{
    return m_connection && !m_broken && m_connection->is_open();
}

void KXPostgresConnection::failed(const std::exception& error)
{
    m_error = error.what();
    if (dynamic_cast<const pqxx::broken_connection*>(&error) || dynamic_cast<const pqxx::in_doubt_error*>(&error))
        m_broken = true;
}

KXSqlStatement KXPostgresConnection::prepare(const char* sSql)
{
    if (!isUsable())
        return KXSqlStatement();
    auto it = m_cache.find(sSql);
    if (it != m_cache.end() && !it->second->inUse) {
        it->second->inUse = true;
        return KXSqlStatement(it->second.get(), false);
    }
    const std::string sName = "s" + std::to_string(m_cache.size() + 1);
    if (it != m_cache.end()) {
        // A nested borrow of the same text runs unnamed.
        return KXSqlStatement(new KXPostgresStatement(*this, std::string(), KXSqlDialect::toPostgres(sSql)), true);
    }
    auto& cached = m_cache[sSql];
    cached = std::make_unique<KXPostgresStatement>(*this, sName, KXSqlDialect::toPostgres(sSql));
    cached->inUse = true;
    return KXSqlStatement(cached.get(), false);
}

bool KXPostgresConnection::run(const std::string& sName, const std::string& sSql,
                               const std::vector<const char*>& params, pqxx::result& result)
{
    if (!isUsable())
        return false;
    try {
        const auto execute = [&](pqxx::transaction_base& transaction) {
            if (sName.empty())
                return transaction.exec_params(sSql, pqxx::prepare::make_dynamic_params(params));
            if (m_prepared.insert(sName).second)
                m_connection->prepare(sName, sSql);
            return transaction.exec_prepared(sName, pqxx::prepare::make_dynamic_params(params));
        };
        if (m_transaction) {
            result = execute(*m_transaction);
        } else {
            pqxx::nontransaction single(*m_connection);
            result = execute(single);
        }
        m_changes = static_cast<int>(result.affected_rows());
        return true;
    } catch (const std::exception& error) {
        failed(error);
        return false;
    }
}

std::string KXPostgresConnection::openCursor(const std::string& sSql, const std::vector<const char*>& params,
                                             uint64_t& nSerial)
{
    if (!m_transaction || !isUsable())
        return std::string();
    const std::string sName = "kxc" + std::to_string(++m_cursors);
    try {
        m_transaction->exec_params("DECLARE " + sName + " NO SCROLL CURSOR FOR " + sSql,
                                   pqxx::prepare::make_dynamic_params(params));
    } catch (const std::exception& error) {
        // The transaction is spoilt now; the statement's own run reports the failure.
        failed(error);
        return std::string();
    }
    nSerial = m_transactionSerial;
    return sName;
}

bool KXPostgresConnection::fetch(const std::string& sCursor, pqxx::result& result)
{
    if (!m_transaction || !isUsable())
        return false;
    try {
        result = m_transaction->exec("FETCH " + std::to_string(CursorBatch) + " FROM " + sCursor);
        return true;
    } catch (const std::exception& error) {
        failed(error);
        return false;
    }
}

void KXPostgresConnection::closeCursor(const std::string& sCursor, uint64_t nSerial)
{
    // A cursor ends with its transaction anyway; one still open is closed.
    if (m_transaction && nSerial == m_transactionSerial)
        runText("CLOSE " + sCursor);
}

bool KXPostgresConnection::runText(const std::string& sSql)
{
    if (!isUsable())
        return false;
    try {
        if (m_transaction) {
            m_changes = static_cast<int>(m_transaction->exec(sSql).affected_rows());
        } else {
            pqxx::nontransaction single(*m_connection);
            m_changes = static_cast<int>(single.exec(sSql).affected_rows());
        }
        return true;
    } catch (const std::exception& error) {
        failed(error);
        return false;
    }
}

bool KXPostgresConnection::execute(const char* sSql)
{
    return runText(KXSqlDialect::toPostgres(sSql));
}

int KXPostgresConnection::userVersion()
{
    KXSqlStatement stmt = prepare("PRAGMA user_version");
    return stmt.next() ? static_cast<int>(stmt.integer(0)) : -1;
}

bool KXPostgresConnection::readGeneration(uint64_t& nGeneration)
{
    KXSqlStatement stmt = prepare("SELECT value FROM change_counter");
    if (!stmt.next())
        return false;
    nGeneration = static_cast<uint64_t>(stmt.integer(0));
    return true;
}

bool KXPostgresConnection::begin(KXSqlTransaction::Kind kind, const std::vector<std::string>& accounts)
{
    if (!isUsable() || m_transaction)
        return false;
    ++m_transactionSerial;
    try {
        if (kind == KXSqlTransaction::Write) {
            m_transaction = std::make_unique<pqxx::work>(*m_connection);
            // Its statements after the lock (READ COMMITTED) see every commit of an
            // earlier writer of its accounts.
            if (accounts.empty()) {
                m_transaction->exec(writerLockSql);
            } else {
                std::vector<std::string> keys;
                const std::string sSql = accountLocks(accounts, keys);
                std::vector<const char*> params;
                for (const std::string& sKey : keys)
                    params.push_back(sKey.c_str());
                m_transaction->exec_params(sSql, pqxx::prepare::make_dynamic_params(params));
            }
        } else {
            m_transaction = std::make_unique<pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>>(*m_connection);
        }
        return true;
    } catch (const std::exception& error) {
        failed(error);
        m_transaction.reset();
        return false;
    }
}

bool KXPostgresConnection::commit(KXSqlTransaction::Kind kind)
{
    if (!m_transaction)
        return false;
    try {
        if (kind == KXSqlTransaction::Write)
            m_transaction->exec(bumpSql);
        m_transaction->commit();
        m_transaction.reset();
        return true;
    } catch (const std::exception& error) {
        failed(error);
        m_transaction.reset();
        return false;
    }
}

void KXPostgresConnection::rollback()
{
    // Ending the transaction object rolls it back.
    m_transaction.reset();
}

bool KXPostgresConnection::lockSchema(std::string& sError)
{
    if (runText(schemaLockSql) && runText(bootstrapSql))
        return true;
    sError = m_error;
    return false;
}

void KXPostgresConnection::unlockSchema()
{
    runText(schemaUnlockSql);
}

void KXPostgresConnection::noteWrite()
{
    runText(bumpSql);
}
