// The workspace frame when the note service goes away mid-session, through a fault
// proxy: the error page keeps "Error~" and says why with a Retry button, the view tries
// again by itself with growing waits and shows the folder once the service answers,
// and an action that cannot be sent says why instead of doing nothing.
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
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "tests/support/kxtestframe.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtesttree.h"
#include "tests/support/kxtestviews.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// Kept short so that the hanging row of errorPageSaysWhy() reaches its time-out well inside the
// 10000 ms that the tests wait for the error page.
const int kRequestTimeoutS = 1;

} // namespace

// One service, proxy and frame serve all cases, so a case inherits whatever the one before it left
// behind; init() brings them back to a common start.
class tst_KXNoteServiceOutage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void errorPageSaysWhy_data();
    void errorPageSaysWhy();
    void retriesByItselfUntilTheServiceAnswers();
    void retryButtonListsAtOnce();
    void outageKeepsTheToken_data();
    void outageKeepsTheToken();
    void actionThatCannotBeSentSaysWhy();

private:
    QModelIndex treeRow(const QString& sName) const;
    void clickTree(const QModelIndex& index);
    // Looks the label up on each call and gives an empty string when there is none, so a
    // comparison with an expected reason fails instead of crashing.
    QString reasonShown() const
    {
        auto* label = m_notes->errorPage()->findChild<QLabel*>(QStringLiteral("KXErrorReasonLabel"));
        return label ? label->text() : QString();
    }
    bool showsError() const { return m_notes->pageStack()->currentWidget() == m_notes->errorPage(); }
    // Tells only which page is in front, not what it lists; the cases that care compare the ids as
    // well.
    bool showsRows() const { return m_notes->pageStack()->currentWidget() == static_cast<QWidget*>(m_notes->listView()); }
    QStringList serviceListing(const QString& sFolderId);

    KXLocalNoteService m_service;
    KXTestFrame m_workspace;
    KXFaultProxy m_proxy;
    std::unique_ptr<KXTestHttpClient> m_direct;
    // Taken over from m_workspace in initTestCase(). The raw pointers below are copied from there
    // too and are never deleted here.
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
    KXNoteTreeView* m_tree = nullptr;
    KXNoteFileTreeModel* m_model = nullptr;
    KXMyNoteViewWidget* m_notes = nullptr;
};

// The order matters: the proxy needs the port of the running service, and the base URL and
// time-outs are set before the workspace opens.
void tst_KXNoteServiceOutage::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    QVERIFY(m_proxy.start(m_service.port()));
    m_service.setModuleSettings();
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    // The application gets the proxy's address, not the service's; otherwise pause() and
    // setFault() would have no effect on its requests.
    info->setAppInfo(kxAppInfo::BaseUrl, m_proxy.baseUrl());
    info->setAppInfo(kxAppInfo::RequestTimeout, QString::number(kRequestTimeoutS));
    info->setAppInfo(kxAppInfo::TokenTimeout, QString::number(kRequestTimeoutS));
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    KXQMessageBox::setResponder([](const QString&, const QString&) { return KXOk; });
    // Uses the service's own address, so its listings get through during a proxy fault and do not
    // add to the proxy's request counts.
    m_direct = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), m_service.token(QStringLiteral("alice")));

    QVERIFY(m_workspace.open(QStringLiteral("alice")));
    m_frame = std::move(m_workspace.frame);
    d = m_workspace.d;
    m_tree = m_workspace.tree;
    m_model = m_workspace.model;
    m_notes = m_workspace.notes;
    // The tree fills while the event loop runs. Later cases click these two rows, so they must
    // exist before the first case starts.
    QTRY_VERIFY_WITH_TIMEOUT(treeRow(QStringLiteral("Recipes")).isValid() && treeRow(QStringLiteral("Personal")).isValid(),
                             10000);
}

void tst_KXNoteServiceOutage::cleanupTestCase()
{
    // The frame goes first, while the proxy still runs and the responder is still set, in case its
    // teardown needs either.
    m_frame.reset();
    KXQMessageBox::setResponder(nullptr);
    m_proxy.stop();
}

// Qt Test calls this before every test function and every data row. A failed check returns from
// its case at once, perhaps with the proxy still paused or a fault still set, so both are undone
// here and not at the end of the cases.
void tst_KXNoteServiceOutage::init()
{
    QVERIFY(m_proxy.resume(m_service.port()));
    m_proxy.clearFault();
    KXQOperationTip::clearLastText();
    // Start each case from the root's rows.
    clickTree(m_model->index(0, 0));
    // Clicking the row that is already current does not list again.
    m_notes->openFolder(m_notes->appFolderId());
    QTRY_VERIFY_WITH_TIMEOUT(showsRows(), 10000);
}

QModelIndex tst_KXNoteServiceOutage::treeRow(const QString& sName) const
{
    return KXTestTree::row(*m_model, sName, m_model->index(0, 0));
}

void tst_KXNoteServiceOutage::clickTree(const QModelIndex& index)
{
    KXTestTree::click(*m_tree, index);
}

// Puts folder and document ids into one sorted list, so callers must sort the shown ids before
// comparing. A reply with neither array gives an empty list.
QStringList tst_KXNoteServiceOutage::serviceListing(const QString& sFolderId)
{
    KXTestHttpReply reply = m_direct->get("documents?folder=" + KXTestHttpClient::segment(sFolderId));
    // The token dates from initTestCase() and may be refused by now; one more try is made with a
    // fresh one.
    if (reply.status == 401) {
        m_direct->setToken(m_service.token(QStringLiteral("alice")));
        reply = m_direct->get("documents?folder=" + KXTestHttpClient::segment(sFolderId));
    }
    QStringList ids;
    for (const char* list : {"folders", "documents"})
        for (const QJsonValue& item : reply.data().value(QLatin1String(list)).toArray())
            ids << item.toObject().value("id").toString();
    ids.sort();
    return ids;
}

// Positive codes are HTTP statuses, negative ones are failures without a telling status. Only a
// missing service, a time-out and a 503 are expected to be retried automatically; after a 401 or
// an unreadable answer no wait may be running.
void tst_KXNoteServiceOutage::errorPageSaysWhy_data()
{
    QTest::addColumn<int>("fault");   // -1: the service is gone
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("retrying");
    QTest::newRow("gone") << -1 << -2 << true;
    QTest::newRow("hangs past the time-out") << int(KXFaultProxy::Hang) << -3 << true;
    QTest::newRow("sign-in refused") << int(KXFaultProxy::Unauthorized) << 401 << false;
    QTest::newRow("storage outage (503)") << int(KXFaultProxy::Unavailable) << 503 << true;
    QTest::newRow("unreadable answer") << int(KXFaultProxy::Malformed) << -1 << false;
}

void tst_KXNoteServiceOutage::errorPageSaysWhy()
{
    QFETCH(int, fault);
    QFETCH(int, code);
    QFETCH(bool, retrying);
    if (fault < 0)
        QVERIFY(m_proxy.pause());
    else
        m_proxy.setFault(KXFaultProxy::Fault(fault), QStringLiteral("documents?folder="));
    clickTree(treeRow(QStringLiteral("Recipes")));
    QTRY_VERIFY_WITH_TIMEOUT(showsError(), 10000);
    auto* label = m_notes->errorPage()->findChild<QLabel*>(QStringLiteral("KXEmptyTextLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Error~"));
    QCOMPARE(reasonShown(), KXNoteViewWidget::failureReason(code));
    // For negative codes the page must say something other than the plain result message: -2
    // passes only if the two texts differ. For HTTP statuses such as 503 the second half holds, so
    // equal texts are accepted.
    QVERIFY(reasonShown() != KXNoteViewWidget::resultMessage(code) || code > 0);
    auto* retry = m_notes->errorPage()->findChild<QPushButton*>();
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->text(), QStringLiteral("Retry"));
    QCOMPARE(m_notes->retryDelaySeconds() > 0, retrying);
}

void tst_KXNoteServiceOutage::retriesByItselfUntilTheServiceAnswers()
{
    QVERIFY(m_proxy.pause());
    clickTree(treeRow(QStringLiteral("Recipes")));
    QTRY_VERIFY_WITH_TIMEOUT(showsError(), 10000);
    // The waits grow: 1 s, then 2 s, then 5 s.
    QCOMPARE(m_notes->retryDelaySeconds(), 1);
    // The delay moves on when a retry has failed: to 2 after about 1 s, then to 5 after about 2 s
    // more, each within its 5000 ms limit.
    QTRY_COMPARE_WITH_TIMEOUT(m_notes->retryDelaySeconds(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_notes->retryDelaySeconds(), 5, 5000);
    QVERIFY(KXQOperationTip::lastText().isEmpty());   // the error page says it, no tips
    QVERIFY(m_proxy.resume(m_service.port()));
    // The next automatic try can be 5 s away, so the limit leaves room for that wait and the
    // request after it.
    QTRY_VERIFY_WITH_TIMEOUT(showsRows(), 10000);
    QCOMPARE(m_notes->retryDelaySeconds(), 0);
    QStringList shown = KXTestViews::listIds(*m_notes);
    shown.sort();
    // Makes sure the rows belong to the clicked folder and are not the root's rows that init()
    // left.
    QVERIFY(m_notes->currentFolderId() != m_notes->appFolderId());
    QCOMPARE(shown, serviceListing(m_notes->currentFolderId()));
}

void tst_KXNoteServiceOutage::retryButtonListsAtOnce()
{
    QVERIFY(m_proxy.pause());
    clickTree(treeRow(QStringLiteral("Personal")));
    QTRY_VERIFY_WITH_TIMEOUT(showsError(), 10000);
    // A user who waits: the automatic retries have reached a long wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_notes->retryDelaySeconds(), 5, 8000);
    QVERIFY(m_proxy.resume(m_service.port()));
    m_notes->errorPage()->findChild<QPushButton*>()->click();
    // Less than the 5 s wait that has just begun, so the automatic retry cannot make this pass in
    // the button's place.
    QTRY_VERIFY_WITH_TIMEOUT(showsRows(), 4000);
}

void tst_KXNoteServiceOutage::outageKeepsTheToken_data()
{
    QTest::addColumn<QString>("pattern");   // what the outage answers 503 to
    QTest::newRow("listings") << QStringLiteral("documents?folder=");
    // Here a token request would fail too, while in the first row it would succeed; in both the
    // proxy must not see one.
    QTest::newRow("every request, the token request too") << QStringLiteral("/");
}

// A service whose storage is down answers 503: the module says so, keeps its token (it
// asks for no new one), asks again with the growing waits and shows the folder with the
// same token once the service is back.
void tst_KXNoteServiceOutage::outageKeepsTheToken()
{
    QFETCH(QString, pattern);
    m_proxy.setFault(KXFaultProxy::Unavailable, pattern);
    // Counting starts before the click, so the zero checks below cover the first failure, the
    // retries and the recovery.
    m_proxy.resetCounts();
    clickTree(treeRow(QStringLiteral("Recipes")));
    QTRY_VERIFY_WITH_TIMEOUT(showsError(), 10000);
    QCOMPARE(reasonShown(), QStringLiteral("The note service is not available right now."));
    QCOMPARE(m_notes->retryDelaySeconds(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_notes->retryDelaySeconds(), 2, 5000);
    QCOMPARE(m_proxy.requestsMatching(QStringLiteral("getAccessTokenV2")), 0);
    m_proxy.clearFault();
    QTRY_VERIFY_WITH_TIMEOUT(showsRows(), 10000);
    QCOMPARE(m_proxy.requestsMatching(QStringLiteral("getAccessTokenV2")), 0);
    QStringList shown = KXTestViews::listIds(*m_notes);
    shown.sort();
    QCOMPARE(shown, serviceListing(m_notes->currentFolderId()));
}

void tst_KXNoteServiceOutage::actionThatCannotBeSentSaysWhy()
{
    const QStringList before = serviceListing(m_notes->currentFolderId());
    const int nTreeRows = m_model->rowCount(m_model->index(0, 0));
    QVERIFY(m_proxy.pause());
    m_tree->setFocus();
    // Sent while the proxy is paused. The tip must give the reason, and the unchanged tree rows
    // and service listing show that the action left nothing half done.
    QTest::keyClick(m_tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(KXQOperationTip::lastText(), KXNoteViewWidget::failureReason(-2), 10000);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), nTreeRows);
    QVERIFY(m_proxy.resume(m_service.port()));
    QCOMPARE(serviceListing(m_notes->currentFolderId()), before);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here.
QTEST_MAIN(tst_KXNoteServiceOutage)
#include "tst_kxnoteserviceoutage.moc"
