/*
 * Checks the note page view with both of its backends, the Qt WebEngine editor and the read-only
 * text preview. One scripted server plays the editor's origin, with shell page and page API, and a
 * second one plays a foreign origin. The shell reports back through console lines that the view
 * turns into signals, so a test shows a page, waits for a signal and then inspects the server's
 * request log. Engine tests skip themselves when the engine is not built in, and preview tests
 * select their backend through the environment variable KXNOTE_WEBVIEW before creating a view.
 * Since that variable, the servers and the language setting are shared by the whole process, tests
 * clear or restore what they use.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxpagepreview.h"
#include "host/kxwebview.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

#include "tests/support/kxscriptedhttpserver.h"

namespace {

// The hash the test editor reports instead of the token it was given (FNV-1a over
// UTF-16 units, as the page script computes it).
QString tokenHash(const QString& token)
{
    quint32 h = 0x811c9dc5u;
    for (const QChar c : token) {
        // The XOR comes before the multiplication, in the same order as fnv() in the page script.
        // QChar::unicode and charCodeAt both give UTF-16 units, so tokens outside ASCII hash alike
        // on both sides.
        h ^= c.unicode();
        // The unsigned 32-bit product wraps around, which matches Math.imul followed by >>> 0 in
        // the script.
        h *= 0x01000193u;
    }
    // Lower-case hex without padding, as toString(16) gives it; leading zeros would break the
    // comparison.
    return QString::number(h, 16);
}

using Request = KXScriptedHttpServer::Request;
using Reply = KXScriptedHttpServer::Reply;

// Leaves the other reply fields at their defaults; callers add headers such as Location
// afterwards.
Reply answer(int status, const QByteArray& contentType, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

// Drops the slash at the end of the base address, because the users of an origin append paths that
// begin with one, such as "/page/x".
QString originOf(const KXScriptedHttpServer& server)
{
    return server.baseUrl().chopped(1);
}

QString editorBaseOf(const KXScriptedHttpServer& server)
{
    return server.baseUrl() + QStringLiteral("page/");
}

// Picks requests by the start of their raw, still percent-encoded target. "/page/" does not match
// "/page-api/", but "/page/p1" also matches "/page/p11", so ids and cleared logs have to keep
// tests apart.
QList<Request> requestsTo(const KXScriptedHttpServer& server, const QString& prefix)
{
    QList<Request> out;
    for (const Request& r : server.requests()) {
        if (r.target.startsWith(prefix))
            out << r;
    }
    return out;
}

// The editor shell of the test: implements the hook and the console bridge of the
// real editor, reports a hash of the token it got as a title, and tells about a
// refused token. With frameOrigin set it embeds a page of that origin first, which
// sends bridge messages of its own.
QByteArray editorShell(const QString& frameOrigin)
{
    // IFRAME and HAS_FRAME are placeholders filled in below. The token hook first writes a plain
    // console line and a bridge line with broken JSON, which the view must survive, and only then
    // reports the title. After that it calls the page API with the token as a header: status 401
    // becomes tokenInvalid, any other readable answer becomes loaded. With a frame, the hook's
    // work is queued until the frame posts 'other-done'.
    QString html = QStringLiteral(R"(<!doctype html><html><head><meta charset="utf-8"><title>editor</title></head><body>
<script>
var pageId = decodeURIComponent(location.pathname.substring('/page/'.length));
var frameReady = !HAS_FRAME, pending = [];
window.addEventListener('message', function (e) {
  if (e.data !== 'other-done') return;
  frameReady = true; pending.forEach(function (f) { f(); }); pending = [];
});
function whenReady(f) { if (frameReady) f(); else pending.push(f); }
function say(evt) { evt.pageId = pageId; console.log('kxnote:' + JSON.stringify(evt)); }
function fnv(s) {
  var h = 0x811c9dc5;
  for (var i = 0; i < s.length; i++) { h = (h ^ s.charCodeAt(i)) >>> 0; h = Math.imul(h, 0x01000193) >>> 0; }
  return h.toString(16);
}
function kxNoteSetToken(token, readOnly) {
  whenReady(function () {
    console.log('a plain console line');
    console.log('kxnote:{broken');
    say({event: 'titleChanged', title: 'hash:' + fnv(token) + (readOnly ? ':ro' : ':rw')});
    fetch('/page-api/' + encodeURIComponent(pageId), {headers: {token: token}}).then(function (r) {
      if (r.status === 401) { say({event: 'tokenInvalid'}); return; }
      return r.json().then(function (env) { say({event: 'loaded', title: env.data.title}); });
    }).catch(function () { say({event: 'error'}); });
  });
}
</script>
IFRAME
</body></html>)");
    const bool framed = !frameOrigin.isEmpty();
    html.replace(QLatin1String("IFRAME"),
                 framed ? QStringLiteral("<iframe src=\"%1/page/other\"></iframe>").arg(frameOrigin) : QString());
    // With a frame the script starts with frameReady = !true and waits for the message; without
    // one it is ready at once. Otherwise an unframed page would wait for a message that nobody
    // sends.
    html.replace(QLatin1String("HAS_FRAME"), framed ? QStringLiteral("true") : QStringLiteral("false"));
    return html.toUtf8();
}

// Served by a second origin inside the editor: bridge messages that must be ignored.
const QByteArray foreignPage = R"(<!doctype html><html><body><script>
console.log('kxnote:' + JSON.stringify({event: 'titleChanged', pageId: 'framed', title: 'foreign'}));
console.log('kxnote:' + JSON.stringify({event: 'tokenInvalid', pageId: 'framed'}));
parent.postMessage('other-done', '*');
</script></body></html>)";

QByteArray pageApiAnswer(const QString& pageId)
{
    // The body carries a style, a script and an image with a file address, so that the preview
    // tests can check what becomes of such content in the text.
    QJsonObject data{{"id", pageId},
                     {"title", QStringLiteral("Title of ") + pageId},
                     {"body", QStringLiteral("<style>p { color: white; }</style><p>Body <b>bold</b></p>"
                                             "<script>stolen()</script><img src=\"file:///etc/hostname\">")},
                     {"version", 3},
                     {"editable", true},
                     {"updated_at", "2024-01-02T03:04:05.000Z"}};
    return QJsonDocument(QJsonObject{{"status", "SUCCESS"}, {"errCode", 0}, {"data", data}}).toJson();
}

// Routes of the editor origin: the shell, the page API (token "expired" is refused),
// and a page that redirects to another origin.
KXScriptedHttpServer::Handler editorRoutes(const QString& otherOrigin)
{
    // The origin is captured by value because the handler outlives this call.
    return [otherOrigin](const Request& req, Reply& reply) {
        const QString target = req.target;
        // Tested before the general "/page/" branch, which would otherwise answer it with a normal
        // shell.
        if (target == QLatin1String("/page/away")) {
            reply = answer(302, "text/plain", "moved");
            reply.headers.append({"Location", (otherOrigin + "/page/x").toLatin1()});
        } else if (target.startsWith(QLatin1String("/page/"))) {
            reply = answer(200, "text/html; charset=utf-8",
                           editorShell(target == QLatin1String("/page/framed") ? otherOrigin : QString()));
        } else if (target.startsWith(QLatin1String("/page-api/"))) {
            if (req.header("token") == "expired")
                reply = answer(401, "application/json", R"({"status":"failed","errCode":401})");
            else
                reply = answer(200, "application/json",
                               pageApiAnswer(QUrl::fromPercentEncoding(target.mid(int(strlen("/page-api/"))).toLatin1())));
        } else {
            reply = answer(404, "text/plain", "not here");
        }
        // Every request counts as handled, the 404 answers included.
        return true;
    };
}

// Takes the second argument of each recorded signal; the first one is the page id.
QStringList titlesOf(const QSignalSpy& spy)
{
    QStringList titles;
    for (const QList<QVariant>& args : spy)
        titles << args.value(1).toString();
    return titles;
}

// Gives an empty text when the view has no preview browser, so a check fails with a message and
// does not crash.
QString previewText(const KXWebView& view)
{
    const QTextBrowser* browser = view.findChild<QTextBrowser*>();
    return browser ? browser->toPlainText() : QString();
}

} // namespace

// A macro and not a function, because QSKIP has to return from the test itself. The variable is
// removed first, since a value left by a preview test would select the preview here too.
#define KX_REQUIRE_ENGINE()                              \
    do {                                                 \
        qunsetenv("KXNOTE_WEBVIEW");                     \
        if (!KXWebView::engineBuilt())                   \
            QSKIP("built without Qt WebEngine");         \
    } while (0)

// The note page view: the editor gets the token through its hook and only from its
// own origin; its events become the view's signals; a refused token raises the
// flag until a new one arrives; without the engine a read-only preview stands in.
class tst_KXWebView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void addresses_data();
    void addresses();
    void showPageHandsToken_data();
    void showPageHandsToken();
    void refusedTokenRaisesFlag();
    void languageChangeHandsToken();
    void repeatedRefusalDoesNotSpin();
    void foreignMessagesIgnored();
    void noTokenLeavesTheOrigin();
    void engineFailureFallsBack_data();
    void engineFailureFallsBack();
    void previewShowsPageReadOnly();
    void previewRefusedToken();
    void previewFailures_data();
    void previewFailures();
    void previewRefusesHeaderBreak();
    void previewFollowsLanguage();

private:
    // The two servers have different addresses and so count as different origins for the browser.
    KXScriptedHttpServer m_editor;
    KXScriptedHttpServer m_other;
    // Kept across the data rows so that the time of the first load, which includes the engine
    // start, is logged once.
    bool m_firstLoadReported = false;
};

void tst_KXWebView::initTestCase()
{
    QVERIFY(m_editor.start());
    QVERIFY(m_other.start());
    // Both servers are started before this line, because the routes of the editor contain the
    // address of the other one.
    m_editor.setHandler(editorRoutes(originOf(m_other)));
    m_other.setHandler([](const Request& req, Reply& reply) {
        // Apart from the frame page, the foreign origin serves a working editor shell. If the view
        // followed a redirect there and handed over its token, the request log would show it.
        reply = answer(200, "text/html; charset=utf-8", req.target == "/page/other" ? foreignPage : editorShell(QString()));
        return true;
    });
    qInfo("engine built: %s; QTWEBENGINE_DISABLE_SANDBOX=%s QT_QUICK_BACKEND=%s XDG_RUNTIME_DIR set: %s",
          KXWebView::engineBuilt() ? "yes" : "no", qgetenv("QTWEBENGINE_DISABLE_SANDBOX").constData(),
          qgetenv("QT_QUICK_BACKEND").constData(), qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") ? "no" : "yes");
    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // An unset variable gives an empty path, which is no directory and fails here. A failure in
    // initTestCase keeps QtTest from running the tests.
    QVERIFY(runtime.isDir());
    // No permission bit for group or others may be set, so mode 0700 passes and 0750 does not.
    QCOMPARE(runtime.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
}

void tst_KXWebView::addresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("pageId");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("api");

    // The API address differs from the page address in one path part: "page/" becomes "page-api/",
    // and the id follows in both.
    QTest::newRow("plain") << "http://127.0.0.1:8760/page/" << "p1" << "http://127.0.0.1:8760/page/p1"
                           << "http://127.0.0.1:8760/page-api/p1";
    QTest::newRow("base without slash") << "http://127.0.0.1:8760/page" << "p1" << "http://127.0.0.1:8760/page/p1"
                                        << "http://127.0.0.1:8760/page-api/p1";
    // The id must stay one path part, so its slash, question mark, hash, percent sign, ampersand
    // and space are all encoded.
    QTest::newRow("id with delimiters") << "http://h/page/" << "a/b?c#d%e&f g" << "http://h/page/a%2Fb%3Fc%23d%25e%26f%20g"
                                        << "http://h/page-api/a%2Fb%3Fc%23d%25e%26f%20g";
    // Dots are not percent-encoded, and the address must not be shortened to its parent folder
    // either.
    QTest::newRow("id of dots") << "http://h/page/" << ".." << "http://h/page/.." << "http://h/page-api/..";
    // Only the query and the fragment go; the port and the leading path "/n/" stay.
    QTest::newRow("query and fragment dropped") << "https://h:9/n/page/?x=1#y" << "p" << "https://h:9/n/page/p"
                                                << "https://h:9/n/page-api/p";
    QTest::newRow("non-ascii id") << "http://h/page/" << QString::fromUtf8("笔记") << "http://h/page/%E7%AC%94%E8%AE%B0"
                                  << "http://h/page-api/%E7%AC%94%E8%AE%B0";
    // From here on no usable address can be built, and both functions must return an empty URL.
    QTest::newRow("empty id") << "http://h/page/" << "" << "" << "";
    QTest::newRow("file base") << "file:///tmp/page/" << "p" << "" << "";
    QTest::newRow("no host") << "http:///page/" << "p" << "" << "";
    QTest::newRow("garbage base") << "not a url" << "p" << "" << "";
    QTest::newRow("empty base") << "" << "p" << "" << "";
}

void tst_KXWebView::addresses()
{
    QFETCH(QString, base);
    QFETCH(QString, pageId);
    QFETCH(QString, page);
    QFETCH(QString, api);
    // Compares the encoded form, because the display form of a QUrl may show some characters
    // decoded and hide a wrong encoding.
    QCOMPARE(QString::fromLatin1(KXWebView::pageUrl(base, pageId).toEncoded()), page);
    QCOMPARE(QString::fromLatin1(KXWebView::pageApiUrl(base, pageId).toEncoded()), api);
}

void tst_KXWebView::showPageHandsToken_data()
{
    QTest::addColumn<QString>("pageId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("bShare");

    QTest::newRow("own note") << "p1" << "tok-123" << false;
    QTest::newRow("shared note") << "p2" << "tok-456" << true;
    QTest::newRow("id with delimiters") << "a/b?c#d%e" << "tok-789" << false;
    // The quotes, the backslash and the closing script tag would break a token pasted into script
    // text without escaping, and %1 would be replaced by a later QString::arg call.
    QTest::newRow("token with script quotes") << "p3" << R"(q"uo'te\back</script>%1)" << false;
    // U+2028 and U+2029 ended a line inside script string literals in older JavaScript, so they
    // need escaping as well.
    QTest::newRow("token with line separators") << "p4" << QString::fromUtf8("line\u2028sep\u2029x") << false;
}

void tst_KXWebView::showPageHandsToken()
{
    KX_REQUIRE_ENGINE();
    QFETCH(QString, pageId);
    QFETCH(QString, token);
    QFETCH(bool, bShare);

    m_editor.clearRequests();
    KXWebView view;
    view.resize(640, 480);
    view.show();
    // The backend is already chosen before any page is shown.
    QCOMPARE(view.backend(), KXWebView::EngineBackend);
    // The spies are set up before the page is shown, so no early signal is missed.
    QSignalSpy titles(&view, &KXWebView::velTitleChanged);
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    view.onShowPage(pageId, editorBaseOf(m_editor), token, bShare);

    // Shared notes are not forced read-only: the editor follows the page's "editable".
    const QString expected = QStringLiteral("hash:") + tokenHash(token) + QStringLiteral(":rw");
    // The hash proves that the token reached the hook unchanged without the token itself appearing
    // in a signal. The long limit leaves room for the engine start.
    QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).contains(expected), 20000);
    // The signal names the page by its plain id, not by the encoded form used in the address.
    QCOMPARE(titles.first().value(0).toString(), pageId);
    QCOMPARE(view.backend(), KXWebView::EngineBackend);
    // The first argument tells whether the load succeeded, the second how many milliseconds it
    // took.
    QVERIFY(!loads.isEmpty() && loads.first().value(0).toBool());
    if (!m_firstLoadReported) {
        m_firstLoadReported = true;
        qInfo("first page load (engine start included): %lld ms", loads.first().value(1).toLongLong());
    }
    QVERIFY(!view.resetFlag());

    // The page API got the token as its header; no address carried it.
    const QByteArray page = "/page/" + QUrl::toPercentEncoding(pageId);
    QVERIFY(!requestsTo(m_editor, page).isEmpty());
    // Looks for the token in both plain and percent-encoded form, in every request the editor
    // origin received.
    for (const Request& r : m_editor.requests())
        QVERIFY2(!r.target.contains(QString::fromLatin1(QUrl::toPercentEncoding(token))) && !r.target.contains(token),
                 qPrintable(r.target));
    // Header values set by fetch cannot hold characters above U+00FF. For the token with U+2028
    // the script's fetch is rejected and no API request is sent, so only the other tokens are
    // checked here.
    if (!token.contains(QChar(0x2028))) {
        // The script reports the title before it calls the API, so the request may still be on its
        // way.
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(m_editor, "/page-api/" + QUrl::toPercentEncoding(pageId)).isEmpty(), 5000);
        QCOMPARE(requestsTo(m_editor, "/page-api/").first().header("token"), token.toUtf8());
    }
}

void tst_KXWebView::refusedTokenRaisesFlag()
{
    KX_REQUIRE_ENGINE();
    m_editor.clearRequests();
    KXWebView view;
    view.show();
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    QSignalSpy titles(&view, &KXWebView::velTitleChanged);
    view.onShowPage("p5", editorBaseOf(m_editor), "expired", false);
    QTRY_COMPARE_WITH_TIMEOUT(invalid.count(), 1, 20000);
    QVERIFY(view.resetFlag());

    view.resetPage("fresh");
    // The flag falls as soon as a new token is handed over, before the service has accepted it.
    QVERIFY(!view.resetFlag());
    QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).contains("hash:" + tokenHash("fresh") + ":rw"), 10000);
    // Two API requests in total: the first with "expired" and the second with "fresh". The second
    // one shows that the page really used the new token.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(m_editor, "/page-api/p5").size(), 2, 10000);
    QCOMPARE(requestsTo(m_editor, "/page-api/p5").last().header("token"), QByteArray("fresh"));
    QCOMPARE(invalid.count(), 1);
    QVERIFY(!view.resetFlag());
}

void tst_KXWebView::languageChangeHandsToken()
{
    KX_REQUIRE_ENGINE();
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    // Set before the view is created, so the first page request is expected to carry the English
    // language header.
    info->setAppInfo(kxAppInfo::Language, "EN");
    m_editor.clearRequests();
    KXWebView view;
    view.show();
    QSignalSpy titles(&view, &KXWebView::velTitleChanged);
    view.onShowPage("p11", editorBaseOf(m_editor), "expired", false);
    // Starts from a refused token, so that the check after resetLanguage proves that it clears the
    // flag and hands over the token.
    QTRY_VERIFY_WITH_TIMEOUT(view.resetFlag(), 20000);
    QVERIFY(requestsTo(m_editor, "/page/p11").first().header("accept-language").startsWith("en-US"));

    info->setAppInfo(kxAppInfo::Language, "ZH");
    view.resetLanguage("after-switch");
    QVERIFY(!view.resetFlag());
    QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).contains("hash:" + tokenHash("after-switch") + ":rw"), 10000);
    // The shown page stays (nothing typed is lost); the next one asks for the new language.
    QCOMPARE(requestsTo(m_editor, "/page/p11").size(), 1);
    // A different id, so that its first page request can be told apart from that of p11.
    view.onShowPage("p12", editorBaseOf(m_editor), "tok", false);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(m_editor, "/page/p12").isEmpty(), 10000);
    QVERIFY(requestsTo(m_editor, "/page/p12").first().header("accept-language").startsWith("zh-CN"));
    // The language lives in a singleton, so it is put back for the tests that follow.
    info->setAppInfo(kxAppInfo::Language, "EN");
}

void tst_KXWebView::repeatedRefusalDoesNotSpin()
{
    KX_REQUIRE_ENGINE();
    KXWebView view;
    view.show();
    // Connected before the lambda below, so the signal is counted before the new token is handed
    // over.
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    // A host that answers every refusal at once with another refused token.
    connect(&view, &KXWebView::tokenInvalid, &view, [&view]() { view.resetPage("expired"); });
    view.onShowPage("p6", editorBaseOf(m_editor), "expired", false);
    // The first refusal emits the signal, and the lambda answers it with another token that will
    // be refused.
    QTRY_COMPARE_WITH_TIMEOUT(invalid.count(), 1, 20000);
    // The flag was cleared by resetPage inside the lambda, so finding it set again shows that the
    // second refusal has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(view.resetFlag(), 10000);
    // The second refusal came within the quiet time: flag set, no second signal.
    QCOMPARE(invalid.count(), 1);
}

void tst_KXWebView::foreignMessagesIgnored()
{
    KX_REQUIRE_ENGINE();
    KXWebView view;
    view.show();
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    QSignalSpy titles(&view, &KXWebView::velTitleChanged);
    // The foreign frame uses the same page id, "framed", in its messages. A check of the id alone
    // would let them through; the view has to look at where a message comes from.
    view.onShowPage("framed", editorBaseOf(m_editor), "tok", false);
    // The editor speaks only after the foreign frame has sent its messages.
    QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).contains("hash:" + tokenHash("tok") + ":rw"), 20000);
    // Proves that the frame was really loaded; without this, the checks below would pass even if
    // it had never sent anything.
    QVERIFY(!requestsTo(m_other, "/page/other").isEmpty());
    QVERIFY(!titlesOf(titles).contains("foreign"));
    QCOMPARE(invalid.count(), 0);
    QVERIFY(!view.resetFlag());
}

void tst_KXWebView::noTokenLeavesTheOrigin()
{
    KX_REQUIRE_ENGINE();
    // The frame test leaves requests in this log, and the last check needs it free of older
    // entries.
    m_other.clearRequests();
    KXWebView view;
    view.show();
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    // The editor origin answers this id with a 302 to "/page/x" on the other server.
    view.onShowPage("away", editorBaseOf(m_editor), "secret-token", false);
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 20000);
    // A redirect away from the editor's origin is expected to end as a failed load.
    QVERIFY(!loads.first().value(0).toBool());
    for (const Request& r : m_other.requests())
        QVERIFY2(!r.hasHeader("token"), qPrintable(r.target));
    // Stricter than the header check: the redirect target must not even be asked for.
    QVERIFY(requestsTo(m_other, "/page/x").isEmpty());
}

void tst_KXWebView::engineFailureFallsBack_data()
{
    QTest::addColumn<QString>("helper");
    // Two ways to fail: here the helper cannot be started at all, while in the next row it starts
    // and exits at once with an error code.
    QTest::newRow("helper process missing") << "/nonexistent/QtWebEngineProcess";
    QTest::newRow("helper process dies") << "/bin/false";
}

// The engine's state is per process, so the broken engine runs in a child.
void tst_KXWebView::engineFailureFallsBack()
{
    QFETCH(QString, helper);
    // The variable tells the two roles apart. The parent starts this same program again and judges
    // its exit code; the child finds the variable set and goes on to the real test below.
    if (qEnvironmentVariableIsEmpty("KX_WEBVIEW_CHILD")) {
        // Comes before the environment is copied, so the child does not inherit a preview setting
        // that would bypass the engine.
        KX_REQUIRE_ENGINE();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KX_WEBVIEW_CHILD", "1");
        // Qt WebEngine reads this variable to find its helper program.
        env.insert("QTWEBENGINEPROCESS_PATH", helper);
        child.setProcessEnvironment(env);
        // Error output is merged in, so that a failure message shows everything the child wrote.
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        // Runs just this function with the current data row in the child, for example
        // "engineFailureFallsBack:helper process dies".
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("engineFailureFallsBack:") + QTest::currentDataTag()});
        // Longer than the child's own limits of 30 and 10 seconds together, so a slow child
        // reports its own failure first.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        // The exit status tells a crash from a normal end, and the exit code of a QtTest program
        // is zero only when no test failed.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
        qInfo("fallback with %s: child done in %lld ms", qPrintable(helper), clock.elapsed());
        return;
    }
    KXWebView view;
    view.show();
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    view.onShowPage("p10", editorBaseOf(m_editor), "tok", false);
    // The view starts with the engine and changes over by itself once the engine has failed.
    QTRY_COMPARE_WITH_TIMEOUT(view.backend(), KXWebView::PreviewBackend, 30000);
    // Looks at the last load, because an earlier entry may stem from the engine's failed attempt.
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && loads.last().value(0).toBool(), 10000);
    const QString text = previewText(view);
    QVERIFY2(text.startsWith(KXPagePreview::noticeText()) && text.contains("Title of p10"), qPrintable(text));
    // The page id and the token survive the change of backend: the preview asks the API with them,
    // and the host does not have to show the page again.
    QCOMPARE(requestsTo(m_editor, "/page-api/p10").last().header("token"), QByteArray("tok"));
    // Later views go straight to the preview.
    KXWebView next;
    QCOMPARE(next.backend(), KXWebView::PreviewBackend);
}

void tst_KXWebView::previewShowsPageReadOnly()
{
    // Must be set before the view is constructed, because the backend is chosen by then.
    qputenv("KXNOTE_WEBVIEW", "text");
    m_editor.clearRequests();
    KXWebView view;
    view.show();
    QCOMPARE(view.backend(), KXWebView::PreviewBackend);
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    view.onShowPage("a/b", editorBaseOf(m_editor), "tok-p", true);
    QTRY_COMPARE(loads.count(), 1);
    QVERIFY(loads.first().value(0).toBool());

    const QString text = previewText(view);
    QVERIFY2(text.startsWith(KXPagePreview::noticeText()), qPrintable(text));
    // The bold tag leaves its text in place, so the two words read "Body bold".
    QVERIFY2(text.contains("Title of a/b") && text.contains("Body bold"), qPrintable(text));
    // The text of the script must not turn up as part of the note.
    QVERIFY2(!text.contains("stolen"), qPrintable(text));
    const QTextBrowser* browser = view.findChild<QTextBrowser*>();
    QVERIFY(browser->isReadOnly());
    // With openLinks off, a click on a link does not make the browser load another document.
    QVERIFY(!browser->openLinks());

    const QList<Request> api = requestsTo(m_editor, "/page-api/a%2Fb");
    QCOMPARE(api.size(), 1);
    QCOMPARE(api.first().header("token"), QByteArray("tok-p"));
    // The preview needs only the page API; the editor shell is never requested.
    QVERIFY(requestsTo(m_editor, "/page/").isEmpty());
    qunsetenv("KXNOTE_WEBVIEW");
}

void tst_KXWebView::previewRefusedToken()
{
    qputenv("KXNOTE_WEBVIEW", "text");
    m_editor.clearRequests();
    KXWebView view;
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    view.onShowPage("p7", editorBaseOf(m_editor), "expired", false);
    // The view is not shown in this test, so the preview must work for a hidden widget as well.
    QTRY_COMPARE(invalid.count(), 1);
    QVERIFY(view.resetFlag());
    QVERIFY(previewText(view).contains("refused"));

    view.resetPage("fresh");
    QVERIFY(!view.resetFlag());
    // The refused load counts as finished too, so the one with the new token is the second.
    QTRY_COMPARE(loads.count(), 2);
    QVERIFY(loads.last().value(0).toBool());
    QVERIFY(previewText(view).contains("Title of p7"));
    QCOMPARE(requestsTo(m_editor, "/page-api/p7").last().header("token"), QByteArray("fresh"));
    QCOMPARE(invalid.count(), 1);
    qunsetenv("KXNOTE_WEBVIEW");
}

void tst_KXWebView::previewFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    // The HTTP status decides here and the body is not looked at for a code.
    QTest::newRow("server error") << 500 << QByteArray("oops") << "The note could not be loaded (HTTP 500).";
    QTest::newRow("failed envelope") << 200 << QByteArray(R"({"status":"failed","errCode":40004,"message":"x"})")
                                     << "The note could not be loaded (error 40004).";
    // Without a code there is no number to show, so the answer is treated as unreadable.
    QTest::newRow("failed without code") << 200 << QByteArray(R"({"status":"failed"})")
                                         << "The note service sent an answer that could not be read.";
    QTest::newRow("garbage") << 200 << QByteArray("<html>") << "The note service sent an answer that could not be read.";
    // The envelope reports success, but the title is a number. The types inside data have to be
    // checked before the page is shown.
    QTest::newRow("data of wrong type") << 200 << QByteArray(R"({"status":"SUCCESS","errCode":0,"data":{"title":5}})")
                                        << "The note service sent an answer that could not be read.";
    QTest::newRow("redirect not followed") << 302 << QByteArray() << "The note could not be loaded (HTTP 302).";
    // Status 0 is not sent; it tells the test to stop the server first.
    QTest::newRow("service gone") << 0 << QByteArray() << "The note service could not be reached.";
}

void tst_KXWebView::previewFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);

    qputenv("KXNOTE_WEBVIEW", "text");
    // A server of its own, because one row stops it and the shared ones are still needed by other
    // tests.
    KXScriptedHttpServer server;
    QVERIFY(server.start());
    // Taken while the server runs, so that the view still has a well-formed address after it is
    // stopped.
    const QString base = editorBaseOf(server);
    Reply reply = answer(status, "application/json", body);
    // Added in each row, but it has a meaning only with status 302.
    reply.headers.append({"Location", (server.baseUrl() + "elsewhere").toLatin1()});
    server.addRule("", "", reply);
    if (status == 0)
        server.stop();
    KXWebView view;
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    view.onShowPage("p8", base, "tok", false);
    QTRY_COMPARE(loads.count(), 1);
    QVERIFY(!loads.first().value(0).toBool());
    const QString text = previewText(view);
    QVERIFY2(text.startsWith(KXPagePreview::noticeText()) && text.contains(shown), qPrintable(text));
    // Only a refused token may ask the host for a new one; other failures must neither signal nor
    // set the flag.
    QCOMPARE(invalid.count(), 0);
    QVERIFY(!view.resetFlag());
    // A second request would mean that the redirect to "elsewhere" had been followed.
    if (status == 302)
        QCOMPARE(server.requestCount(), 1);
    qunsetenv("KXNOTE_WEBVIEW");
}

void tst_KXWebView::previewRefusesHeaderBreak()
{
    qputenv("KXNOTE_WEBVIEW", "text");
    m_editor.clearRequests();
    KXWebView view;
    QSignalSpy invalid(&view, &KXWebView::tokenInvalid);
    // Sent as it stands, the line break would end the token header and turn the rest into a header
    // of its own.
    view.onShowPage("p9", editorBaseOf(m_editor), "tok\r\nX-Injected: 1", false);
    QCOMPARE(invalid.count(), 0);   // never from inside the call
    // The signal comes later through the event loop, so the caller has returned from onShowPage
    // before it has to react.
    QTRY_COMPARE(invalid.count(), 1);
    QVERIFY(view.resetFlag());
    // The token is turned down before anything is sent, so not even a request without it goes out.
    QCOMPARE(m_editor.requestCount(), 0);
    qunsetenv("KXNOTE_WEBVIEW");
}

void tst_KXWebView::previewFollowsLanguage()
{
    qputenv("KXNOTE_WEBVIEW", "text");
    KXWebView view;
    QSignalSpy loads(&view, &KXWebView::pageLoadFinished);
    view.onShowPage("p13", editorBaseOf(m_editor), "tok", false);
    QTRY_COMPARE(loads.count(), 1);
    QVERIFY(previewText(view).startsWith(KXPagePreview::noticeText()));
    // Kept from before the translator is installed, to compare with after its removal.
    const QString english = KXPagePreview::noticeText();

    QTranslator chinese;
    // KX_ZH_QM has to be a string literal with the path of the compiled translation, supplied by
    // the build.
    QVERIFY(chinese.load(QStringLiteral(KX_ZH_QM)));
    QCoreApplication::installTranslator(&chinese);
    // Qt tells the widgets about a new translator by a LanguageChange event, so the text may
    // change a little later.
    QTRY_VERIFY(previewText(view).startsWith(QString::fromUtf8("只读预览")));
    // The notice is translated, but the note that was already loaded must stay on display.
    QVERIFY(previewText(view).contains("Title of p13"));
    QCoreApplication::removeTranslator(&chinese);
    QTRY_VERIFY(previewText(view).startsWith(english));
    qunsetenv("KXNOTE_WEBVIEW");
}

int main(int argc, char** argv)
{
    // Comes before QApplication, since settings that Qt reads while starting would have no effect
    // later. This is why the program has its own main and does not use QTEST_MAIN.
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    tst_KXWebView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kxwebview.moc"
