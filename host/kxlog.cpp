#include "host/kxlog.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxprivatefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

namespace {

const int kRecentLines = 200;

// Shared state of the log; every member is used under the mutex.
struct KXLogState
{
    QMutex mutex;
    QFile file;
    QStringList recent;
};

KXLogState& state()
{
    static KXLogState s;
    return s;
}

// A safety net only: callers never pass secrets, but a value after a key that names
// one ("token=…", "\"sign\":\"…\"", "token: …") is masked should one slip through.
QString masked(QString sText)
{
    static const QRegularExpression secret(
        QStringLiteral("(\\b(?:token|access_token|sign|signKey|password)\\b\"?\\s*[:=]\\s*\"?)"
                       "([^\\s\"&,;}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    sText.replace(secret, QStringLiteral("\\1***"));
    const QString sKey = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::SignKey);
    if (sKey.size() >= 4)
        sText.replace(sKey, QStringLiteral("***"));
    return sText;
}

// One write is one line, whatever the text holds.
QString oneLine(QString sText)
{
    sText.replace(QLatin1String("\r\n"), QLatin1String(" "));
    sText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    sText.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return sText;
}

bool openFile(QFile& file, const QString& sPath)
{
    if (file.isOpen() && file.fileName() == sPath)
        return true;
    file.close();
    if (sPath.isEmpty())
        return false;
    return KXPrivateFile::openForAppend(file, sPath);
}

void writeStderr(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void KXLog::write(int level, const QString& text)
{
    const QString sLine =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
        + QStringLiteral(" [%1] ").arg(level) + oneLine(masked(text));
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    const QString sTarget = info->appInfo(kxAppInfo::LogTarget);
    const QString sPath = info->appInfo(kxAppInfo::LogFile);
    const QByteArray bytes = sLine.toUtf8() + '\n';

    KXLogState& s = state();
    QMutexLocker locker(&s.mutex);
    s.recent.append(sLine);
    if (s.recent.size() > kRecentLines)
        s.recent.removeFirst();
    if (sTarget == QLatin1String("none")) {
        s.file.close();
        return;
    }
    if (sTarget == QLatin1String("stderr")) {
        s.file.close();
        writeStderr(bytes);
        return;
    }
    // A log file that cannot be opened must not swallow the line.
    if (!openFile(s.file, sPath)) {
        writeStderr(bytes);
        return;
    }
    s.file.write(bytes);
    s.file.flush();
}

QStringList KXLog::recentLines()
{
    KXLogState& s = state();
    QMutexLocker locker(&s.mutex);
    return s.recent;
}

void KXLog::clearRecent()
{
    KXLogState& s = state();
    QMutexLocker locker(&s.mutex);
    s.recent.clear();
}
