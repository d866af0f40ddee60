#ifndef KXTESTSUPPORT_H
#define KXTESTSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace KXTestSupport {
// Directory of the fixture files shipped with the tests.
QString fixtureDir();
// The contents of a fixture file (empty when it cannot be read).
QByteArray readFixture(const QString& name);

// Resident memory of a process in KiB (VmRSS of /proc), -1 when unknown.
qint64 residentKiB(qint64 nPid);
// The local ports of the established TCP connections to 127.0.0.1:nPort (from
// /proc/net/tcp, so every process's: a test's own when it alone talks to that port).
QList<int> connectionsTo(int nPort);
}

#endif
