/*
 * Starts the cluster script through bash as a child process and learns from its standard output
 * where the cluster listens. start() reads lines until it has the front port and one pid and
 * address per instance, and then leaves the script running. stop() ends the script and checks that
 * the instances went with it. Both work on the same m_process, m_port, m_instances and m_urls,
 * which stop() empties.
 */
#include "tests/support/kxlocalnotecluster.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>

KXLocalNoteCluster::~KXLocalNoteCluster()
{
    // Left to QProcess's own destructor, the script would be killed outright and could not stop
    // its instances.
    stop();
}

bool KXLocalNoteCluster::nginxInstalled()
{
    return QFileInfo(QStringLiteral("/usr/sbin/nginx")).isExecutable();
}

QString KXLocalNoteCluster::script()
{
    return QStringLiteral(KX_SOURCE_DIR "/scripts/run-cluster.sh");
}

bool KXLocalNoteCluster::start(const KXLocalNoteService& database, int nInstances, int nThreads,
                               const QStringList& serverArgs)
{
    stop();
    if (database.databaseAddress().isEmpty()) {
        m_lastError = QStringLiteral("the cluster needs a PostgreSQL database");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KXNOTE_CONFIG"));
    environment.insert(QStringLiteral("KXNOTE_APP_CODE"), database.appCode());
    environment.insert(QStringLiteral("KXNOTE_SIGN_KEY"), database.signKey());
    m_process.setProcessEnvironment(environment);
    // stdout stays readable for the loop below, while the script's stderr goes straight to the
    // test's, where the error text below points.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{script(), "--port", "0", "--threads", QString::number(nThreads),
                          "--instances", QString::number(nInstances), "--db", database.databaseAddress(),
                          "--server", KXLocalNoteService::serverBinary()};
    if (!serverArgs.isEmpty())
        arguments << QStringLiteral("--") << serverArgs;
    m_process.start(QStringLiteral("bash"), arguments);
    static const QRegularExpression front(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)/$"));
    static const QRegularExpression instance(QStringLiteral("^instance \\d+ pid (\\d+) (http://\\S+/)$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
        while (m_process.canReadLine()) {
            const QString sLine = QString::fromUtf8(m_process.readLine()).trimmed();
            const QRegularExpressionMatch frontMatch = front.match(sLine);
            if (frontMatch.hasMatch())
                m_port = frontMatch.captured(1).toInt();
            const QRegularExpressionMatch instanceMatch = instance.match(sLine);
            if (instanceMatch.hasMatch()) {
                m_instances << instanceMatch.captured(1).toLongLong();
                m_urls << instanceMatch.captured(2);
            }
        }
        // The front line and the instance lines may come in any order; both have to be complete.
        if (m_port > 0 && m_instances.size() == nInstances)
            return true;
        m_process.waitForReadyRead(200);
    }
    m_lastError = QStringLiteral("run-cluster.sh did not come up (see its messages above)");
    stop();
    return false;
}

bool KXLocalNoteCluster::stop()
{
    // Copied because the member is cleared before the pids are checked at the end.
    const QList<qint64> instances = m_instances;
    m_instances.clear();
    m_urls.clear();
    m_port = 0;
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // Signal 0 delivers nothing and just asks whether the pid exists, so a 0 result means an
    // instance outlived the script.
    for (qint64 nPid : instances) {
        if (::kill(pid_t(nPid), 0) == 0)
            return false;
    }
    return true;
}
