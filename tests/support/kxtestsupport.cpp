/*
 * Locates and reads test fixtures, and reads a process's memory use from Linux's /proc.
 */
#include "tests/support/kxtestsupport.h"

#include <QFile>

QString KXTestSupport::fixtureDir()
{
    return QStringLiteral(KX_FIXTURE_DIR);
}

QByteArray KXTestSupport::readFixture(const QString& name)
{
    QFile file(fixtureDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 KXTestSupport::residentKiB(qint64 nPid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(nPid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   5120 kB" loses its six-character label, is trimmed to "5120 kB" and yields
        // 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
