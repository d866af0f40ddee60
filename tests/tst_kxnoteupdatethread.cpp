#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnoteupdatethread.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestfolders.h"

#include <QElapsedTimer>
#include <QtTest>

using Srv = KXScriptedHttpServer;
using KXTestFolders::requestedFolders;
using KXTestFolders::requestedTreePages;
using KXTestFolders::serveFolderTree;

// The background folder loader against a scripted service: the whole tree in pages
// or the per-folder walk, walk order, termination on cyclic answers, batch hand-over,
// progress and prompt stops.
class tst_KXNoteUpdateThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bothRoadsDeliverTheSameTree_data();
    void bothRoadsDeliverTheSameTree();
    void treeComesInPages();
    void deliveredFoldersAreStored_data();
    void deliveredFoldersAreStored();
    void failedTreeLoadsNothing_data();
    void failedTreeLoadsNothing();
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
    QList<QPair<int, int>> m_progress;
    int m_cuts = 0;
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
    m_progress.clear();
    m_cuts = 0;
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
        const auto idsOf = [](const QList<std::shared_ptr<IKXRecord>>& records) {
            QStringList ids;
            for (const auto& record : records)
                ids.append(record->stringValue("id"));
            return ids;
        };
        QStringList ids = idsOf(loader->getRecordList(sPID));
        // A batch is handed over once: taking again gives only what the loader added
        // for the folder since (its next page may already be in).
        const QStringList later = idsOf(loader->getRecordList(sPID));
        for (const QString& sID : later)
            QVERIFY2(!ids.contains(sID), qPrintable(sID));
        m_batches.append(ids + later);
    }, Qt::QueuedConnection);
    connect(loader, &KXNoteUpdateThread::progress, this,
            [this](int nLoaded, int nTotal) { m_progress.append({nLoaded, nTotal}); }, Qt::QueuedConnection);
    connect(loader, &KXNoteUpdateThread::walkCut, this, [this]() { ++m_cuts; }, Qt::QueuedConnection);
    loader->setTask(sToken, ids);
    loader->start(QThread::InheritPriority);
}

QStringList tst_KXNoteUpdateThread::batchIds(int n) const
{
    return n < m_batches.size() ? m_batches.at(n) : QStringList();
}

// The same tree, read whole from the tree endpoint or walked folder by folder after
// a 404 there: the same batches in the same order, parents before children.
void tst_KXNoteUpdateThread::bothRoadsDeliverTheSameTree_data()
{
    QTest::addColumn<bool>("treeEndpoint");
    QTest::newRow("tree endpoint") << true;
    QTest::newRow("per-folder walk after 404") << false;
}

void tst_KXNoteUpdateThread::bothRoadsDeliverTheSameTree()
{
    QFETCH(bool, treeEndpoint);
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"C", "D"}}, {"B", {"E"}}, {"C", {"F"}}}, {}, treeEndpoint);
    startLoader("tok", {"root"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();

    QCOMPARE(m_signalled, QStringList({"root", "A", "B", "C"}));
    QCOMPARE(m_batches, QList<QStringList>({{"A", "B"}, {"C", "D"}, {"E"}, {"F"}}));
    QCOMPARE(requestedTreePages(m_server), QStringList{"0"});
    QCOMPARE(requestedFolders(m_server),
             treeEndpoint ? QStringList() : QStringList({"root", "A", "B", "C", "D", "E", "F"}));
    QVERIFY(!m_progress.isEmpty());
    // The walk cannot know the total beforehand.
    QCOMPARE(m_progress.last(), qMakePair(6, treeEndpoint ? 6 : 0));
}

// With a store table every delivered folder is in it once the loader has finished,
// whichever road the tree came by, and a folder delivered twice is stored once; without
// one the loader writes nothing (the folder picker).
void tst_KXNoteUpdateThread::deliveredFoldersAreStored_data()
{
    QTest::addColumn<bool>("treeEndpoint");
    QTest::addColumn<bool>("bStore");
    QTest::newRow("tree endpoint") << true << true;
    QTest::newRow("per-folder walk") << false << true;
    QTest::newRow("no store table") << true << false;
}

void tst_KXNoteUpdateThread::deliveredFoldersAreStored()
{
    QFETCH(bool, treeEndpoint);
    QFETCH(bool, bStore);
    std::shared_ptr<KXTable> table = KXNoteDataBase::instance()->getTable("notes");
    QVERIFY(table->clear());
    // "B" lists "A" again: delivered (and stored) once, under root.
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"C", "D"}}, {"B", {"E", "A"}}, {"C", {"F"}}}, {},
                    treeEndpoint);
    KXNoteUpdateThread loader;
    if (bStore)
        loader.setStoreTable(table);
    loader.setTask("tok", {"root"});
    loader.start(QThread::InheritPriority);
    QVERIFY(loader.wait(10000));
    QCOMPARE(table->recordsCount(), bStore ? 6 : 0);
    if (!bStore)
        return;
    const QList<QPair<QString, QString>> parents = {{"A", "root"}, {"B", "root"}, {"C", "A"},
                                                    {"D", "A"},    {"E", "B"},    {"F", "C"}};
    for (const auto& folder : parents) {
        const std::shared_ptr<IKXRecord> row = table->getFirstRecord("id", folder.first);
        QVERIFY2(row, qPrintable(folder.first));
        QCOMPARE(row->stringValue("parent"), folder.second);
    }
}

// 1,200 folders below root and 300 below its first, from a service that answers at
// most 1,000 a page: a short first page, then one cut to the service's 1,000, followed
// by the total; every folder arrives once, under its parent, and the progress counts up
// to the total.
void tst_KXNoteUpdateThread::treeComesInPages()
{
    QMap<QString, QStringList> tree;
    for (int i = 0; i < 1200; ++i)
        tree["root"].append(QString("f%1").arg(i, 4, 10, QChar('0')));
    for (int i = 0; i < 300; ++i)
        tree["f0000"].append(QString("g%1").arg(i, 4, 10, QChar('0')));
    serveFolderTree(m_server, tree, {}, true);
    startLoader("tok", {"root"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();

    QCOMPARE(requestedTreePages(m_server), QStringList({"0", "500"}));
    QStringList lengths;
    for (const Srv::Request& request : m_server.requests())
        lengths << request.queryItems().value("length");
    QCOMPARE(lengths, (QStringList{QString::number(KXNoteUpdateThread::FirstTreePageLength),
                                   QString::number(KXNoteUpdateThread::TreePageLength)}));
    QVERIFY(requestedFolders(m_server).isEmpty());
    QMap<QString, QStringList> delivered;
    for (int i = 0; i < m_signalled.size(); ++i)
        delivered[m_signalled.at(i)] += m_batches.at(i);
    QCOMPARE(delivered, tree);
    QVERIFY(m_signalled.indexOf("root") < m_signalled.indexOf("f0000"));
    QCOMPARE(m_progress.size(), 2);
    QCOMPARE(m_progress.at(0), qMakePair(500, 1500));
    QCOMPARE(m_progress.at(1), qMakePair(1500, 1500));
    QCOMPARE(KXNoteUpdateThread::progressText(350, 1094), QString::fromUtf8("Loading folders\u2026 350 of 1,094"));
}

// A tree request that fails in any other way than 404 loads nothing below the folder,
// as a failed per-folder request does, and walks nothing either.
void tst_KXNoteUpdateThread::failedTreeLoadsNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("service error") << 500 << QByteArray();
    QTest::newRow("failed envelope") << 200 << Srv::failed(40004);
    QTest::newRow("not JSON") << 200 << QByteArray("<html>");
}

void tst_KXNoteUpdateThread::failedTreeLoadsNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    serveFolderTree(m_server, {{"root", {"A"}}});
    m_server.setHandler(nullptr);
    m_server.addJson("GET", "folders/root/tree", body, status);
    m_server.addJson("GET", "folders/root/children", Srv::envelope(R"([{"id":"A","parent":"root"}])"));
    startLoader("tok", {"root"});
    QTRY_VERIFY(m_loader->isFinished());
    QCoreApplication::processEvents();
    QCOMPARE(requestedTreePages(m_server), QStringList{"0"});
    QVERIFY(requestedFolders(m_server).isEmpty());
    QVERIFY(m_signalled.isEmpty());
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
    QTRY_VERIFY(m_loader->isFinished());
    info->setAppInfo(setting, QString());
    QCoreApplication::processEvents();
    QCOMPARE(m_cuts, 1);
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
    // Only the first request (the tree of root) was sent.
    QCOMPARE(m_server.requestCount(), 1);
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
