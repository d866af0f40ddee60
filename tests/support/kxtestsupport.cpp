#include "kxtestsupport.h"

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
