#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "tests/support/kxfakenoteservice.h"
#include "tests/support/kxlocalnoteservice.h"
#include "host/kxlog.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "tree/kxnotefiletreemodel.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "tree/kxnotetreeview.h"
#include "tree/kxnotetreewidget.h"
#include "host/kxqoperationtip.h"
#include "tests/support/kxtesthttpclient.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"
#include "host/kxwebview_p.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <memory>

#ifdef KX_TEST_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace {

const char kTipText[] = "Get user information error...";
const char kWatchLine[] = "KXNoteCoreFramePrivate::CheckTimeOut ResetPage NEW-TOKEN";

int logCount(const QString& sText)
{
    return KXLog::recentLines().filter(sText).size();
}

// The token header of the last page request.
QByteArray lastPageToken(KXFakeNoteService& service)
{
    QByteArray token;
    for (const KXScriptedHttpServer::Request& request : service.server().requests()) {
        if (request.path().endsWith(QLatin1String("page-api/P1")))
            token = request.header("token");
    }
    return token;
}

// The token the note page holds now: what the frame handed it last.
QString heldToken(KXWebView* webView)
{
    auto* state = webView->findChild<KXWebViewPrivate*>();
    return state ? state->token : QStringLiteral("no page state");
}

QList<KXNoteViewWidget*> viewsOf(KXNoteCoreFramePrivate* d)
{
    return {d->myNoteView, d->shareToMeView, d->myShareView, d->trashView};
}

} // namespace

// The host's login calls and the token watch: selectMyNote with its one retry and
// tip, the 1000 ms watch of the note page, the page's refusals, the language change,
// and how the token request waits on the interface thread.
class tst_KXNoteCoreFrameLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectMyNoteLoadsOnce();
    void failingTokenShowsTipAndAllowsRetry_data();
    void failingTokenShowsTipAndAllowsRetry();
    void quietPageIsNotAskedForTokens();
    void refusedPageGetsTokenWithinOnePeriod();
    void tokenInvalidHandsOverAtOnce();
    void userNameReachesEveryView();
    void languageChangeHandsOverToken();
    void slowTokenKeepsTheWindowAlive();
    void tokenRequestUsesItsOwnTimeout();
    void realWebViewRecoversFromRefusal();

private:
    void openFrame(bool bLogin);
    // Shows page P1 with the token the frame would give it.
    void showPage(const QString& sToken);

    KXFakeNoteService m_service;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
};

void tst_KXNoteCoreFrameLogin::initTestCase()
{
    // The read-only preview of the same view class: fast and deterministic here; the
    // engine has its own run below.
    qputenv("KXNOTE_WEBVIEW", "text");
    QVERIFY(m_service.start());
}

void tst_KXNoteCoreFrameLogin::init()
{
    m_service.useSettings();
    m_service.setTokenFailures(0);
    m_service.setTokenDelay(0);
    m_service.server().clearRequests();
    KXLog::clearRecent();
    KXQOperationTip::clearLastText();
}

void tst_KXNoteCoreFrameLogin::cleanup()
{
    m_frame.reset();
    d = nullptr;
    IKXSingleton<kxAppInfo>::getInstance()->clearAppInfo(kxAppInfo::TokenTimeout);
}

void tst_KXNoteCoreFrameLogin::openFrame(bool bLogin)
{
    m_frame.reset(new KXNoteCoreFrame);
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    QVERIFY(d);
    m_frame->setCurrentUser(QStringLiteral("alice"));
    if (!bLogin)
        return;
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);
    // Idle before the test starts counting: the walk and the root listing are done.
    auto* model = qobject_cast<KXNoteFileTreeModel*>(m_frame->findChild<KXNoteTreeView*>()->model());
    QTRY_VERIFY(model->findIndex(model->index(0, 0), QStringLiteral("B")).isValid());
    QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET documents?folder=R")) >= 1);
    // The listing opens its first note, P1, on the page.
    QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET page-api/P1")) >= 1);
}

void tst_KXNoteCoreFrameLogin::showPage(const QString& sToken)
{
    QMetaObject::invokeMethod(d, "onNodeClicked", Q_ARG(QString, QStringLiteral("P1")), Q_ARG(QString, sToken),
                              Q_ARG(bool, false));
    QCOMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageNote);
}

void tst_KXNoteCoreFrameLogin::selectMyNoteLoadsOnce()
{
    const int nIssued = m_service.tokensIssued();
    openFrame(true);
    const int nWalks = m_service.countRequests(QStringLiteral("GET folders/R/children"));
    QCOMPARE(nWalks, 1);
    m_frame->selectMyNote();
    QCOMPARE(m_service.tokensIssued(), nIssued + 1);
    QCOMPARE(m_service.countRequests(QStringLiteral("GET folders/R/children")), 1);
    QCOMPARE(d->treeWidget->getMyNotesRootId(), KXFakeNoteService::rootId());
}

void tst_KXNoteCoreFrameLogin::failingTokenShowsTipAndAllowsRetry_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("first request refused, the retry succeeds") << 1 << true;
    QTest::newRow("both refused") << 2 << false;
}

void tst_KXNoteCoreFrameLogin::failingTokenShowsTipAndAllowsRetry()
{
    QFETCH(int, failures);
    QFETCH(bool, loaded);
    const int nIssued = m_service.tokensIssued();
    openFrame(false);
    m_service.setTokenFailures(failures);
    m_frame->selectMyNote();
    QCOMPARE(m_service.countRequests(QStringLiteral("POST velSpace/getAccessTokenV2")), 2);
    QCOMPARE(d->myNoteSelected, loaded);
    QCOMPARE(KXQOperationTip::lastText(), loaded ? QString() : QString::fromLatin1(kTipText));
    auto* model = m_frame->findChild<KXNoteTreeView*>()->model();
    QCOMPARE(model->rowCount() > 0, loaded);
    if (loaded)
        return;
    // No token was handed out, and a later call tries again and loads the tree.
    QCOMPARE(m_service.tokensIssued(), nIssued);
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);
    QCOMPARE(model->rowCount(), 4);
    QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET folders/R/children")) == 1);
}

void tst_KXNoteCoreFrameLogin::quietPageIsNotAskedForTokens()
{
    openFrame(true);
    QCOMPARE(d->checkTimer->interval(), 1000);
    QVERIFY(d->checkTimer->isActive());
    d->checkTimer->setInterval(50);   // the rule, not the period, is under test
    const int nPages = m_service.countRequests(QStringLiteral("GET page-api/P1"));
    showPage(m_service.lastToken());
    QTRY_VERIFY(m_service.countRequests(QStringLiteral("GET page-api/P1")) == nPages + 1);
    const int nTokens = m_service.tokensIssued();
    KXLog::clearRecent();
    QSignalSpy ticks(d->checkTimer, &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 5);
    QVERIFY(!d->webView->resetFlag());
    QCOMPARE(m_service.tokensIssued(), nTokens);
    QCOMPARE(logCount(QStringLiteral("updateUserToken")), 0);
}

void tst_KXNoteCoreFrameLogin::refusedPageGetsTokenWithinOnePeriod()
{
    openFrame(true);
    // Only the watch may react here: the page's own signal goes nowhere.
    QObject::disconnect(d->webView, &KXWebView::tokenInvalid, d, nullptr);
    m_service.refuseTokensSoFar();
    const QString sOld = m_service.lastToken();
    showPage(sOld);
    QTRY_VERIFY(d->webView->resetFlag());
    KXLog::clearRecent();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!d->webView->resetFlag(), 1500);
    QVERIFY2(clock.elapsed() <= 1200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_service.lastToken(), QStringLiteral("tok-%1").arg(sOld.mid(4).toInt() + 1));
    QTRY_COMPARE(lastPageToken(m_service), m_service.lastToken().toUtf8());
    QCOMPARE(logCount(QString::fromLatin1(kWatchLine)), 1);
    for (const QString& line : KXLog::recentLines())
        QVERIFY2(!line.contains(QLatin1String("tok-")), qPrintable(line));

    // Accepted now: later periods leave the page alone.
    QSignalSpy ticks(d->checkTimer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 3000);
    QCOMPARE(logCount(QString::fromLatin1(kWatchLine)), 1);
}

void tst_KXNoteCoreFrameLogin::tokenInvalidHandsOverAtOnce()
{
    openFrame(true);
    d->checkTimer->stop();
    m_service.refuseTokensSoFar();
    const int nPages = m_service.countRequests(QStringLiteral("GET page-api/P1"));
    showPage(m_service.lastToken());
    const int nTokens = m_service.tokensIssued();
    // The page refuses, the frame asks for a new token and hands it over: no watch line.
    QTRY_COMPARE(m_service.tokensIssued(), nTokens + 1);
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("GET page-api/P1")), nPages + 2);
    QTRY_COMPARE(lastPageToken(m_service), m_service.lastToken().toUtf8());
    QVERIFY(!d->webView->resetFlag());
    QCOMPARE(logCount(QString::fromLatin1(kWatchLine)), 0);
}

void tst_KXNoteCoreFrameLogin::userNameReachesEveryView()
{
    openFrame(false);
    const int nIssued = m_service.tokensIssued();
    m_frame->setCurrentUser(QString());
    // Without a name no view asks for a token at all.
    for (KXNoteViewWidget* view : viewsOf(d))
        QVERIFY(view->updateUserToken().isEmpty());
    QCOMPARE(m_service.tokensIssued(), nIssued);
    QCOMPARE(m_service.countRequests(QStringLiteral("POST velSpace")), 0);

    m_frame->setCurrentUser(QStringLiteral("bob"));
    for (KXNoteViewWidget* view : viewsOf(d)) {
        QVERIFY(!view->updateUserToken().isEmpty());
        QCOMPARE(m_service.server().lastRequest().form().value("userErp"), QStringLiteral("bob"));
    }
    // The lists are not reloaded by a new name.
    QCOMPARE(m_service.countRequests(QStringLiteral("GET documents")), 0);
}

void tst_KXNoteCoreFrameLogin::languageChangeHandsOverToken()
{
    openFrame(true);
    d->checkTimer->stop();
    const int nPages = m_service.countRequests(QStringLiteral("GET page-api/P1"));
    showPage(m_service.lastToken());
    QTRY_COMPARE(m_service.countRequests(QStringLiteral("GET page-api/P1")), nPages + 1);
    const int nIssued = m_service.tokensIssued();

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // The page gets a fresh token and loads its data with it.
    QTRY_COMPARE(m_service.tokensIssued(), nIssued + 1);
    QTRY_COMPARE(lastPageToken(m_service), m_service.lastToken().toUtf8());

    // Without a token the page is not told: it keeps the one it has. The frame has
    // handled the change once its texts are back (the token request runs inside that
    // handling); whatever it hands the page, the page holds at once.
    const QString sHeld = heldToken(d->webView);
    QCOMPARE(sHeld, m_service.lastToken());
    const int nAsked = m_service.countRequests(QStringLiteral("POST velSpace/getAccessTokenV2"));
    m_service.setTokenFailures(1);
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(d->newButton->text(), QStringLiteral(" New "));
    QCOMPARE(m_service.countRequests(QStringLiteral("POST velSpace/getAccessTokenV2")), nAsked + 1);
    QCOMPARE(m_service.tokensIssued(), nIssued + 1);
    QCOMPARE(heldToken(d->webView), sHeld);
    QVERIFY(!d->webView->resetFlag());
}

void tst_KXNoteCoreFrameLogin::slowTokenKeepsTheWindowAlive()
{
    openFrame(true);
    d->checkTimer->stop();
    const QString sInUse = m_service.lastToken();
    const int nIssued = m_service.tokensIssued();
    m_service.setTokenDelay(500);

    int nTicks = 0;
    QString sNested = QStringLiteral("not called");
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&]() {
        // A second request while the first waits gets the token in use, no request.
        if (++nTicks == 5)
            sNested = d->myNoteView->updateUserToken();
    });
    ticker.start();
    const QString sToken = d->myNoteView->updateUserToken();
    ticker.stop();

    QVERIFY2(nTicks >= 20, qPrintable(QString::number(nTicks)));
    QCOMPARE(sNested, sInUse);
    QCOMPARE(m_service.tokensIssued(), nIssued + 1);
    QCOMPARE(sToken, m_service.lastToken());
}

void tst_KXNoteCoreFrameLogin::tokenRequestUsesItsOwnTimeout()
{
    openFrame(false);
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::TokenTimeout, QStringLiteral("1"));
    m_service.setTokenDelay(4000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(d->myNoteView->updateUserToken().isEmpty());
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::RequestTimeout), QStringLiteral("60"));
}

void tst_KXNoteCoreFrameLogin::realWebViewRecoversFromRefusal()
{
#ifndef KX_TEST_WEBENGINE
    QSKIP("built without Qt WebEngine");
#else
    KXLocalNoteService service;
    QVERIFY2(service.start(QStringLiteral("demo")), qPrintable(service.lastError()));
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, service.baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, service.baseUrl() + QStringLiteral("page/"));
    info->setAppInfo(kxAppInfo::AppCode, service.appCode());
    info->setAppInfo(kxAppInfo::SignKey, service.signKey());
    qunsetenv("KXNOTE_WEBVIEW");
    auto restore = qScopeGuard([] { qputenv("KXNOTE_WEBVIEW", "text"); });

    m_frame.reset(new KXNoteCoreFrame);
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    m_frame->resize(1100, 700);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    QCOMPARE(d->webView->backend(), KXWebView::EngineBackend);
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    QVERIFY(d->myNoteSelected);

    // The root listing shows the welcome note; a click opens it in the editor.
    KXNoteListView* list = d->myNoteView->listView();
    QModelIndex welcome;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                if (d->myNoteView->proxy()->fieldText(index, QStringLiteral("name")) == QLatin1String("Welcome to kxNote"))
                    welcome = index;
            }
            return welcome.isValid() && list->isVisible();
        }(),
        10000);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(welcome).center());
    QTRY_COMPARE(d->KXNoteStackedWidget->currentWidget(), d->pageNote);

    const QString sPageId = d->myNoteView->proxy()->fieldText(welcome, QStringLiteral("page_id"));
    QWebEngineView* engine = d->webView->findChild<QWebEngineView*>();
    QVERIFY(engine);
    auto run = [engine](const QString& sScript) {
        auto value = std::make_shared<QString>();
        auto done = std::make_shared<bool>(false);
        engine->page()->runJavaScript(sScript, [value, done](const QVariant& v) {
            *value = v.toString();
            *done = true;
        });
        return QTest::qWaitFor([done]() { return *done; }, 5000) ? *value : QString();
    };
    const QString sTitleField = QStringLiteral("document.getElementById('title').value");
    QTRY_COMPARE_WITH_TIMEOUT(run(sTitleField), QStringLiteral("Welcome to kxNote"), 20000);

    // The page's token goes stale; the next save is refused, the frame fetches a new
    // token and hands it on, and the save goes through.
    KXLog::clearRecent();
    d->webView->resetPage(QStringLiteral("not-a-token"));
    run(QStringLiteral("var t = document.getElementById('title'); t.value = 'Welcome, renamed';"
                       " t.dispatchEvent(new Event('input'));"));
    QTRY_VERIFY_WITH_TIMEOUT(logCount(QStringLiteral("KNoteViewWidget::updateUserToken")) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!d->webView->resetFlag(), 5000);
    // A token of its own for each look: the frame's renewals end every earlier token of
    // the account, the test's too.
    const auto storedTitle = [&service, &sPageId]() {
        KXTestHttpClient http(service.baseUrl(), service.token(QStringLiteral("alice")));
        return http.get(QStringLiteral("page-api/") + KXTestHttpClient::segment(sPageId))
            .data().value(QStringLiteral("title")).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedTitle(), QStringLiteral("Welcome, renamed"), 10000);
    // The list follows the page's new title.
    QTRY_COMPARE(d->myNoteView->proxy()->fieldText(list->currentIndex(), QStringLiteral("name")),
                 QStringLiteral("Welcome, renamed"));
    m_frame.reset();
    d = nullptr;
#endif
}

QTEST_MAIN(tst_KXNoteCoreFrameLogin)
#include "tst_kxnotecoreframelogin.moc"
