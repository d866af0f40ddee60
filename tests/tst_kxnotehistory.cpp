/*
 * Shows one web view on one note service and checks from both sides: scripts run in the page tell
 * what the user sees, HTTP requests tell what the service holds. initTestCase() sets up the
 * service, Alice's login and the view, which the tests share; each test or data row makes a page
 * of its own, so version numbers start at 1. The page and the service answer later than the call
 * that sets them going, so a step waits for its state before the next relies on it. Keys go to the
 * engine's widget, so real focus handling is tested.
 */
#include "host/kxappinfo.h"
#include "host/ikxsingleton.h"
#include "host/kxwebview.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestcontrast.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestwebpage.h"

#include <QApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

// The History panel of the note page in the real web engine against the local note
// service (which keeps every save as a version here): three saves, the first version
// shown with its changes against the note marked, restored by keyboard, the page showing
// it and a new version kept; the panel in both languages and both themes.
class tst_KXNoteHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeSavesViewTheFirstAndRestoreIt();
    void panelSpeaksTheLanguageAndTheme_data();
    void panelSpeaksTheLanguageAndTheme();
    void readRecipientViewsButCannotRestore();
    void cleanupTestCase();

private:
    QString newPage(KXTestHttpClient& http, const QString& sFolder);
    bool open(const QString& pageId, const QString& sToken);
    // Saves what the editor holds now, through the page; waits until the service has it.
    bool saveInPage(const QString& pageId, const QString& sHtml);
    QVariant js(const QString& script);
    QWidget* keyTarget() const;
    void key(Qt::Key nKey);
    QString historyState() { return js("document.body.getAttribute('data-history') || ''").toString(); }
    QStringList listed();
    QString marks(const char* sClass);

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_alice;
    std::unique_ptr<KXWebView> m_view;
    QString m_token;
    QString m_root;
};

void tst_KXNoteHistory::initTestCase()
{
    // A skip here skips all the tests of the class; cleanupTestCase() still runs and then finds
    // m_view null, which reset() accepts.
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    QStandardPaths::setTestModeEnabled(true);
    // A merge time of zero keeps saves that follow each other at once apart; the lists expected
    // below, such as current, 2, 1, count on it.
    QVERIFY2(m_service.start("demo", {"--version-merge-seconds", "0"}), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    m_token = alice.value("token").toString();
    m_root = alice.value("app_folder_id").toString();
    m_alice = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), m_token);
    // Set before the view is made: the texts compared later, such as "+24 bytes" and "Version 1
    // restored", are the English ones.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Language, QStringLiteral("EN"));
    m_view = std::make_unique<KXWebView>();
    m_view->resize(1100, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QCOMPARE(m_view->backend(), KXWebView::EngineBackend);
}

void tst_KXNoteHistory::cleanupTestCase()
{
    m_view.reset();
}

QString tst_KXNoteHistory::newPage(KXTestHttpClient& http, const QString& sFolder)
{
    // Untitled and empty: nothing of it is kept when the first save replaces it.
    return http.post("documents", KXTestHttpClient::form({{"folder_id", sFolder}})).data().value("page_id").toString();
}

QVariant tst_KXNoteHistory::js(const QString& script)
{
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    return kxRunPageScript(engine ? engine->page() : nullptr, script);
}

// QWebEngineView handles keys in an inner widget that it names as its focus proxy; keys sent to
// the view itself would not reach the page. Without a proxy the view is returned, without an
// engine null.
QWidget* tst_KXNoteHistory::keyTarget() const
{
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    return engine && engine->focusProxy() ? engine->focusProxy() : engine;
}

void tst_KXNoteHistory::key(Qt::Key nKey)
{
    m_view->activateWindow();
    QTest::keyClick(keyTarget(), nKey);
}

bool tst_KXNoteHistory::open(const QString& pageId, const QString& sToken)
{
    // Marks the document shown so far. The new document has a fresh window object without the
    // mark, so a "ready" left by the page of an earlier test is not taken for the new one: until
    // the load the script gives false, and only afterwards the data-note value.
    js("window.kxTestStale = true");
    m_view->onShowPage(pageId, m_service.baseUrl() + QStringLiteral("page/"), sToken, false);
    return QTest::qWaitFor([&]() {
        return js("!window.kxTestStale && document.body.getAttribute('data-note')").toString() == QLatin1String("ready");
    }, 20000);
}

bool tst_KXNoteHistory::saveInPage(const QString& pageId, const QString& sHtml)
{
    const int nBefore = m_alice->get("page-api/" + pageId).data().value("version").toInt();
    // sHtml goes between apostrophes as it stands, so it must hold no apostrophe, backslash or
    // line break. The true makes the editor report the change as an update, as typing would.
    js(QStringLiteral("document.querySelector('#body .ProseMirror').editor.commands.setContent(%1, true); kxNoteFlush();")
           .arg(QLatin1Char('\'') + sHtml + QLatin1Char('\'')));
    return QTest::qWaitFor([&]() {
        // The higher version alone shows that the service has the text; "clean" shows that the
        // page too has nothing left to save, so a following edit starts from a settled note. It is
        // asked only once the version has risen.
        return m_alice->get("page-api/" + pageId).data().value("version").toInt() > nBefore
               && js("kxNoteFlush()").toString() == QLatin1String("clean");
    }, 10000);
}

// The list's rows as shown: "current", then the versions' numbers.
QStringList tst_KXNoteHistory::listed()
{
    // Joined in the page and split here, so one plain string crosses over. An empty list gives an
    // empty string, which SkipEmptyParts turns into no entries instead of one empty entry.
    return js("Array.prototype.map.call(document.querySelectorAll('#versionList li'),"
              " function (li) { return li.getAttribute('data-number'); }).join(',')")
        .toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The texts of the version's marks of one kind, joined by "|".
QString tst_KXNoteHistory::marks(const char* sClass)
{
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#versionBody .%1'),"
                             " function (e) { return e.textContent; }).join('|')").arg(QLatin1String(sClass)))
        .toString();
}

// The first save replaces the empty page and leaves no version. The second keeps "Alpha beta
// gamma." as version 1, the third keeps "Alpha beta delta." with its second line as version 2, and
// the epsilon text is current. Restoring version 1 then keeps the epsilon text as version 3.
void tst_KXNoteHistory::threeSavesViewTheFirstAndRestoreIt()
{
    const QString pageId = newPage(*m_alice, m_root);
    QVERIFY(open(pageId, m_token));
    QVERIFY(saveInPage(pageId, "<p>Alpha beta gamma.</p>"));
    QVERIFY(saveInPage(pageId, "<p>Alpha beta delta.</p><p>Second line.</p>"));
    QVERIFY(saveInPage(pageId, "<p>Alpha epsilon delta.</p><p>Second line.</p>"));
    QSignalSpy rowSaved(m_view.get(), &KXWebView::noteRowSaved);

    // The host's "History…" opens the panel, the keyboard in its list.
    m_view->showHistory(pageId);
    QTRY_COMPARE_WITH_TIMEOUT(historyState(), QStringLiteral("ready"), 10000);
    QCOMPARE(listed(), QStringList({"current", "2", "1"}));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.activeElement.getAttribute('data-number')").toString(), QStringLiteral("current"),
                              5000);
    QCOMPARE(js("document.getElementById('historyButton').getAttribute('aria-expanded')").toString(), QStringLiteral("true"));
    // Each row: its time, author and size change ("<p>Alpha beta gamma.</p>" is 24 bytes).
    QCOMPARE(js("document.querySelector('#versionList li[data-number=\"1\"] .who').textContent").toString(),
             QStringLiteral("Alice"));
    // Nothing was kept before version 1, so its change is its whole size: 3 for the opening tag,
    // 17 for the text, 4 for the closing tag.
    QCOMPARE(js("document.querySelector('#versionList li[data-number=\"1\"] .change').textContent").toString(),
             QStringLiteral("+24 bytes"));

    // Down twice and Enter: the first version, read-only, its changes marked.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Focus goes from current to 2 to 1. Return acts on the focused row, so the move must have
    // arrived in the page before it is sent.
    QTRY_COMPARE_WITH_TIMEOUT(js("document.activeElement.getAttribute('data-number')").toString(), QStringLiteral("1"), 5000);
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(historyState(), QStringLiteral("viewing"), 10000);
    // Text that only the note has is shown in del elements within the version. They are removed
    // from a copy, which leaves the page untouched, and what remains must be the version's own
    // text.
    QCOMPARE(js("(function () { var c = document.querySelector('#versionBody .ProseMirror').cloneNode(true);"
                " c.querySelectorAll('del').forEach(function (d) { d.remove(); }); return c.textContent; })()").toString(),
             QStringLiteral("Alpha beta gamma."));
    QCOMPARE(js("document.querySelector('#versionBody .ProseMirror').getAttribute('contenteditable')").toString(),
             QStringLiteral("false"));
    QCOMPARE(js("getComputedStyle(document.getElementById('body')).display").toString(), QStringLiteral("none"));
    // What only the version has, and what only the note has, at their places.
    QCOMPARE(marks("kx-added"), QStringLiteral("beta gamma"));
    const QString removed = marks("kx-removed");
    QVERIFY2(removed.contains(QStringLiteral("epsilon delta")) && removed.contains(QStringLiteral("\nSecond line")),
             qPrintable(removed));
    QVERIFY(!removed.contains(QStringLiteral("Alpha")));
    QCOMPARE(js("document.querySelector('#versionBody p').firstChild.textContent").toString(), QStringLiteral("Alpha "));
    QVERIFY(js("document.getElementById('versionInfo').textContent").toString().startsWith(QStringLiteral("Version 1 · ")));

    // Restore, a button of the page taking the keyboard.
    QVERIFY(js("document.getElementById('restoreVersion').focus(); document.activeElement.id").toString()
            == QLatin1String("restoreVersion"));
    key(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(m_alice->get("page-api/" + pageId).data().value("body").toString(),
                              QStringLiteral("<p>Alpha beta gamma.</p>"), 10000);
    // The page shows it and is the note again; a new version holds the text it replaced.
    QTRY_COMPARE_WITH_TIMEOUT(js("document.querySelector('#body .ProseMirror').editor.getHTML()").toString(),
                              QStringLiteral("<p>Alpha beta gamma.</p>"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({"current", "3", "2", "1"}), 10000);
    QCOMPARE(js("getComputedStyle(document.getElementById('body')).display").toString(), QStringLiteral("block"));
    QVERIFY(js("document.getElementById('historyState').textContent").toString().startsWith(QStringLiteral("Version 1 restored")));
    QCOMPARE(m_alice->get("pages/" + pageId + "/versions/3").data().value("body").toString(),
             QStringLiteral("<p>Alpha epsilon delta.</p><p>Second line.</p>"));
    // The host's list row follows the restore as it follows a save.
    QTRY_VERIFY(!rowSaved.isEmpty());
    QCOMPARE(rowSaved.last().at(0).toString(), pageId);
    QCOMPARE(rowSaved.last().at(2).toString(), QStringLiteral("Alpha beta gamma."));
    // The restored note is editable and saves as before.
    QVERIFY(saveInPage(pageId, "<p>Alpha beta gamma, and more.</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({"current", "4", "3", "2", "1"}), 10000);

    // Escape closes the panel and gives the keyboard back to the History button.
    key(Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('historyPanel').hidden").toBool(), true, 5000);
    QCOMPARE(js("document.activeElement.id").toString(), QStringLiteral("historyButton"));
}

void tst_KXNoteHistory::panelSpeaksTheLanguageAndTheme_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("noVersions");
    QTest::newRow("English, light") << "EN" << "light" << "History"
                                    << "No earlier versions yet: each save keeps the text it replaces.";
    QTest::newRow("Chinese, dark") << "ZH" << "dark" << "历史版本" << "还没有较早的版本：每次保存都会保留被替换的内容。";
}

void tst_KXNoteHistory::panelSpeaksTheLanguageAndTheme()
{
    QFETCH(QString, language);
    QFETCH(QString, theme);
    QFETCH(QString, button);
    QFETCH(QString, noVersions);
    kxAppInfo* appInfo = IKXSingleton<kxAppInfo>::getInstance();
    appInfo->setAppInfo(kxAppInfo::Language, language);
    appInfo->setAppInfo(kxAppInfo::Theme, theme);
    m_view->resetTheme();
    m_view->resetLanguage(m_token);
    const QString pageId = newPage(*m_alice, m_root);
    QVERIFY(open(pageId, m_token));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('historyButton').textContent").toString(), button, 5000);
    m_view->showHistory(pageId);
    QTRY_COMPARE_WITH_TIMEOUT(historyState(), QStringLiteral("ready"), 10000);
    // The page was never saved to, so its list has no versions and the panel shows this text
    // instead.
    QCOMPARE(js("document.getElementById('historyState').textContent").toString(), noVersions);
    // The panel's text stands out from its background by 4.5:1 at least.
    const QStringList box = js("(function(){ var r = document.getElementById('historyState').getBoundingClientRect();"
                               " return [r.left, r.top, r.width, r.height].map(Math.round).join(','); })()")
                                .toString().split(QLatin1Char(','));
    QCOMPARE(box.size(), 4);
    const QRect region(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    QColor background;
    double ratio = 1.0;
    // Painting lags behind the page's state, so the picture is taken again until the background
    // has the theme's lightness, on a scale of 0 to 255: below 60 for dark, above 200 for light.
    // The ratio is then that of the last picture, the one that passed.
    QVERIFY(QTest::qWaitFor([&]() {
        ratio = kxTextContrast(engine->grab().toImage(), region, &background);
        return theme == QLatin1String("dark") ? background.lightness() < 60 : background.lightness() > 200;
    }, 5000));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2").arg(ratio).arg(background.name())));
    js("kxNoteSetLanguage('EN'); kxNoteSetTheme('light')");
    appInfo->setAppInfo(kxAppInfo::Language, QStringLiteral("EN"));
    appInfo->setAppInfo(kxAppInfo::Theme, QStringLiteral("light"));
    m_view->resetTheme();
}

void tst_KXNoteHistory::readRecipientViewsButCannotRestore()
{
    const QJsonObject bob = m_service.login("bob");
    KXTestHttpClient bobHttp(m_service.baseUrl(), bob.value("token").toString());
    const QString pageId = newPage(bobHttp, bob.value("app_folder_id").toString());
    for (const char* sBody : {"<p>one</p>", "<p>one two</p>"}) {
        // Each save names the version it was made on, which the save before has raised, so it is
        // read anew. The first replaces the empty page, the second keeps the text "one" as version
        // 1.
        const int nVersion = bobHttp.get("page-api/" + pageId).data().value("version").toInt();
        QCOMPARE(bobHttp.putJson("page-api/" + pageId, {{"title", "Bob's"}, {"body", sBody}, {"version", nVersion}}).errCode(), 0);
    }
    QCOMPARE(bobHttp.post("pages/" + pageId + "/share", "user=alice&permission=read").errCode(), 0);
    QVERIFY(open(pageId, m_token));
    js("document.getElementById('historyButton').click()");
    QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({"current", "1"}), 10000);
    js("document.querySelector('#versionList li[data-number=\"1\"]').click()");
    QTRY_COMPARE_WITH_TIMEOUT(historyState(), QStringLiteral("viewing"), 10000);
    // The note reads "one two" and the version "one", so the blank before "two" belongs to the
    // mark.
    QCOMPARE(marks("kx-removed"), QStringLiteral(" two"));
    QCOMPARE(js("document.getElementById('restoreVersion').hidden").toBool(), true);
}

int main(int argc, char** argv)
{
    // Comes before QApplication, since Qt WebEngine needs its environment and application
    // attributes set before then. QTEST_MAIN would build the application first, hence a main of
    // its own.
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    tst_KXNoteHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kxnotehistory.moc"
