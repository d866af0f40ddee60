/*
 * Runs a kxnote-server process for a test, with its own keys and either a temporary data directory
 * or a PostgreSQL database. prepare() builds the storage and the argument list, and launch()
 * starts the program and reads its address from standard output; start() is the two in a row.
 * restart() launches again with the stored arguments, so data and keys carry over while the port
 * may change. The token methods sign requests with the same keys that launch() hands to the
 * server.
 */
#include "tests/support/kxlocalnoteservice.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"

#include "tests/support/kxtesthttpclient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>

namespace {

// Gives two lower-case digits per byte, so randomHex(4) is 8 characters long.
QString randomHex(int nBytes)
{
    QByteArray bytes(nBytes, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// Runs in the child between fork and exec, so it may do no more than plain system calls. Linux
// ties this signal to the thread that started the child, so that thread has to live as long as the
// service is needed.
void KXChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// The keys are made once per object, which is why they survive restart().
KXLocalNoteService::KXLocalNoteService()
    : m_appCode(QStringLiteral("test-app-") + randomHex(4)), m_signKey(randomHex(16))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

KXLocalNoteService::~KXLocalNoteService()
{
    // The server has to be gone before its database is dropped.
    stop();
    dropDatabase();
}

bool KXLocalNoteService::usesPostgres()
{
    return qEnvironmentVariableIsSet("KXNOTE_TEST_POSTGRES");
}

// Without KXNOTE_TEST_PGBIN the bare name is returned, and QProcess looks it up in PATH.
QString KXLocalNoteService::postgresTool(const QString& sName)
{
    const QString sBin = qEnvironmentVariable("KXNOTE_TEST_PGBIN");
    return sBin.isEmpty() ? sName : sBin + QLatin1Char('/') + sName;
}

bool KXLocalNoteService::createDatabase()
{
    const QString sSocket = qEnvironmentVariable("KXNOTE_TEST_POSTGRES");
    // The random part keeps tests that share the cluster apart.
    const QString sName = QStringLiteral("kxtest_") + randomHex(8);
    QProcess createdb;
    createdb.setProcessChannelMode(QProcess::MergedChannels);
    createdb.start(postgresTool(QStringLiteral("createdb")), {"-h", sSocket, "-U", "kxnote", sName});
    // waitForFinished() is also false when the tool could not be started at all, so that case ends
    // here too.
    if (!createdb.waitForFinished(30000) || createdb.exitStatus() != QProcess::NormalExit || createdb.exitCode() != 0) {
        m_lastError = QStringLiteral("cannot create a database in the PostgreSQL cluster at %1: %2")
                          .arg(sSocket, QString::fromLocal8Bit(createdb.readAll()).trimmed());
        return false;
    }
    // Set only after createdb succeeded: a non-empty m_databaseName means this object owns the
    // database and has to drop it.
    m_databaseName = sName;
    m_database = QStringLiteral("postgresql:///%1?host=%2&user=kxnote").arg(sName, sSocket);
    return true;
}

void KXLocalNoteService::dropDatabase()
{
    // Empty on SQLite and for a service made by startAlongside(), which must not drop the database
    // of the first one.
    if (m_databaseName.isEmpty())
        return;
    QProcess dropdb;
    dropdb.start(postgresTool(QStringLiteral("dropdb")),
                 {"-h", qEnvironmentVariable("KXNOTE_TEST_POSTGRES"), "-U", "kxnote", "--force", m_databaseName});
    dropdb.waitForFinished(30000);
    m_databaseName.clear();
    m_database.clear();
}

// Works for the service that created the database; one that joined it through startAlongside() has
// no m_databaseName and gets false.
bool KXLocalNoteService::setDatabaseOnline(bool bOnline)
{
    if (m_databaseName.isEmpty())
        return false;
    // The name is this helper's own "kxtest_" and hex digits.
    QString sSql = QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2;")
                       .arg(m_databaseName, bOnline ? QStringLiteral("true") : QStringLiteral("false"));
    // Refusing new connections leaves the open ones alone, so those are ended separately.
    if (!bOnline)
        sSql += QStringLiteral(" SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1';")
                    .arg(m_databaseName);
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    // Connects to the postgres database, because the service's own one takes no connection while
    // it is offline.
    psql.start(postgresTool(QStringLiteral("psql")), {"-h", qEnvironmentVariable("KXNOTE_TEST_POSTGRES"), "-U", "kxnote",
                                                      "-d", "postgres", "-v", "ON_ERROR_STOP=1", "-q", "-c", sSql});
    if (!psql.waitForFinished(30000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        m_lastError = QStringLiteral("psql: ") + QString::fromLocal8Bit(psql.readAll()).trimmed();
        return false;
    }
    return true;
}

// The first service stays the owner of the database and has to outlive this one, since dropping it
// ends all connections to it. The data directory is this instance's own.
bool KXLocalNoteService::startAlongside(const KXLocalNoteService& first, const QStringList& extraArgs)
{
    stop();
    dropDatabase();
    if (first.m_database.isEmpty()) {
        m_lastError = QStringLiteral("several instances share a PostgreSQL database only");
        return false;
    }
    // With the same keys, a request signed by either object fits both instances.
    m_appCode = first.m_appCode;
    m_signKey = first.m_signKey;
    m_database = first.m_database;
    m_dataDir = std::make_unique<QTemporaryDir>();
    m_arguments = QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dataDir->path(),
                              QStringLiteral("--db"), m_database};
    m_arguments << extraArgs;
    return launch();
}

// Data directory, database and arguments stay, so restart() can bring the service back on what the
// killed process left behind.
void KXLocalNoteService::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_port = -1;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QByteArray KXLocalNoteService::storedBytes() const
{
    QByteArray bytes;
    if (!m_database.isEmpty()) {
        QProcess dump;
        // pg_dump writes plain SQL by default, so stored text can be searched for in the result.
        dump.start(postgresTool(QStringLiteral("pg_dump")),
                   {"-h", qEnvironmentVariable("KXNOTE_TEST_POSTGRES"), "-U", "kxnote", m_databaseName});
        dump.waitForFinished(30000);
        return dump.readAllStandardOutput();
    }
    const QDir dir(dataDir());
    // Reads all files at the top of the directory, so a journal that SQLite keeps beside the
    // database is included.
    for (const QString& sFile : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(sFile));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

QString KXLocalNoteService::serverBinary()
{
    return QStringLiteral(KXNOTE_SERVER_BIN);
}

QString KXLocalNoteService::dataDir() const
{
    return m_dataDir ? m_dataDir->path() : QString();
}

bool KXLocalNoteService::start(const QString& sSeed, const QStringList& extraArgs)
{
    return prepare(sSeed, extraArgs) && launch();
}

QString KXLocalNoteService::storageLocation() const
{
    return m_database.isEmpty() ? dataDir() + QStringLiteral("/kxnote.db") : m_database;
}

bool KXLocalNoteService::prepare(const QString& sSeed, const QStringList& extraArgs)
{
    // The old process has to end first: assigning a new QTemporaryDir below deletes the old
    // directory with its files.
    stop();
    m_dataDir = std::make_unique<QTemporaryDir>();
    if (!m_dataDir->isValid()) {
        m_lastError = QStringLiteral("cannot create a temporary data directory");
        return false;
    }
    // Port 0 lets the system choose a free port, which launch() reads back. restart() passes this
    // same list again, a --seed included.
    m_arguments = QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dataDir->path()};
    dropDatabase();
    if (usesPostgres() && !m_sqliteOnly) {
        if (!createDatabase())
            return false;
        m_arguments << QStringLiteral("--db") << m_database;
    }
    // The seed becomes separate arguments: "large 500" is passed as --seed large 500.
    if (!sSeed.isEmpty())
        m_arguments << QStringLiteral("--seed") << sSeed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_arguments << extraArgs;
    return true;
}

bool KXLocalNoteService::restart()
{
    // The data directory exists from prepare() on, so restart() also serves as the first start
    // after it.
    if (!m_dataDir) {
        m_lastError = QStringLiteral("the service was never started");
        return false;
    }
    stop();
    return launch();
}

bool KXLocalNoteService::launch()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KXNOTE_CONFIG"));
    environment.insert(QStringLiteral("KXNOTE_APP_CODE"), m_appCode);
    environment.insert(QStringLiteral("KXNOTE_SIGN_KEY"), m_signKey);
    m_process.setProcessEnvironment(environment);
    // The file replaces the forwarding set in the constructor; appending keeps the output of
    // earlier runs over a restart().
    if (!m_errorFile.isEmpty()) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(m_errorFile, QIODevice::Append);
    }
    m_process.start(serverBinary(), m_arguments);
    if (!m_process.waitForStarted(5000)) {
        m_lastError = QStringLiteral("cannot start ") + serverBinary() + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^listening on (https?://[^:]+:(\\d+)/)\\s*$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        while (m_process.canReadLine()) {
            const QString sLine = QString::fromUtf8(m_process.readLine());
            const QRegularExpressionMatch match = listening.match(sLine);
            if (match.hasMatch()) {
                m_baseUrl = match.captured(1);
                m_port = match.captured(2).toInt();
                return true;
            }
        }
        // Checked after the buffered lines are read, so output that came before an early end is
        // still looked at.
        if (m_process.state() != QProcess::Running) {
            m_lastError = QStringLiteral("kxnote-server ended early with code %1").arg(m_process.exitCode());
            return false;
        }
        // The short wait lets the loop look at the clock and the process state again even when
        // nothing is printed.
        m_process.waitForReadyRead(200);
    }
    m_lastError = QStringLiteral("kxnote-server printed no address in time");
    stop();
    return false;
}

// m_port becomes -1, but m_baseUrl keeps the old address until the next launch.
bool KXLocalNoteService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_port = -1;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }
    // A server that dies of the SIGTERM instead of handling it counts as a crash exit and gives
    // false.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool KXLocalNoteService::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString KXLocalNoteService::sign(const QString& sAppCode, const QString& sTimeStamp, const QString& sSignKey,
                                 const QString& sAccount)
{
    // The parts are joined without separators in this order: "a", "1", "k" and "b" are hashed as
    // "a1kb".
    const QByteArray text = (sAppCode + sTimeStamp + sSignKey + sAccount).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

QByteArray KXLocalNoteService::tokenRequestBody(const QString& sAccount, bool bForceRefresh) const
{
    // The service accepts a signed request once: every body gets its own stamp.
    static std::atomic<qint64> last{0};
    qint64 nLast = last.load();
    qint64 nStamp = 0;
    do {
        // Uses the clock, or one more than the last stamp if the clock has not moved on: with last
        // 1000 and clock 1000 the stamp is 1001. When another thread stored a stamp in between,
        // the exchange fails, reloads nLast and the loop tries again. The counter is shared by all
        // services of this process.
        nStamp = qMax(QDateTime::currentMSecsSinceEpoch(), nLast + 1);
    } while (!last.compare_exchange_weak(nLast, nStamp));
    const QString sTimeStamp = QString::number(nStamp);
    return KXTestHttpClient::form({
        {QStringLiteral("appCode"), m_appCode},
        {QStringLiteral("timeStamp"), sTimeStamp},
        {QStringLiteral("sign"), sign(m_appCode, sTimeStamp, m_signKey, sAccount)},
        {QStringLiteral("forceRefresh"), bForceRefresh ? QStringLiteral("TRUE") : QStringLiteral("FALSE")},
        {QStringLiteral("userErp"), sAccount},
    });
}

QJsonObject KXLocalNoteService::login(const QString& sAccount, bool bForceRefresh)
{
    KXTestHttpClient http(m_baseUrl);
    const KXTestHttpReply reply = http.post(QStringLiteral("velSpace/getAccessTokenV2"),
                                            tokenRequestBody(sAccount, bForceRefresh));
    // A refused login ends as an empty object, from which token() makes an empty string.
    if (reply.status != 200)
        return QJsonObject();
    return reply.json;
}

QString KXLocalNoteService::token(const QString& sAccount)
{
    return login(sAccount).value(QStringLiteral("token")).toString();
}

// Call it after the service has started, and again after each restart(), as the address has a new
// port then.
void KXLocalNoteService::setModuleSettings() const
{
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_baseUrl);
    info->setAppInfo(kxAppInfo::AppCode, m_appCode);
    info->setAppInfo(kxAppInfo::SignKey, m_signKey);
}
