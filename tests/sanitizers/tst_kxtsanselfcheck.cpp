// ThreadSanitizer builds only: the tool, with kxtsanqtsync.cpp and tsan.supp as the
// threaded tests use them, still reports a race in our code and still takes Qt's locks
// and thread ends as ordering. A child process of this program plants one unguarded
// race (two QThreads writing one counter) and the same writes under a QMutex, in a
// thread started by QThread::create and in a QThread subclass ended by wait(); exactly
// the planted race must be reported.
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {

int g_unguarded = 0;
int g_guarded = 0;
int g_afterWait = 0;
QMutex g_mutex;

class Writer : public QThread
{
protected:
    void run() override
    {
        for (int i = 0; i < 1000; ++i) {
            QMutexLocker lock(&g_mutex);
            ++g_guarded;
        }
        g_afterWait = 1;
    }
};

int plant()
{
    QThread* racer = QThread::create([] {
        for (int i = 0; i < 1000; ++i)
            ++g_unguarded;
    });
    Writer writer;
    racer->start();
    writer.start();
    for (int i = 0; i < 1000; ++i) {
        ++g_unguarded;
        QMutexLocker lock(&g_mutex);
        ++g_guarded;
    }
    racer->wait();
    writer.wait();
    delete racer;
    // Ordered by wait(): no report.
    return g_afterWait + (g_guarded > 0 ? 0 : 1);
}

} // namespace

class tst_KXTsanSelfCheck : public QObject
{
    Q_OBJECT
private slots:
    void onlyThePlantedRaceIsReported()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plant")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        QCOMPARE(out.count(QStringLiteral("WARNING: ThreadSanitizer: data race")), 1);
        QVERIFY2(out.contains(QStringLiteral("g_unguarded")), qPrintable(out.left(3000)));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--plant") == 0)
        return plant();
    QCoreApplication app(argc, argv);
    tst_KXTsanSelfCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kxtsanselfcheck.moc"
