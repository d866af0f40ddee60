#ifndef KXTESTSUPPORT_H
#define KXTESTSUPPORT_H

#include <QByteArray>
#include <QString>

namespace KXTestSupport {
// Directory of the fixture files shipped with the tests.
QString fixtureDir();
// The contents of a fixture file (empty when it cannot be read).
QByteArray readFixture(const QString& name);

// Resident memory of a process in KiB (VmRSS of /proc), -1 when unknown.
qint64 residentKiB(qint64 nPid);
}

#endif
