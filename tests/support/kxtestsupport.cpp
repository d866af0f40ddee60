/*
 * Gives tests their fixture files and reads process and connection facts from Linux's /proc as
 * text. An unreadable source yields an empty result or -1.
 */
#include "tests/support/kxtestsupport.h"

#include <QFile>

QString KXTestSupport::fixtureDir()
{
    // The directory is fixed when the tests are compiled.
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
        // "VmRSS:   1234 kB" gives 1234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QList<int> KXTestSupport::connectionsTo(int nPort)
{
    // "sl local_address rem_address st ...", addresses as hex "0100007F:1F90", state 01
    // for an established connection.
    QList<int> ports;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    // The table writes ports as four upper-case hex digits: 80 becomes "0050".
    const QByteArray remote = "0100007F:" + QByteArray::number(nPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The size check skips the empty last line; the heading line matches no address.
        if (fields.size() > 3 && fields.at(2) == remote && fields.at(3) == "01")
            ports << fields.at(1).mid(fields.at(1).indexOf(':') + 1).toInt(nullptr, 16);
    }
    return ports;
}
