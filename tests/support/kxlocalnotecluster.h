#ifndef KXLOCALNOTECLUSTER_H
#define KXLOCALNOTECLUSTER_H

#include "tests/support/kxlocalnoteservice.h"

#include <QList>
#include <QString>
#include <QStringList>

// The team set-up of scripts/run-cluster.sh for a test or benchmark: N instances of the
// built kxnote-server on the PostgreSQL database of a prepared KXLocalNoteService (its
// keys too), nginx in front on a free port of 127.0.0.1.
//
//     KXLocalNoteService database;
//     QVERIFY(database.prepare());                  // with KXNOTE_TEST_POSTGRES set
//     KXLocalNoteCluster cluster;
//     QVERIFY2(cluster.start(database, 2), qPrintable(cluster.lastError()));
//     // requests to 127.0.0.1:cluster.port(); cluster.instancePids() for kill -9
//
// stop() (also run by the destructor) ends the script, which stops what it started.
class KXLocalNoteCluster
{
public:
    KXLocalNoteCluster() = default;
    ~KXLocalNoteCluster();
    KXLocalNoteCluster(const KXLocalNoteCluster&) = delete;
    KXLocalNoteCluster& operator=(const KXLocalNoteCluster&) = delete;

    // Needs the database address of a prepared service and nginx installed; serverArgs
    // go to every instance (e.g. {"--cache-bytes", "0"}).
    bool start(const KXLocalNoteService& database, int nInstances = 2, int nThreads = 4,
               const QStringList& serverArgs = {});
    // True when the script ended with everything it started.
    bool stop();
    int port() const { return m_port; }
    QList<qint64> instancePids() const { return m_instances; }
    // Each instance's own address ("http://127.0.0.1:<port>/"), past nginx.
    QStringList instanceUrls() const { return m_urls; }
    QString lastError() const { return m_lastError; }

    static bool nginxInstalled();
    static QString script();

private:
    KXChildProcess m_process;
    QList<qint64> m_instances;
    QStringList m_urls;
    QString m_lastError;
    int m_port = 0;
};

#endif
