#ifndef KXLOCALNOTESERVICE_H
#define KXLOCALNOTESERVICE_H

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs the built kxnote-server for a test: 127.0.0.1, a free port, a temporary data
// directory and a freshly generated application code and signing value (handed over in
// the environment, never on the command line).
//
//     KXLocalNoteService service;
//     QVERIFY2(service.start("demo"), qPrintable(service.lastError()));
//     const QString token = service.token("alice");   // signs and fetches a token
//     KXTestHttpClient http(service.baseUrl(), token);
//
// stop() (also run by the destructor) ends the process with SIGTERM; restart() starts
// it again on the same data directory with the same keys (a new port).
//
// With KXNOTE_TEST_POSTGRES set to the socket directory of a running PostgreSQL cluster
// (ctest's *_postgresql runs start one, see scripts/pg-cluster.sh), each start() keeps
// the data in a new database of that cluster instead of the SQLite file, dropped again
// at the end; startAlongside() runs a second instance on the same database.
// A child process that the kernel ends when the test process dies, so a crashed test
// never leaves a service running (it would also hold ctest's output pipe open).
class KXChildProcess : public QProcess
{
protected:
    void setupChildProcess() override;
};

class KXLocalNoteService
{
public:
    KXLocalNoteService();
    ~KXLocalNoteService();
    KXLocalNoteService(const KXLocalNoteService&) = delete;
    KXLocalNoteService& operator=(const KXLocalNoteService&) = delete;

    // sSeed: empty, "demo" or "large N"; extraArgs go to the program as they are.
    bool start(const QString& sSeed = QString(), const QStringList& extraArgs = QStringList());
    // What start() does before the program runs: a fresh data directory (or database);
    // restart() then starts the program on it.
    bool prepare(const QString& sSeed = QString(), const QStringList& extraArgs = QStringList());
    // Where the data lives: the SQLite file, or the postgresql:// address.
    QString storageLocation() const;
    // What KXNoteServiceDb::open takes for it: the data directory, or the address.
    QString databaseLocation() const { return m_database.isEmpty() ? dataDir() : m_database; }
    bool restart();
    // Another instance on the database of a running service, with its keys (PostgreSQL
    // only: SQLite's file belongs to one process).
    bool startAlongside(const KXLocalNoteService& first, const QStringList& extraArgs = QStringList());
    // Ends the process at once (SIGKILL), as a crash would.
    void kill();
    static bool usesPostgres();
    // Keeps this service's data in an SQLite file also where the run uses PostgreSQL (to
    // compare the engines); before start().
    void setSqliteOnly(bool bSqliteOnly) { m_sqliteOnly = bSqliteOnly; }
    // The postgresql:// address of this service's database; empty on SQLite.
    QString databaseAddress() const { return m_database; }
    // An outage of this service's PostgreSQL database alone (the cluster serves the other
    // tests on): offline, it takes no new connection and its open ones are ended; online
    // again, it serves as before. False when psql failed.
    bool setDatabaseOnline(bool bOnline);
    // Everything the service stored, as bytes: the files of the data directory, or a
    // dump of the database.
    QByteArray storedBytes() const;
    // True when the process ended by itself with exit code 0 after SIGTERM (or was not running).
    bool stop();
    bool isRunning() const;

    QString baseUrl() const { return m_baseUrl; }   // "http://127.0.0.1:<port>/"
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    // The program's stderr goes to sFile (appended) from the next start on, instead of
    // the test's own stderr.
    void setErrorFile(const QString& sFile) { m_errorFile = sFile; }
    QString appCode() const { return m_appCode; }
    QString signKey() const { return m_signKey; }
    QString dataDir() const;
    QString lastError() const { return m_lastError; }

    // Lower-case hex MD5 of appCode + timeStamp + signKey + account (UTF-8).
    static QString sign(const QString& sAppCode, const QString& sTimeStamp, const QString& sSignKey,
                        const QString& sAccount);
    // The token request body for the account, signed with this service's values now.
    QByteArray tokenRequestBody(const QString& sAccount, bool bForceRefresh = false) const;
    // Posts the token request; the flat answer object (empty when refused).
    QJsonObject login(const QString& sAccount, bool bForceRefresh = false);
    QString token(const QString& sAccount);

    static QString serverBinary();
    // Points the module's settings (BaseUrl, AppCode, SignKey) at this service for this process.
    void setModuleSettings() const;

private:
    bool launch();
    bool createDatabase();
    void dropDatabase();
    static QString postgresTool(const QString& sName);

    std::unique_ptr<QTemporaryDir> m_dataDir;
    KXChildProcess m_process;
    QStringList m_arguments;
    QString m_appCode;
    QString m_signKey;
    QString m_baseUrl;
    QString m_lastError;
    QString m_database;
    QString m_databaseName;   // created by this service, dropped at its end
    QString m_errorFile;
    int m_port = -1;
    bool m_sqliteOnly = false;
};

#endif
