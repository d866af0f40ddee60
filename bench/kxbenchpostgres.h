#ifndef KXBENCHPOSTGRES_H
#define KXBENCHPOSTGRES_H

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A throwaway PostgreSQL cluster for one benchmark run (scripts/pg-cluster.sh), as the
// tests use one: once started, KXLocalNoteService keeps its data in a new database of
// it. The program defines KX_SOURCE_DIR.
class KXBenchPostgres
{
public:
    static bool installed()
    {
        return !QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    }

    // bDurable: fsync on, as a team's server would run.
    bool start(bool bDurable)
    {
        if (!installed() || !m_dir.isValid())
            return false;
        // The cluster's system user (when run as root) must reach the folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        QStringList args{QStringLiteral(KX_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("start"), clusterPath()};
        if (bDurable)
            args << QStringLiteral("durable");
        QProcess start;
        start.start(QStringLiteral("bash"), args);
        m_started = start.waitForFinished(120000) && start.exitCode() == 0;
        if (!m_started)
            return false;
        qputenv("KXNOTE_TEST_POSTGRES", QString::fromUtf8(start.readAllStandardOutput()).trimmed().toUtf8());
        const QString sNewest = QDir(QStringLiteral("/usr/lib/postgresql"))
                                    .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).last().filePath();
        qputenv("KXNOTE_TEST_PGBIN", (sNewest + QStringLiteral("/bin")).toUtf8());
        return true;
    }

    // After the services on it have stopped.
    void stop()
    {
        if (!m_started)
            return;
        QProcess stop;
        stop.start(QStringLiteral("bash"), {QStringLiteral(KX_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("stop"),
                                            clusterPath()});
        stop.waitForFinished(60000);
        m_started = false;
    }

private:
    QString clusterPath() const { return m_dir.path() + QStringLiteral("/pg"); }

    QTemporaryDir m_dir{QStringLiteral("/tmp/kxnote-benchpg-XXXXXX")};
    bool m_started = false;
};

#endif
