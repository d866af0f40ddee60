// The workspace frame (offscreen, text page) against the local note service, with
// faults injected by a proxy on 127.0.0.1: a log-in while the token request hangs, the
// service stops mid-session and comes back, answers hang past the time-out, a storm of
// 401s, truncated and malformed bodies, a slow page of a paged list, and token renewals
// on the interface thread while the service hangs or refuses. For each: the interface
// thread keeps processing events (no gap over kMaxGapMs between two ticks of a 10 ms
// timer), the user sees a message, the frame recovers once the service answers again
// (tree, list and bin agree with the service), and the service's folders, notes and
// bin entries are neither lost nor doubled (its data read directly before and after).
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "tests/support/kxfaultproxy.h"
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiletreemodel.h"
#include "views/kxnotelistview.h"
#include "tree/kxnotetreeview.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestviews.h"
#include "tests/support/kxtickmonitor.h"
#include "views/kxtrashviewwidget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers slow every step of the interface thread several times over.
const qint64 kMaxGapMs = 500;
#else
const qint64 kMaxGapMs = 100;
#endif
const int kRequestTimeoutS = 2;
const int kBinEntries = 45;   // three pages of the bin's paged listing

} // namespace

class tst_KXNoteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void logInWhileTheTokenRequestHangs();
    void serviceStopsAndComesBack();
    void answersHangPastTheTimeOut();
    void unauthorizedStorm();
    void brokenBodies_data();
    void brokenBodies();
    void slowPageOfAPagedList();
    void tokenFetchOnTheInterfaceThread_data();
    void tokenFetchOnTheInterfaceThread();

private:
    // The answer of a GET straight to the service (a new token when the module's
    // renewals ended the old one).
    QJsonObject serviceData(const QString& sPath);
    // Every folder, note and bin entry of the user, one sorted line each.
    QStringList serviceSnapshot();
    QStringList serviceListing(const QString& sFolderId);
    void openRoot();
    void openBin();
    QStringList treeFolders() const;
    bool showsError(KXNoteViewWidget& view) const { return view.pageStack()->currentWidget() == view.errorPage(); }
    bool showsList(KXNoteViewWidget& view) const
    {
        return view.pageStack()->currentWidget() == static_cast<QWidget*>(view.listView());
    }
    void checkGap(const char* sWhat);

    KXLocalNoteService m_service;
    KXFaultProxy m_proxy;
    std::unique_ptr<KXTestHttpClient> m_direct;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
    KXNoteTreeView* m_tree = nullptr;
    KXNoteFileTreeModel* m_model = nullptr;
    KXMyNoteViewWidget* m_notes = nullptr;
    KXTrashViewWidget* m_bin = nullptr;
    KXTickMonitor* m_ticks = nullptr;
    QString m_root;
    QStringList m_before;
    // Endings of the lines the scenario makes on the service, each exactly once.
    QStringList m_expectAdded;
};

void tst_KXNoteFaults::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    QVERIFY(m_proxy.start(m_service.port()));
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_proxy.baseUrl());
    info->setAppInfo(kxAppInfo::AppCode, m_service.appCode());
    info->setAppInfo(kxAppInfo::SignKey, m_service.signKey());
    info->setAppInfo(kxAppInfo::RequestTimeout, QString::number(kRequestTimeoutS));
    info->setAppInfo(kxAppInfo::TokenTimeout, QString::number(kRequestTimeoutS));
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    KXQMessageBox::setResponder([](const QString&, const QString&) { return KXOk; });

    // A bin of three pages, so its listing is paged.
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value("app_folder_id").toString();
    m_direct = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    for (int i = 0; i < kBinEntries; ++i) {
        const KXTestHttpReply note = m_direct->post("documents", KXTestHttpClient::form({{"folder_id", m_root},
                                                                                       {"title", QStringLiteral("bin %1").arg(i)}}));
        QCOMPARE(m_direct->del("documents/" + note.data().value("id").toString()).errCode(), 0);
    }

    m_ticks = new KXTickMonitor(this);
    // The page as text: the fault scenarios are about lists, tree and requests.
    qputenv("KXNOTE_WEBVIEW", "text");
    m_frame = std::make_unique<KXNoteCoreFrame>();
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    QVERIFY(d);
    m_tree = m_frame->findChild<KXNoteTreeView*>();
    m_model = qobject_cast<KXNoteFileTreeModel*>(m_tree->model());
    m_notes = d->myNoteView;
    m_bin = d->trashView;
    m_frame->resize(1200, 760);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->setCurrentUser(QStringLiteral("alice"));
}

void tst_KXNoteFaults::cleanupTestCase()
{
    m_frame.reset();
    KXQMessageBox::setResponder(nullptr);
    m_proxy.stop();
    QVERIFY(m_service.stop());
}

QJsonObject tst_KXNoteFaults::serviceData(const QString& sPath)
{
    KXTestHttpReply reply = m_direct->get(sPath);
    if (reply.status == 401) {
        m_direct->setToken(m_service.login(QStringLiteral("alice")).value("token").toString());
        reply = m_direct->get(sPath);
    }
    return reply.errCode() == 0 ? reply.data() : QJsonObject();
}

QStringList tst_KXNoteFaults::serviceListing(const QString& sFolderId)
{
    QStringList ids;
    const QJsonObject data = serviceData("documents?folder=" + KXTestHttpClient::segment(sFolderId));
    for (const char* list : {"folders", "documents"})
        for (const QJsonValue& item : data.value(QLatin1String(list)).toArray())
            ids << item.toObject().value("id").toString();
    ids.sort();
    return ids;
}

QStringList tst_KXNoteFaults::serviceSnapshot()
{
    QStringList lines;
    QStringList pending{m_root};
    while (!pending.isEmpty()) {
        const QString sFolder = pending.takeLast();
        const QJsonObject data = serviceData("documents?folder=" + KXTestHttpClient::segment(sFolder));
        for (const QJsonValue& v : data.value("folders").toArray()) {
            const QJsonObject f = v.toObject();
            lines << QStringLiteral("folder %1 in %2: %3").arg(f.value("id").toString(), sFolder, f.value("name").toString());
            pending << f.value("id").toString();
        }
        for (const QJsonValue& v : data.value("documents").toArray()) {
            const QJsonObject n = v.toObject();
            lines << QStringLiteral("note %1 in %2: %3").arg(n.value("id").toString(), sFolder, n.value("title").toString());
        }
    }
    const QJsonObject bin = serviceData(QStringLiteral("trashes?start=0&length=1000"));
    for (const QJsonValue& v : bin.value("trashes").toArray())
        lines << QStringLiteral("bin %1 of %2").arg(v.toObject().value("id").toInt()).arg(v.toObject().value("origin_id").toString());
    lines.sort();
    return lines;
}

QStringList tst_KXNoteFaults::treeFolders() const
{
    QStringList names;
    const QModelIndex myNotes = m_model->index(0, 0);
    for (int row = 0; row < m_model->rowCount(myNotes); ++row)
        names << m_model->index(row, 0, myNotes).data(Qt::DisplayRole).toString();
    names.sort();
    return names;
}

// My Notes clicked in the tree: the list shows the root as the service holds it.
void tst_KXNoteFaults::openRoot()
{
    const QModelIndex myNotes = m_model->index(0, 0);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, m_tree->visualRect(myNotes).center());
    // Clicking the row that is already current does not list again.
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(showsList(*m_notes) || m_notes->pageStack()->currentWidget() == m_notes->emptyPage(), 10000);
    const auto shown = [this] {
        QStringList ids = KXTestViews::listIds(*m_notes);
        ids.sort();
        return ids;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), serviceListing(m_root), 10000);
}

// The Recycle Bin clicked in the tree: its list holds every bin entry once.
void tst_KXNoteFaults::openBin()
{
    const QModelIndex bin = m_model->index(3, 0);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, m_tree->visualRect(bin).center());
    QTRY_VERIFY_WITH_TIMEOUT(showsList(*m_bin), 10000);
}

void tst_KXNoteFaults::checkGap(const char* sWhat)
{
    const qint64 nGap = m_ticks->maxGap();
    qInfo("%s: longest gap between two ticks %lld ms (%d ticks)", sWhat, nGap, m_ticks->ticks());
    QVERIFY2(nGap <= kMaxGapMs, qPrintable(QStringLiteral("%1: the interface thread stood still for %2 ms")
                                               .arg(QLatin1String(sWhat)).arg(nGap)));
}

void tst_KXNoteFaults::init()
{
    m_proxy.clearFault();
    m_expectAdded.clear();
    KXQOperationTip::clearLastText();
    if (d->myNoteSelected)
        openRoot();
    m_before = serviceSnapshot();
    QVERIFY(!m_before.isEmpty());
    m_proxy.resetCounts();
    m_ticks->reset();
}

// Every scenario ends here: the service answers again, the views recover and the
// service holds what it held, plus at most one of each item the scenario made.
void tst_KXNoteFaults::cleanup()
{
    m_proxy.clearFault();
    checkGap("during the fault");
    QVERIFY(d->myNoteSelected);
    openRoot();
    const QStringList after = serviceSnapshot();
    QStringList folders;
    for (const QString& line : after.filter(QStringLiteral(" in %1: ").arg(m_root)))
        if (line.startsWith(QLatin1String("folder ")))
            folders << line.section(QStringLiteral(": "), 1);
    folders.sort();
    QTRY_COMPARE_WITH_TIMEOUT(treeFolders(), folders, 10000);
    openBin();
    QCOMPARE(m_bin->proxy()->rowCount(), int(after.filter(QStringLiteral("bin ")).size()));
    QStringList added = after;
    for (const QString& line : m_before)
        QVERIFY2(added.removeOne(line), qPrintable(QStringLiteral("lost on the service: ") + line));
    for (const QString& line : added) {
        const auto expected = std::find_if(m_expectAdded.begin(), m_expectAdded.end(),
                                           [&](const QString& s) { return line.endsWith(s); });
        QVERIFY2(expected != m_expectAdded.end(), qPrintable(QStringLiteral("made on the service: ") + line));
        m_expectAdded.erase(expected);   // a second one would be a double
        // Out of the next scenario's way (into the bin), through the frame so its tree follows.
        const QString sId = line.section(QLatin1Char(' '), 1, 1);
        QVERIFY(line.startsWith(QLatin1String("folder ")));
        m_notes->deleteFolder(sId, false);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceListing(m_root).contains(sId), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->findIndex(m_model->index(0, 0), sId).isValid(), 10000);
    }
    QVERIFY2(m_expectAdded.isEmpty(), qPrintable(QStringLiteral("not made on the service: ") + m_expectAdded.join(", ")));
}

// The frame logs in on the interface thread; while the token request hangs the thread
// keeps running, both attempts end by the token time-out and the user is told.
void tst_KXNoteFaults::logInWhileTheTokenRequestHangs()
{
    QVERIFY(!d->myNoteSelected);
    m_proxy.setFault(KXFaultProxy::Hang, QStringLiteral("getAccessTokenV2"));
    QElapsedTimer clock;
    clock.start();
    m_frame->selectMyNote();
    QVERIFY2(clock.elapsed() < (2 * kRequestTimeoutS + 2) * 1000, "the log-in outlasted its token time-outs");
    QVERIFY(!d->myNoteSelected);
    QCOMPARE(KXQOperationTip::lastText(), QCoreApplication::translate("KXNoteViewWidget", "Get user information error..."));
    checkGap("while the log-in's token request hangs");
    m_proxy.clearFault();
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);
    QTRY_VERIFY_WITH_TIMEOUT(!treeFolders().isEmpty(), 10000);
    m_ticks->reset();
}

void tst_KXNoteFaults::serviceStopsAndComesBack()
{
    QVERIFY(m_proxy.pause());
    QVERIFY(m_service.stop());
    m_ticks->reset();
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_notes), 10000);
    m_notes->createFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(!KXQOperationTip::lastText().isEmpty(), 10000);
    checkGap("while the service is down");
    QVERIFY(!m_notes->errorPage()->findChild<QLabel*>() || !m_notes->errorPage()->findChild<QLabel*>()->text().isEmpty());

    // Back on a new port behind the same address; the test's own waits are not measured.
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    m_direct = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), m_direct->token());
    QVERIFY(m_proxy.resume(m_service.port()));
    m_ticks->reset();
}

void tst_KXNoteFaults::answersHangPastTheTimeOut()
{
    m_proxy.setFault(KXFaultProxy::Hang);
    QElapsedTimer clock;
    clock.start();
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_notes), 4 * kRequestTimeoutS * 1000);
    QVERIFY2(clock.elapsed() >= kRequestTimeoutS * 1000 - 100, "the listing gave up before its time-out");
    m_bin->loadArea(nullptr, QString());
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_bin), 4 * kRequestTimeoutS * 1000);
    QVERIFY(m_proxy.faulted() >= 2);
}

void tst_KXNoteFaults::unauthorizedStorm()
{
    m_proxy.setFault(KXFaultProxy::Unauthorized);
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_notes), 10000);
    m_notes->createFolder(m_root);
    QTRY_COMPARE_WITH_TIMEOUT(KXQOperationTip::lastText(), KXNoteViewWidget::resultMessage(401), 10000);
    // Each refused command is renewed and repeated three times, not forever (the
    // frame's other views keep asking on their own, so only these two are counted).
    QCOMPARE(m_proxy.requestsTo(QStringLiteral("folders")), 4);
    const int nListings = m_proxy.requestsTo(QStringLiteral("documents?folder=") + KXTestHttpClient::segment(m_root));
    QVERIFY2(nListings >= 4 && nListings <= 8, qPrintable(QString::number(nListings)));
    qInfo("%d requests refused, %d token renewals", m_proxy.faulted(),
          m_proxy.requestsMatching(QStringLiteral("getAccessTokenV2")));
}

void tst_KXNoteFaults::brokenBodies_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("truncated") << int(KXFaultProxy::Truncate);
    QTest::newRow("malformed") << int(KXFaultProxy::Malformed);
}

// The service did the work but its answer is unreadable: the user hears of a failure,
// and after a reload the folder the service made shows once.
void tst_KXNoteFaults::brokenBodies()
{
    QFETCH(int, fault);
    m_proxy.setFault(KXFaultProxy::Fault(fault));
    m_notes->openFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_notes), 10000);
    m_bin->loadArea(nullptr, QString());
    QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_bin), 10000);
    m_notes->createFolder(m_root);
    QTRY_VERIFY_WITH_TIMEOUT(!KXQOperationTip::lastText().isEmpty(), 10000);
    QVERIFY(KXQOperationTip::lastText() != KXNoteViewWidget::resultMessage(0));
    // The request reached the service before its answer broke.
    m_expectAdded << QStringLiteral("in %1: New Folder").arg(m_root);
}

void tst_KXNoteFaults::slowPageOfAPagedList()
{
    m_proxy.setFault(KXFaultProxy::Slow, QStringLiteral("trashes?start=20"), kRequestTimeoutS * 1000 / 2);
    m_bin->loadArea(nullptr, QString());
    QTRY_VERIFY_WITH_TIMEOUT(showsList(*m_bin), 4 * kRequestTimeoutS * 1000);
    QCOMPARE(m_proxy.faulted(), 1);
    QCOMPARE(m_bin->proxy()->rowCount(), int(m_before.filter(QStringLiteral("bin ")).size()));
    QVERIFY(m_bin->proxy()->rowCount() >= kBinEntries);
}

void tst_KXNoteFaults::tokenFetchOnTheInterfaceThread_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("hangs") << int(KXFaultProxy::Hang);
    QTest::newRow("slow") << int(KXFaultProxy::Slow);
    QTest::newRow("refused") << int(KXFaultProxy::Unauthorized);
}

// The frame renews the token on the interface thread when the page reports it invalid;
// the wait keeps the thread running and ends by the token time-out. Without a token the
// next listing fetches one again once the service answers.
void tst_KXNoteFaults::tokenFetchOnTheInterfaceThread()
{
    QFETCH(int, fault);
    m_proxy.setFault(KXFaultProxy::Fault(fault), QStringLiteral("getAccessTokenV2"), kRequestTimeoutS * 1000 / 2);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QMetaObject::invokeMethod(d, "onTokenInvalid", Qt::DirectConnection));
    QVERIFY2(clock.elapsed() < (kRequestTimeoutS + 2) * 1000, "the token wait outlasted its time-out");
    QCOMPARE(KXNoteViewWidgetPrivate::currentToken().isEmpty(), fault != KXFaultProxy::Slow);
    checkGap("while a token is fetched");
    // A listing without a token asks for one and, refused, tells the user (a hanging
    // token request ends the same way, only after the renewals' time-outs).
    if (fault == KXFaultProxy::Unauthorized) {
        m_notes->openFolder(m_root);
        QTRY_VERIFY_WITH_TIMEOUT(showsError(*m_notes), 10000);
    }
}

QTEST_MAIN(tst_KXNoteFaults)
#include "tst_kxnotefaults.moc"
