#include "kxlocalnoteservice.h"

#include "ikxsingleton.h"
#include "kxappinfo.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

KXLocalNoteService::KXLocalNoteService()
    : m_appCode(QStringLiteral("kx-test-app"))
    , m_signKey(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

KXLocalNoteService::~KXLocalNoteService()
{
    stop();
}

QString KXLocalNoteService::program()
{
#ifdef KX_NOTE_SERVER_BIN
    const QString path = QStringLiteral(KX_NOTE_SERVER_BIN);
    return QFileInfo::exists(path) ? path : QString();
#else
    return QString();
#endif
}

bool KXLocalNoteService::start(const QStringList& arguments, int timeoutMs)
{
    stop();
    if (program().isEmpty() || !m_dataDir.isValid()) {
        m_error = QStringLiteral("kxnote-server is not built");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KXNOTE_APP_CODE"), m_appCode);
    env.insert(QStringLiteral("KXNOTE_SIGN_KEY"), m_signKey);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program(), QStringList{"--port", "0", "--data", m_dataDir.path()} + arguments);
    static const QRegularExpression listening(QStringLiteral("listening on (http\\S+/)"));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(100);
        out += m_process->readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
    }
    m_error = QStringLiteral("kxnote-server did not start: ") + QString::fromUtf8(m_process->readAllStandardError());
    stop();
    return false;
}

void KXLocalNoteService::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    m_baseUrl.clear();
}

bool KXLocalNoteService::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void KXLocalNoteService::setModuleSettings() const
{
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_baseUrl);
    info->setAppInfo(kxAppInfo::AppCode, m_appCode);
    info->setAppInfo(kxAppInfo::SignKey, m_signKey);
}
