#include "ikxsingleton.h"
#include "kxappinfo.h"
#include "kxnotedatabase.h"
#include "kxnoteupdatethread.h"
#include "kxscriptedhttpserver.h"
#include "kxtestfolders.h"

#include <QElapsedTimer>
#include <QtTest>

using Srv = KXScriptedHttpServer;
using KXTestFolders::requestedFolders;
using KXTestFolders::serveFolderTree;

// The background folder loader against a scripted service: walk order, termination
// on cyclic answers, batch hand-over, and prompt stops.
class tst_KXNoteUpdateThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void walksBreadthFirst();
    void cyclicAnswersEnd();
    void walkStopsAtItsBounds_data();
    void walkStopsAtItsBounds();
    void emptyTokenSendsNothing();
    void stopWhileSleeping();
    void stopDuringHangingRequest();
    void destroyWhileRequestHangs();

private:
    // Starts a loader on root; every signal is recorded on this thread with the batch
    // taken for it.
    void startLoader(const QString& sToken, const QStringList& ids);
    QStringList batchIds(int n) const;

    Srv m_server;
    std::unique_ptr<KXNoteUpdateThread> m_loader;
    QStringList m_signalled;
    QList<QStringList> m_batches;
};

void tst_KXNoteUpdateThread::initTestCase()
{
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QVERIFY(m_server.start());
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
}

void tst_KXNoteUpdateThread::init()
{
    m_server.clearRules();
    m_server.clearRequests();
    m_server.setHandler(nullptr);
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::LoaderPause, "5");
    m_signalled.clear();
    m_batches.clear();
}

void tst_KXNoteUpdateThread::cleanup()
{
    if (m_loader)
        m_loader->stopAndWait();
    m_loader.reset();
}

void tst_KXNoteUpdateThread::startLoader(const QString& sToken, const QStringList& ids)
{
    m_loader.reset(new KXNoteUpdateThread);
    KXNoteUpdateThread* loader = m_loader.get();
    connect(loader, &KXNoteUpdateThread::updateModelData, this, [this, loader](QString sPID) {
        m_signalled.append(sPID);
        QStringList ids;
        for (const auto& record : loader->getRecordList(sPID))
            ids.append(record->stringValue("id"));
        m_batches.append(ids);
        // A batch is handed over once.
        QVERIFY(loader->getRecordList(sPID).isEmpty());
    }, Qt::QueuedConnection);
    loader->setTask(sToken, ids);
    loader->start(QThread::InheritPriority);
}

QStringList tst_KXNoteUpdateThread::batchIds(int n) const
{
    return n < m_batches.size() ? m_batches.at(n) : QStringList();
}

// root has A and B, A has C; B's listing fails. Requests go root, A, B, C; signals
// arrive for root and A, each with its own children.
void tst_KXNoteUpdateThread::walksBreadthFirst()
{
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"C"}}, {"B", {"never"}}}, {"B"});

    startLoader("tok", {"root"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();

    QCOMPARE(requestedFolders(m_server), QStringList({"root", "A", "B", "C"}));
    for (const Srv::Request& request : m_server.requests())
        QCOMPARE(request.header("token"), QByteArray("tok"));
    QCOMPARE(m_signalled, QStringList({"root", "A"}));
    QCOMPARE(batchIds(0), QStringList({"A", "B"}));
    QCOMPARE(batchIds(1), QStringList({"C"}));
}

// A service that lists a folder among its own descendants, or twice, cannot make the
// walk loop: every folder is requested and delivered once.
void tst_KXNoteUpdateThread::cyclicAnswersEnd()
{
    serveFolderTree(m_server, {{"root", {"A", "A"}}, {"A", {"root", "A", "B"}}, {"B", {"A", "root"}}});
    startLoader("tok", {"root", "root"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();

    QCOMPARE(requestedFolders(m_server), QStringList({"root", "A", "B"}));
    QCOMPARE(m_signalled, QStringList({"root", "A"}));
    QCOMPARE(batchIds(0), QStringList({"A"}));
    QCOMPARE(batchIds(1), QStringList({"B"}));
}

void tst_KXNoteUpdateThread::walkStopsAtItsBounds_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("delivered");
    QTest::newRow("folders of one walk") << int(kxAppInfo::MaxTreeFolders) << "3"
                                         << QStringList({"root", "A"}) << QStringList({"A", "B"});
    QTest::newRow("levels of one walk") << int(kxAppInfo::MaxTreeDepth) << "2"
                                        << QStringList({"root", "A", "B", "C"}) << QStringList({"A", "B", "C"});
}

// An endless chain (every folder has a child) ends at the bound; what was delivered stays.
void tst_KXNoteUpdateThread::walkStopsAtItsBounds()
{
    QFETCH(int, setting);
    QFETCH(QString, value);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, delivered);
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(setting, value);
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"C"}}, {"B", {}}, {"C", {"D"}}, {"D", {"E"}}});
    startLoader("tok", {"root"});
    QSignalSpy cut(m_loader.get(), &KXNoteUpdateThread::walkCut);
    QTRY_VERIFY(m_loader->isFinished());
    info->setAppInfo(setting, QString());
    QCoreApplication::processEvents();
    QCOMPARE(cut.count(), 1);
    QVERIFY(m_loader->wasCut());
    QCOMPARE(requestedFolders(m_server), requested);
    QStringList got;
    for (const QStringList& batch : qAsConst(m_batches))
        got += batch;
    QCOMPARE(got, delivered);
}

void tst_KXNoteUpdateThread::emptyTokenSendsNothing()
{
    serveFolderTree(m_server, {{"root", {"A"}}});
    startLoader("", {"root", "other"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();
    QCOMPARE(m_server.requestCount(), 0);
    QVERIFY(m_signalled.isEmpty());
}

void tst_KXNoteUpdateThread::stopWhileSleeping()
{
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::LoaderPause, "20000");
    serveFolderTree(m_server, {{"root", {"A"}}});
    startLoader("tok", {"root"});
    QTRY_COMPARE(m_signalled, QStringList{"root"});

    QElapsedTimer timer;
    timer.start();
    m_loader->stop();
    QVERIFY(m_loader->wait(5000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(requestedFolders(m_server), QStringList{"root"});
}

void tst_KXNoteUpdateThread::stopDuringHangingRequest()
{
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("GET", "folders/", hang);
    startLoader("tok", {"root", "next"});
    QTRY_COMPARE(m_server.pendingCount(), 1);

    QElapsedTimer timer;
    timer.start();
    m_loader->stopAndWait(1500);
    QVERIFY(m_loader->isFinished());
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(requestedFolders(m_server), QStringList{"root"});
    QVERIFY(m_signalled.isEmpty());
}

// An owner that goes while a request hangs still finds the thread ended, not killed.
void tst_KXNoteUpdateThread::destroyWhileRequestHangs()
{
    Srv::Reply hang;
    hang.action = Srv::Hang;
    m_server.addRule("GET", "folders/", hang);
    startLoader("tok", {"root"});
    QTRY_COMPARE(m_server.pendingCount(), 1);
    QElapsedTimer timer;
    timer.start();
    m_loader.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(tst_KXNoteUpdateThread)
#include "tst_kxnoteupdatethread.moc"
