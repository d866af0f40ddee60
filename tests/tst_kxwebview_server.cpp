/*
 * Shows notes in a live KXWebView and checks them from two sides: page state is read by running
 * JavaScript in the view's web page, stored state over HTTP. The setup logs in once, and its token
 * and root folder id serve all later tests, which look up or create the page they show through the
 * HTTP client. One running service is shared, so a title saved by one test stays changed for those
 * after it. Loading and saving are asynchronous, so tests poll with the QTRY macros before they
 * compare directly.
 */
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestwebpage.h"
#include "host/kxwebview.h"

#include <QApplication>
#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// The engine widget is looked up among the view's children on each call, so no accessor on
// KXWebView is needed. Without one, the helper gets a null page.
QVariant evalJs(const KXWebView& view, const QString& script)
{
    QWebEngineView* engine = view.findChild<QWebEngineView*>();
    return kxRunPageScript(engine ? engine->page() : nullptr, script);
}

// An invalid script result converts to an empty string, so callers can poll this before the editor
// has filled its title field.
QString titleField(const KXWebView& view)
{
    return evalJs(view, "document.getElementById('title').value").toString();
}

// Ask only after titleField() has returned the expected title: an invalid result converts to false
// and would read as editable here.
bool titleEditable(const KXWebView& view)
{
    return !evalJs(view, "document.getElementById('title').disabled").toBool();
}

} // namespace

// The view against the page editor of the local note service: the editor loads the
// note with the token the view hands it, edits are saved, shares follow their
// permission, and a refused token is recovered by resetPage.
class tst_KXWebViewServer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot first; if it skips or fails, the remaining tests are not run.
    void initTestCase();
    void ownNoteLoadsAndSaves();
    void sharedNoteFollowsPermission_data();
    void sharedNoteFollowsPermission();
    void refusedTokenRecovers();
    void newNoteTitleTakesTheFocus();

private:
    // "page/" is appended directly, so baseUrl() has to end with a slash.
    QString editorBase() const { return m_service.baseUrl() + QStringLiteral("page/"); }
    QString sharedPage(const QString& sTitle);

    // Declared before the client, so it is destroyed after it: the service outlives the client
    // that talks to it.
    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_alice;
    QString m_token;
    QString m_rootFolder;
};

void tst_KXWebViewServer::initTestCase()
{
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    QVERIFY2(m_service.start("demo"), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    m_token = alice.value("token").toString();
    m_rootFolder = alice.value("app_folder_id").toString();
    QVERIFY(!m_token.isEmpty() && !m_rootFolder.isEmpty());
    m_alice.reset(new KXTestHttpClient(m_service.baseUrl(), m_token));
}

// Returns the page id of the first share with this title, or an empty string if none matches. Only
// the first 100 shares are requested.
QString tst_KXWebViewServer::sharedPage(const QString& sTitle)
{
    const QJsonArray shares = m_alice->get("pages/shares?start=0&length=100").data().value("shares").toArray();
    for (const QJsonValue& share : shares) {
        if (share.toObject().value("title").toString() == sTitle)
            return share.toObject().value("page_id").toString();
    }
    return QString();
}

void tst_KXWebViewServer::ownNoteLoadsAndSaves()
{
    QString pageId;
    const QJsonArray notes = m_alice->get("documents?folder=" + KXTestHttpClient::segment(m_rootFolder))
                                 .data().value("documents").toArray();
    for (const QJsonValue& note : notes) {
        if (note.toObject().value("title").toString() == QLatin1String("Welcome to kxNote"))
            pageId = note.toObject().value("page_id").toString();
    }
    QVERIFY(!pageId.isEmpty());

    KXWebView view;
    view.resize(800, 600);
    view.show();
    // Both spies are attached before onShowPage(), so no signal from the load can be missed.
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    QSignalSpy titles(&view, &KXWebView::velTitleChanged);
    view.onShowPage(pageId, editorBase(), m_token, false);
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 20000);
    qInfo("editor page of the note service loaded in %lld ms", loads.first().value(1).toLongLong());
    QTRY_COMPARE_WITH_TIMEOUT(titleField(view), QStringLiteral("Welcome to kxNote"), 10000);
    QVERIFY(titleEditable(view));

    // Typing a title: the view reports it, the editor saves it.
    evalJs(view, "var t = document.getElementById('title'); t.value = 'Welcome, edited in the view';"
                 " t.dispatchEvent(new Event('input'));");
    // The loop below tests every recorded report, so one that still carried the old title, even
    // from loading, would fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 2, 10000);   // titleChanged, then saved
    for (const QList<QVariant>& args : qAsConst(titles)) {
        QCOMPARE(args.value(0).toString(), pageId);
        QCOMPARE(args.value(1).toString(), QStringLiteral("Welcome, edited in the view"));
    }
    // This read goes through the HTTP client, not the view, so it shows that the edit reached the
    // service.
    QCOMPARE(m_alice->get("page-api/" + KXTestHttpClient::segment(pageId)).data().value("title").toString(),
             QStringLiteral("Welcome, edited in the view"));
    QVERIFY(!view.resetFlag());
}

void tst_KXWebViewServer::sharedNoteFollowsPermission_data()
{
    // Each row's title is used twice: to find the page among the shares and as the text the editor
    // must show.
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("editable");
    QTest::newRow("read-only share") << "Quarterly report" << false;
    QTest::newRow("editable share") << "Team ideas" << true;
}

void tst_KXWebViewServer::sharedNoteFollowsPermission()
{
    QFETCH(QString, title);
    QFETCH(bool, editable);
    const QString pageId = sharedPage(title);
    QVERIFY(!pageId.isEmpty());

    KXWebView view;
    view.show();
    view.onShowPage(pageId, editorBase(), m_token, true);
    QTRY_COMPARE_WITH_TIMEOUT(titleField(view), title, 20000);
    QCOMPARE(titleEditable(view), editable);
    // Title and body are locked by different means, the disabled property and contentEditable, so
    // each is checked.
    QCOMPARE(evalJs(view, "document.querySelector('#body .ProseMirror').isContentEditable").toBool(), editable);
}

void tst_KXWebViewServer::refusedTokenRecovers()
{
    const QString pageId = sharedPage("Team ideas");
    KXWebView view;
    view.show();
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    view.onShowPage(pageId, editorBase(), "not-a-token", true);
    QTRY_COMPARE_WITH_TIMEOUT(invalid.count(), 1, 20000);
    QVERIFY(view.resetFlag());
    QVERIFY(titleField(view).isEmpty());

    // Only the token is passed, so the view has to reuse the page id and base address from
    // onShowPage().
    view.resetPage(m_token);
    QVERIFY(!view.resetFlag());
    QTRY_COMPARE_WITH_TIMEOUT(titleField(view), QStringLiteral("Team ideas"), 10000);
    // Still one report: loading with the accepted token has not raised tokenInvalid again.
    QCOMPARE(invalid.count(), 1);
}

// focusTitle() on a page being shown: once the note is in, the caret is in its
// title; Enter there goes on to the body.
void tst_KXWebViewServer::newNoteTitleTakesTheFocus()
{
    const KXTestHttpReply created = m_alice->post("documents", KXTestHttpClient::form({{"folder_id", m_rootFolder}}));
    const QString pageId = created.data().value("page_id").toString();
    QVERIFY(!pageId.isEmpty());
    KXWebView view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.onShowPage(pageId, editorBase(), m_token, false);
    // Called without waiting for the load, so the view has to keep the request until the title
    // field exists.
    view.focusTitle();
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(view, "document.activeElement && document.activeElement.id").toString(),
                              QStringLiteral("title"), 20000);
    // A key event dispatched by script triggers no default browser action, so the focus can only
    // move through the page's own keydown handler.
    evalJs(view, "document.getElementById('title').dispatchEvent("
                 "new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
    // The editable area is the editor's element inside "body".
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(view, "document.activeElement.closest('#body') ? 'body' : document.activeElement.id").toString(),
                              QStringLiteral("body"), 5000);
}

// Written out in place of a QTEST_MAIN macro so that prepareEnvironment() runs before the
// QApplication is constructed.
int main(int argc, char** argv)
{
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    tst_KXWebViewServer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kxwebview_server.moc"
