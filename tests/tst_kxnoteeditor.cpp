/*
 * Runs the note editor page in a real web engine view against a local note service and checks both
 * ends: what the page shows and what the service has stored. A test usually creates a note over
 * HTTP with newNote(), loads it with open(), acts on it through injected script or real key
 * events, pushes the save with kxNoteFlush(), and compares the stored body. Tests with a _data
 * companion run once per row, so most editing rules are table entries of start, action and
 * expected HTML. One service, one view, one token and the application's language and theme are
 * shared by all tests, so a test that changes one of these puts it back or renews it before it
 * ends. The view must have shown a first page before scripts can reach an engine.
 */
#include "host/kxappinfo.h"
#include "host/ikxsingleton.h"
#include "tests/support/kxeditorforms.h"
#include "tests/support/kxfaultproxy.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestcontrast.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestwebpage.h"
#include "host/kxwebview.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// A script prelude: `ed` is the page's editor, kxPos(text) the document position
// where text starts.
const char* const editorPrelude =
    "var ed = document.querySelector('#body .ProseMirror').editor;"
    "function kxPos(t) { var p = -1; ed.state.doc.descendants(function (n, pos) {"
    " if (p < 0 && n.isText && n.text.indexOf(t) >= 0) p = pos + n.text.indexOf(t); }); return p; }";

// How editingStoresHtml() carries out a row's input: as a click on the toolbar button with that
// data-cmd, as typed characters, as a key sequence, or as a script run with the editor prelude.
enum class Step { Tool, Typed, Shortcut, Script };

// A note large enough to be read in several parts: headings, lists and a table among
// 160 paragraphs, about 40 KB.
QString slicedNote(const QString& sWord)
{
    // The callers rely on two properties of the result: it begins with "<p>", which they replace
    // to model text typed at the start, and it ends with the "</p>" of paragraph 159, which they
    // chop to model text typed at the end. Keep a plain paragraph first and last when changing the
    // mix.
    QString html;
    for (int i = 0; i < 160; ++i) {
        // True for i = 20, 60, 100 and 140, so headings are spread over the whole note and not
        // just over the part that is loaded first.
        if (i % 40 == 20)
            html += QStringLiteral("<h2>Part %1</h2>").arg(i);
        // The first arg() fills the number; the two-argument arg() then fills the word and the
        // filler in a single pass, so a percent sign in one is not taken for a place marker. For
        // "mine" the first block reads "0 mine kept mine mine ...". The trim drops the blank after
        // the last repetition, which would otherwise stand at the paragraph's end.
        html += QStringLiteral("<p>%1 %2 <strong>kept</strong> %3</p>").arg(i).arg(sWord, QString(sWord + QLatin1Char(' ')).repeated(30).trimmed());
        if (i == 70)
            html += QStringLiteral("<ul><li><p>one</p></li><li><p>two</p></li></ul>");
        // The cells carry colspan and rowspan because the editor writes them that way. The tests
        // compare this string directly with the editor's HTML, so it has to be in the editor's own
        // form from the start.
        if (i == 100)
            html += QStringLiteral("<table><tbody><tr><td colspan=\"1\" rowspan=\"1\"><p>a</p></td><td colspan=\"1\" rowspan=\"1\"><p>b</p></td></tr>"
                                   "</tbody></table>");
        if (i == 130)
            html += QStringLiteral("<dl><dt>term</dt><dd><p>details</p></dd></dl>");
    }
    return html;
}

} // namespace

// Needed to carry a Step in a QVariant, which is how addColumn and QFETCH pass row values. The
// macro has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Step)

// The note page editor in the real web engine against the local note service: every
// toolbar action, input rule and shortcut stores the expected HTML, the stored forms
// open without loss, check boxes persist, read-only shares stay unchanged, the page
// speaks the host's language, and unsaved text survives as a draft.
class tst_KXNoteEditor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared, initTestCase first and
    // cleanupTestCase last. A slot named like a test plus _data supplies that test's rows and is
    // not run as a test itself.
    void initTestCase();
    void editingStoresHtml_data();
    void editingStoresHtml();
    void storedFormsOpenUnchanged_data();
    void storedFormsOpenUnchanged();
    void olderNotesKeepTheirMeaning_data();
    void olderNotesKeepTheirMeaning();
    void definitionListsKeptThroughThePage_data();
    void definitionListsKeptThroughThePage();
    void tickedBoxPersistsAcrossReload();
    void readOnlyShareCannotBeChanged();
    void flushAndEventsFollowTheEdits();
    void saveFailuresNameTheirReason_data();
    void saveFailuresNameTheirReason();
    void pageSpeaksTheHostLanguage_data();
    void pageSpeaksTheHostLanguage();
    void pageFollowsTheTheme_data();
    void pageFollowsTheTheme();
    void conflictKeepsTextAsDraft();
    void endedShareKeepsTextAsOwnNote();
    void openingAnotherNoteSavesFirst_data();
    void openingAnotherNoteSavesFirst();
    void draftIsOfferedOnNextOpen_data();
    void draftIsOfferedOnNextOpen();
    void imagesFromPasteAndDrop_data();
    void imagesFromPasteAndDrop();
    void largeNoteWhileLoading_data();
    void largeNoteWhileLoading();
    void cleanupTestCase();

private:
    // Returns the page id of a new note holding sBody, or an empty string if creating it or
    // writing its body failed.
    QString newNote(const QString& sBody);
    bool open(const QString& pageId, const QString& sEditorBase = QString());
    QVariant js(const QString& script);
    // The prelude looks the editor up again on every call, so the script gets the editor of the
    // document shown now, also after a reload. The value of the script's last expression is the
    // result.
    QVariant ed(const QString& script) { return js(QLatin1String(editorPrelude) + script); }
    QString storedBody(const QString& pageId);
    QJsonObject stored(const QString& pageId);
    // Returns the widget that key events must be sent to, or null while there is no engine view.
    QWidget* keyTarget() const;
    bool focusEditor();
    QString editorBase() const { return m_service.baseUrl() + QStringLiteral("page/"); }
    void recordEvents();
    QStringList events();

    // Declared before the client and the view, so it is destroyed after them and still exists
    // while they are torn down.
    KXLocalNoteService m_service;
    // Talks to the service directly as alice, past the page, for preparing notes and for checking
    // what was stored. It holds a token of its own, so it has to be replaced together with m_token
    // after the service restarts.
    std::unique_ptr<KXTestHttpClient> m_alice;
    std::unique_ptr<KXWebView> m_view;
    // Alice's token, handed to each page that open() loads.
    QString m_token;
    QString m_rootFolder;
    // Number used in the last title made by newNote(). It runs on across tests and rows, so titles
    // do not repeat within a run.
    int m_noteCount = 0;
};

void tst_KXNoteEditor::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so a build without the engine reports
    // a skip and not a row of failures.
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    // Set before the view exists, so that what it writes under the standard paths lands in Qt's
    // test locations and not in the user's own data. draftIsOfferedOnNextOpen() looks for the page
    // storage folder at the same redirected place.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_service.start("demo"), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    m_token = alice.value("token").toString();
    m_rootFolder = alice.value("app_folder_id").toString();
    QVERIFY(!m_token.isEmpty() && !m_rootFolder.isEmpty());
    m_alice.reset(new KXTestHttpClient(m_service.baseUrl(), m_token));
    // Many checks compare the page's English texts, such as "Saved" or "Read-only", so the
    // language is fixed before the first page is built.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Language, QStringLiteral("EN"));
    m_view.reset(new KXWebView);
    m_view->resize(900, 700);
    m_view->show();
    // Key events, focus and the grabbed pixels all need a window that is really on screen, so
    // nothing goes on until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The view knows more than one backend. Without this check the tests could run on another one
    // and fail later for reasons hard to trace.
    QCOMPARE(m_view->backend(), KXWebView::EngineBackend);
}

void tst_KXNoteEditor::cleanupTestCase()
{
    // Takes the view down while the service and the application are still there. If initTestCase
    // ended before making one, the pointer is null and the reset does nothing.
    m_view.reset();
}

QString tst_KXNoteEditor::newNote(const QString& sBody)
{
    // The counter is raised before use, so the first note is "editor note 1".
    const QString sTitle = QStringLiteral("editor note %1").arg(++m_noteCount);
    const QJsonObject note = m_alice->post("documents", KXTestHttpClient::form({{"folder_id", m_rootFolder}, {"title", sTitle}})).data();
    const QString pageId = note.value("page_id").toString();
    if (pageId.isEmpty())
        return QString();
    // A write must name the version it is based on, so the new page is read first to learn it.
    // conflictKeepsTextAsDraft() shows what happens to a save made on an outdated version.
    const QJsonObject page = stored(pageId);
    const KXTestHttpReply saved = m_alice->putJson("page-api/" + KXTestHttpClient::segment(pageId),
        {{"title", sTitle}, {"body", sBody}, {"version", page.value("version")}});
    // A refused write is reported like a failed creation, by an empty id. Otherwise a test would
    // go on with a note that lacks its start text.
    return saved.errCode() == 0 ? pageId : QString();
}

QJsonObject tst_KXNoteEditor::stored(const QString& pageId)
{
    // Asks the service anew on each call, so it can be polled inside the QTRY macros. segment()
    // prepares the id for use as one part of the path.
    return m_alice->get("page-api/" + KXTestHttpClient::segment(pageId)).data();
}

QString tst_KXNoteEditor::storedBody(const QString& pageId)
{
    return stored(pageId).value("body").toString();
}

QVariant tst_KXNoteEditor::js(const QString& script)
{
    // The engine view is searched for on each call, as it exists only from the first page shown.
    // In the very first open() the marking script therefore meets no engine, and a null page is
    // passed on.
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    return kxRunPageScript(engine ? engine->page() : nullptr, script);
}

bool tst_KXNoteEditor::open(const QString& pageId, const QString& sEditorBase)
{
    // The page shown before is marked: opening the same note again must not count its
    // old document, still there until the new one replaces it, as ready.
    js("window.kxTestStale = true");
    // The view loads the note and this returns before the page is there; the probe below finds out
    // when it is. A caller may pass another base address, which saveFailuresNameTheirReason() uses
    // to put a proxy between page and service.
    m_view->onShowPage(pageId, sEditorBase.isEmpty() ? editorBase() : sEditorBase, m_token, false);
    // The probe gives "ready" only when the stale mark is gone, the last part of the path is this
    // note, and the page reports itself ready. The id is written as a one-element JSON array and
    // stripped of its brackets, which leaves a quoted script string: an id a/b becomes "a%2Fb".
    // Percent encoding matches the path as the browser holds it and keeps a slash in an id from
    // being split.
    const QString probe = QStringLiteral("!window.kxTestStale && location.pathname.split('/').pop() === %1"
                                         " && document.body.getAttribute('data-note')")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromLatin1(QUrl::toPercentEncoding(pageId))})
                                                         .toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    if (QTest::qWaitFor([&]() { return js(probe).toString() == QLatin1String("ready"); }, 20000))
        return true;
    // On a timeout the page's address, its own status and its state text go to the log, since the
    // caller only sees false.
    qWarning() << "page not ready:" << js("location.href + ' ' + document.body.getAttribute('data-note') + ' '"
                                          " + document.getElementById('state').textContent");
    return false;
}

// Keys go to the editor once the engine's widget and the editor both have the focus.
bool tst_KXNoteEditor::focusEditor()
{
    // Activating the window and moving the focus take effect with a delay, so the whole sequence
    // is repeated until the document and the editor both say they are focused. After five seconds
    // it gives up and returns false.
    return QTest::qWaitFor([this]() {
        m_view->activateWindow();
        keyTarget()->setFocus();
        return ed("ed.commands.focus(); document.hasFocus() && ed.isFocused").toBool();
    }, 5000);
}

QWidget* tst_KXNoteEditor::keyTarget() const
{
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    // The engine view passes its input to an inner widget, its focus proxy; keys sent to the view
    // itself would not arrive in the page. The proxy is looked up each time and not kept. Without
    // a proxy the view itself is returned.
    return engine && engine->focusProxy() ? engine->focusProxy() : engine;
}

// Records the page's events in the page (the host no longer sees them: its console
// lines then come from the recorder's script, not the editor's).
void tst_KXNoteEditor::recordEvents()
{
    // The page reports events as console lines of "kxnote:" plus JSON; the prefix is seven
    // characters, hence slice(7). The recorder lives in the window, so call this after open() and
    // again after another page load. A second call on the same page would wrap the first and
    // record each event twice. The list is looked up by name at each event, so a test may empty it
    // by assigning a new array.
    js("window.kxTestEvents = []; (function () { var log = console.log; console.log = function (m) {"
       " if (typeof m === 'string' && m.indexOf('kxnote:') === 0) window.kxTestEvents.push(JSON.parse(m.slice(7)));"
       " return log.apply(console, arguments); }; })();");
}

QStringList tst_KXNoteEditor::events()
{
    // Each event becomes its name, with a reason appended if it has one: {event: "error", reason:
    // "unreachable"} gives "error:unreachable". Empty parts are skipped so that no events give an
    // empty list and not a list with one empty string.
    return js("window.kxTestEvents.map(function (e) { return e.event + (e.reason ? ':' + e.reason : ''); }).join(',')")
        .toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void tst_KXNoteEditor::editingStoresHtml_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("select");   // script that places the selection
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("input");    // tool name, typed text, key sequence or script
    QTest::addColumn<QString>("expected");

    const QString hello = "<p>hello world</p>";
    // Position 0 is before the paragraph and 1 is just inside it. The text has 11 characters, so 1
    // to 12 selects all of it.
    const QString all = "ed.commands.setTextSelection({ from: 1, to: 12 });";
    const QString end = "ed.commands.focus('end');";
    // Every tool here works on the same paragraph with all its text selected. The expected strings
    // are the stored form, which is leaner than the screen: a task item is kept as a list item
    // with a data-checked value, without the check box element itself.
    const struct { const char* tool; const char* expected; } marks[] = {
        {"bold", "<p><strong>hello world</strong></p>"},
        {"italic", "<p><em>hello world</em></p>"},
        {"underline", "<p><u>hello world</u></p>"},
        {"strike", "<p><s>hello world</s></p>"},
        {"code", "<p><code>hello world</code></p>"},
        {"heading1", "<h1>hello world</h1>"},
        {"heading2", "<h2>hello world</h2>"},
        {"heading3", "<h3>hello world</h3>"},
        {"bulletList", "<ul><li><p>hello world</p></li></ul>"},
        {"orderedList", "<ol><li><p>hello world</p></li></ol>"},
        {"taskList", "<ul data-type=\"taskList\"><li data-checked=\"false\" data-type=\"taskItem\"><p>hello world</p></li></ul>"},
        {"blockquote", "<blockquote><p>hello world</p></blockquote>"},
        {"codeBlock", "<pre><code>hello world</code></pre>"},
    };
    for (const auto& m : marks)
        QTest::newRow(qPrintable(QStringLiteral("tool %1").arg(m.tool))) << hello << all << Step::Tool << m.tool << m.expected;
    // The rule goes in after the text, and an empty paragraph follows it.
    QTest::newRow("tool horizontalRule") << hello << end << Step::Tool << "horizontalRule" << "<p>hello world</p><hr><p></p>";
    const QString th = "<th colspan=\"1\" rowspan=\"1\"><p></p></th>";
    const QString td = "<td colspan=\"1\" rowspan=\"1\"><p></p></td>";
    // A new table is three by three, its first row made of header cells and each cell holding an
    // empty paragraph.
    QTest::newRow("tool table") << hello << end << Step::Tool << "table"
        << "<p>hello world</p><table><tbody><tr>" + th + th + th + "</tr><tr>" + td + td + td + "</tr><tr>" + td + td + td + "</tr></tbody></table>";
    // The selection runs over a list nested in another and ends before the paragraph after it.
    // Clearing takes off the marks and also dissolves both lists into plain paragraphs. kxPos()
    // finds the first text that contains the letters, so each letter used here occurs in one text
    // only.
    QTest::newRow("tool clearFormatting in a definition list")
        << "<dl><dt><strong>a</strong></dt><dd><p>b</p><dl><dt>c</dt><dd><p>d</p></dd></dl></dd></dl><p>e</p>"
        << "ed.commands.setTextSelection({ from: kxPos('a'), to: kxPos('e') });" << Step::Tool << "clearFormatting"
        << "<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p>";
    QTest::newRow("tool clearFormatting") << "<h2><strong>hello</strong> <em>world</em></h2>" << all << Step::Tool << "clearFormatting" << hello;
    // Undo and redo are script rows because they need an earlier change: the script makes the text
    // bold and then clicks the buttons. Their expected HTML follows from the whole chain and not
    // from one click.
    QTest::newRow("tool undo") << hello << all << Step::Script << "ed.commands.toggleBold(); document.querySelector('[data-cmd=undo]').click();" << hello;
    QTest::newRow("tool redo") << hello << all << Step::Script
        << "ed.commands.toggleBold(); document.querySelector('[data-cmd=undo]').click(); document.querySelector('[data-cmd=redo]').click();"
        << "<p><strong>hello world</strong></p>";
    QTest::newRow("tool link") << hello << all << Step::Script
        << "document.querySelector('[data-cmd=link]').click(); document.getElementById('linkHref').value = 'example.org/x';"
           " document.getElementById('linkApply').click();"
        << "<p><a href=\"https://example.org/x\">hello world</a></p>";
    // The caret stands inside the linked word with nothing selected, and still the whole link
    // changes: "hello" keeps its extent and gets the new address.
    QTest::newRow("tool link edit") << "<p><a href=\"https://a.example\">hello</a> world</p>" << "ed.commands.setTextSelection(3);" << Step::Script
        << "document.querySelector('[data-cmd=link]').click(); document.getElementById('linkHref').value = 'https://b.example/';"
           " document.getElementById('linkApply').click();"
        << "<p><a href=\"https://b.example/\">hello</a> world</p>";
    QTest::newRow("tool link remove") << "<p><a href=\"https://a.example\">hello</a> world</p>" << "ed.commands.setTextSelection(3);" << Step::Script
        << "document.querySelector('[data-cmd=link]').click(); document.getElementById('linkRemove').click();" << hello;
    // Apply does not set this address, and the dialog is then left with Cancel. The exclamation
    // mark is inserted so that there is something to save; with no change at all the note's
    // version would not rise, and editingStoresHtml() checks that it does.
    QTest::newRow("tool link refuses a script address") << hello << all << Step::Script
        << "document.querySelector('[data-cmd=link]').click(); document.getElementById('linkHref').value = 'javascript:alert(1)';"
           " document.getElementById('linkApply').click(); document.getElementById('linkCancel').click(); ed.commands.insertContentAt(12, '!');"
        << "<p>hello world!</p>";

    const QString cells = "<table><tbody><tr><th colspan=\"1\" rowspan=\"1\"><p>a</p></th><th colspan=\"1\" rowspan=\"1\"><p>b</p></th></tr>"
                          "<tr><td colspan=\"1\" rowspan=\"1\"><p>c</p></td><td colspan=\"1\" rowspan=\"1\"><p>d</p></td></tr></tbody></table>";
    // Puts the caret in the first cell of the second row. Below, before and after therefore mean
    // around the row of c and d, and around the column of a and c.
    const QString inC = "ed.commands.setTextSelection(kxPos('c'));";
    // Builds one cell as the editor writes it, using the tag name for both the opening and the
    // closing tag. An empty text gives a cell with an empty paragraph, as a newly inserted cell
    // has.
    auto cell = [](const char* tag, const char* text) {
        return QStringLiteral("<%1 colspan=\"1\" rowspan=\"1\"><p>%2</p></%1>").arg(QLatin1String(tag), QLatin1String(text));
    };
    const QString headRow = "<tr>" + cell("th", "a") + cell("th", "b") + "</tr>";
    QTest::newRow("tool addRowAfter") << cells << inC << Step::Tool << "addRowAfter"
        << "<table><tbody>" + headRow + "<tr>" + cell("td", "c") + cell("td", "d") + "</tr><tr>" + cell("td", "") + cell("td", "") + "</tr></tbody></table>";
    QTest::newRow("tool addRowBefore") << cells << inC << Step::Tool << "addRowBefore"
        << "<table><tbody>" + headRow + "<tr>" + cell("td", "") + cell("td", "") + "</tr><tr>" + cell("td", "c") + cell("td", "d") + "</tr></tbody></table>";
    QTest::newRow("tool deleteRow") << cells << inC << Step::Tool << "deleteRow" << "<table><tbody>" + headRow + "</tbody></table>";
    // A column added across the table gets a header cell in the header row and a plain cell in the
    // row below.
    QTest::newRow("tool addColumnAfter") << cells << inC << Step::Tool << "addColumnAfter"
        << "<table><tbody><tr>" + cell("th", "a") + cell("th", "") + cell("th", "b") + "</tr><tr>" + cell("td", "c") + cell("td", "") + cell("td", "d") + "</tr></tbody></table>";
    QTest::newRow("tool addColumnBefore") << cells << inC << Step::Tool << "addColumnBefore"
        << "<table><tbody><tr>" + cell("th", "") + cell("th", "a") + cell("th", "b") + "</tr><tr>" + cell("td", "") + cell("td", "c") + cell("td", "d") + "</tr></tbody></table>";
    QTest::newRow("tool deleteColumn") << cells << inC << Step::Tool << "deleteColumn"
        << "<table><tbody><tr>" + cell("th", "b") + "</tr><tr>" + cell("td", "d") + "</tr></tbody></table>";
    // The caret is in the second row, yet it is the first row that changes from header cells to
    // plain ones.
    QTest::newRow("tool toggleHeaderRow") << cells << inC << Step::Tool << "toggleHeaderRow"
        << "<table><tbody><tr>" + cell("td", "a") + cell("td", "b") + "</tr><tr>" + cell("td", "c") + cell("td", "d") + "</tr></tbody></table>";
    // The paragraph in front of the table gives the document something to keep once the table is
    // gone, so the expected body shows that nothing else was removed.
    QTest::newRow("tool deleteTable") << "<p>x</p>" + cells << inC << Step::Tool << "deleteTable" << "<p>x</p>";

    const QString empty = "<p></p>";
    const QString start = "ed.commands.focus('start');";
    // Each text is typed key by key into an empty paragraph. The marker characters must vanish
    // from the result and the text after them must stay; for marks within a line, the text typed
    // after the closing marker must be plain again.
    const struct { const char* typed; const char* expected; } rules[] = {
        {"# Title", "<h1>Title</h1>"},
        {"## Sub", "<h2>Sub</h2>"},
        {"### Small", "<h3>Small</h3>"},
        {"- item", "<ul><li><p>item</p></li></ul>"},
        {"* item", "<ul><li><p>item</p></li></ul>"},
        {"1. first", "<ol><li><p>first</p></li></ol>"},
        {"[ ] todo", "<ul data-type=\"taskList\"><li data-checked=\"false\" data-type=\"taskItem\"><p>todo</p></li></ul>"},
        {"[x] done", "<ul data-type=\"taskList\"><li data-checked=\"true\" data-type=\"taskItem\"><p>done</p></li></ul>"},
        {"> quoted", "<blockquote><p>quoted</p></blockquote>"},
        {"``` code", "<pre><code>code</code></pre>"},
        {"---", "<hr><p></p>"},
        {"a **bold** b", "<p>a <strong>bold</strong> b</p>"},
        {"a *it* b", "<p>a <em>it</em> b</p>"},
        {"a `code` b", "<p>a <code>code</code> b</p>"},
        {"a ~~gone~~ b", "<p>a <s>gone</s> b</p>"},
    };
    for (const auto& r : rules)
        QTest::newRow(qPrintable(QStringLiteral("typed \"%1\"").arg(r.typed))) << empty << start << Step::Typed << r.typed << r.expected;

    // Definition lists: the toolbar makes and removes one; Enter and Backspace move between terms and details.
    QTest::newRow("tool descriptionList") << hello << all << Step::Tool << "descriptionList" << "<dl><dt>hello world</dt><dd><p></p></dd></dl>";
    // The selection starts in the middle of the first paragraph and ends in the list, but whole
    // blocks are converted: the first becomes the term, and all the others go together into one
    // details block, the nested list unchanged.
    QTest::newRow("tool descriptionList, more blocks") << "<p>term</p><p>one</p><ul><li><p>two</p></li></ul>"
        << "ed.commands.setTextSelection({ from: 2, to: kxPos('two') });" << Step::Tool << "descriptionList"
        << "<dl><dt>term</dt><dd><p>one</p><ul><li><p>two</p></li></ul></dd></dl>";
    // The caret touches just one of the detail paragraphs, and still the whole list is taken
    // apart, term included.
    QTest::newRow("tool descriptionList off") << "<dl><dt>term</dt><dd><p>one</p><p>two</p></dd></dl>"
        << "ed.commands.setTextSelection(kxPos('one'));" << Step::Tool << "descriptionList" << "<p>term</p><p>one</p><p>two</p>";
    const QString dl = "<dl><dt>a</dt><dd><p>b</p></dd></dl>";
    const QString afterB = "ed.commands.setTextSelection(kxPos('b') + 1);";
    // A newline in the typed text stands for Enter. Three of them and x, typed after b, go like
    // this: the first adds an empty line to the details, the second turns that line into an empty
    // term, the third leaves the list, and x lands in a paragraph after it. Position 6 in the last
    // entry is inside the empty details paragraph: the list's content begins at 1, the term's at
    // 2, a ends at 3, and entering the details and then their paragraph gives 5 and 6.
    const struct { const char* name; const char* start; const char* select; const char* typed; const char* expected; } dlKeys[] = {
        {"Enter in a term opens its details", "<dl><dt>Term</dt></dl>", "ed.commands.setTextSelection(kxPos('Term') + 4);", "\nfirst",
         "<dl><dt>Term</dt><dd><p>first</p></dd></dl>"},
        {"Enter inside a term moves the rest into details", "<dl><dt>Termdetails</dt></dl>", "ed.commands.setTextSelection(kxPos('details'));", "\n",
         "<dl><dt>Term</dt><dd><p>details</p></dd></dl>"},
        {"Enter at the start of a term moves it down", "", "ed.commands.setTextSelection(kxPos('a'));", "\nz",
         "<dl><dt></dt><dt>za</dt><dd><p>b</p></dd></dl>"},
        {"Enter in details adds a line", "", "", "\nc", "<dl><dt>a</dt><dd><p>b</p><p>c</p></dd></dl>"},
        {"Enter on an empty last line starts a term", "", "", "\n\nc", "<dl><dt>a</dt><dd><p>b</p></dd><dt>c</dt></dl>"},
        {"Enter in an empty term leaves the list", "", "", "\n\n\nx", "<dl><dt>a</dt><dd><p>b</p></dd></dl><p>x</p>"},
        {"Enter in empty details leaves the list", "<dl><dt>a</dt></dl>", "ed.commands.setTextSelection(kxPos('a') + 1);", "\n\nx",
         "<dl><dt>a</dt></dl><p>x</p>"},
        {"Enter in empty details amid the list splits it", "<dl><dt>a</dt><dd><p></p></dd><dt>c</dt></dl>", "ed.commands.setTextSelection(6);", "\nx",
         "<dl><dt>a</dt></dl><p>x</p><dl><dt>c</dt></dl>"},
    };
    for (const auto& k : dlKeys) {
        // An entry whose first character is the terminator takes the default, the one-term list or
        // the caret just after b, so entries spell out only what differs.
        QTest::newRow(k.name) << (*k.start ? QString::fromUtf8(k.start) : dl) << (*k.select ? QString::fromUtf8(k.select) : afterB)
                              << Step::Typed << QString::fromUtf8(k.typed) << QString::fromUtf8(k.expected);
    }
    // Backspace undoes the structure one step at a time, depending on where the caret is: a later
    // term becomes one more paragraph of the details before it, the first term leaves the list,
    // and details run into their term.
    QTest::newRow("Backspace at a term after details") << "<dl><dt>a</dt><dd><p>b</p></dd><dt>c</dt></dl>" << "ed.commands.setTextSelection(kxPos('c'));"
        << Step::Shortcut << "Backspace" << "<dl><dt>a</dt><dd><p>b</p><p>c</p></dd></dl>";
    QTest::newRow("Backspace at the first term") << dl << "ed.commands.setTextSelection(kxPos('a'));"
        << Step::Shortcut << "Backspace" << "<p>a</p><dl><dd><p>b</p></dd></dl>";
    QTest::newRow("Backspace at details joins the term") << dl << "ed.commands.setTextSelection(kxPos('b'));"
        << Step::Shortcut << "Backspace" << "<dl><dt>ab</dt></dl>";

    QTest::newRow("key Ctrl+B") << hello << all << Step::Shortcut << "Ctrl+B" << "<p><strong>hello world</strong></p>";
    QTest::newRow("key Ctrl+Shift+8") << hello << all << Step::Shortcut << "Ctrl+Shift+8" << "<ul><li><p>hello world</p></li></ul>";
    QTest::newRow("key Ctrl+Alt+2") << hello << all << Step::Shortcut << "Ctrl+Alt+2" << "<h2>hello world</h2>";
    // The insertion is made by the row's selection script, so that the shortcut finds one step to
    // take back.
    QTest::newRow("key Ctrl+Z") << "<p>hello</p>" << "ed.commands.focus('end'); ed.commands.insertContent(' world');"
                                << Step::Shortcut << "Ctrl+Z" << "<p>hello</p>";
}

void tst_KXNoteEditor::editingStoresHtml()
{
    QFETCH(QString, start);
    QFETCH(QString, select);
    QFETCH(Step, step);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    const QString pageId = newNote(start);
    QVERIFY(!pageId.isEmpty());
    QVERIFY(open(pageId));
    // Kept to prove later that a save really took place. In the undo rows the body ends up as it
    // began, so comparing the text alone could not tell a save from no save.
    const int nVersion = stored(pageId).value("version").toInt();
    // The page's policy must not get in the editor's way (an inline style it refuses).
    js("window.kxViolations = []; document.addEventListener('securitypolicyviolation', function (e) {"
       " window.kxViolations.push(e.violatedDirective + ' ' + e.blockedURI); });");
    // The focus comes before the selection script, so the row's own selection is the last thing to
    // place the caret.
    QVERIFY(focusEditor());
    ed(select);
    switch (step) {
    case Step::Tool:
        // The comma expression clicks and then yields true. A button that is not in the toolbar or
        // is not displayed yields false, so a tool the user could not reach fails its row instead
        // of being clicked unseen.
        QVERIFY2(js(QStringLiteral("var b = document.querySelector('#toolbar [data-cmd=%1]');"
                                   " b && getComputedStyle(b).display !== 'none' ? (b.click(), true) : false").arg(input)).toBool(),
                 "the button is not shown");
        break;
    case Step::Typed: {
        // A line break in the text is a press of Enter.
        const QStringList lines = input.split(QLatin1Char('\n'));
        // Enter is pressed between the parts and not before the first one. A text that starts with
        // a newline splits into an empty part and the rest, so it begins with Enter.
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(keyTarget(), Qt::Key_Return);
            QTest::keyClicks(keyTarget(), lines.at(i));
        }
        break;
    }
    case Step::Shortcut: {
        const QKeySequence sequence(input);
        QTest::keySequence(keyTarget(), sequence);
        break;
    }
    case Step::Script:
        ed(input);
        break;
    }
    // Each poll also pushes the save, so the test need not wait for the autosave. Both halves are
    // needed: an untouched page answers "clean" too, which would pass before the keys had reached
    // the editor, and the state text shows that a save was completed.
    QTRY_COMPARE_WITH_TIMEOUT(js("kxNoteFlush() + '|' + document.getElementById('state').textContent").toString(),
                              QStringLiteral("clean|Saved"), 10000);
    QCOMPARE(storedBody(pageId), expected);
    QVERIFY(stored(pageId).value("version").toInt() > nVersion);
    // The listener was added after the page was ready, so this covers what the action itself set
    // off, not the loading of the page.
    QCOMPARE(js("window.kxViolations.join('; ')").toString(), QString());
}

void tst_KXNoteEditor::storedFormsOpenUnchanged_data()
{
    QTest::addColumn<QString>("html");
    // One row for each entry of the shared table of stored forms, named as it is there.
    for (const KXEditorForm& form : kxEditorForms)
        QTest::newRow(form.name) << QString::fromUtf8(form.html);
}

// What the editor writes, the service keeps and the editor opens and writes again as is.
void tst_KXNoteEditor::storedFormsOpenUnchanged()
{
    QFETCH(QString, html);
    const QString pageId = newNote(html);
    QVERIFY(!pageId.isEmpty());
    // Checked before the page is opened, so that a difference found later comes from the editor
    // and not from how the service stored the note.
    QCOMPARE(storedBody(pageId), html);
    QVERIFY(open(pageId));
    QCOMPARE(ed("ed.getHTML()").toString(), html);
    // Written back through a save, it stays the same.
    ed("ed.commands.setContent(ed.getHTML(), true);");
    // The second argument of setContent makes the editor report the change although the content is
    // equal. Without that report there would be nothing to save, and the flush would answer
    // "clean".
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('state').textContent").toString(), QStringLiteral("Saved"), 10000);
    QCOMPARE(storedBody(pageId), html);
}

void tst_KXNoteEditor::olderNotesKeepTheirMeaning_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // What the earlier editable page and the seeded notes hold.
    QTest::newRow("b i u tags") << "<b>bold</b> <i>it</i> <u>under</u>" << "<p><strong>bold</strong> <em>it</em> <u>under</u></p>";
    // The page reads the old markup loosely: bare text before the first div becomes a paragraph of
    // its own, and a div holding just a line break stays visible as an empty line.
    QTest::newRow("divs of the earlier page") << "first<div>second</div><div><br></div><div>third</div>"
                                              << "<p>first</p><p>second</p><p><br></p><p>third</p>";
    QTest::newRow("strike and del") << "<p><strike>a</strike> <del>b</del></p>" << "<p><s>a</s> <s>b</s></p>";
    QTest::newRow("plain list items") << "<ul><li>one</li><li>two</li></ul>" << "<ul><li><p>one</p></li><li><p>two</p></li></ul>";
    QTest::newRow("table without body") << "<table><tr><td>x</td></tr></table>"
                                        << "<table><tbody><tr><td colspan=\"1\" rowspan=\"1\"><p>x</p></td></tr></tbody></table>";
    QTest::newRow("check list as the editor library writes it")
        << "<ul data-type=\"taskList\"><li data-checked=\"true\" data-type=\"taskItem\"><label><input type=\"checkbox\" checked=\"checked\">"
           "<span></span></label><div><p>x</p></div></li></ul>"
        << "<ul data-type=\"taskList\"><li data-checked=\"true\" data-type=\"taskItem\"><p>x</p></li></ul>";
    QTest::newRow("heading 5") << "<h5>five</h5>" << "<h5>five</h5>";
    // White space between block tags is layout of the source and is dropped; the next row shows
    // that inside a code block the same characters are content and are kept.
    QTest::newRow("line breaks between tags") << "<h1>head</h1>\n<ul>\n  <li><p>one</p></li>\n  <li><p>two</p></li>\n</ul>\n<p>after</p>\n"
                                              << "<h1>head</h1><ul><li><p>one</p></li><li><p>two</p></li></ul><p>after</p>";
    QTest::newRow("line breaks inside a code block") << "<pre><code>one\ntwo\n  three</code></pre>" << "<pre><code>one\ntwo\n  three</code></pre>";
    QTest::newRow("spans and classes") << "<p><span class=\"x\">kept text</span></p>" << "<p>kept text</p>";
    // A term may hold marks and line breaks, so both code pieces survive with the break between
    // them, while the span, the ids and the classes around them go.
    QTest::newRow("definition list from a manual")
        << "<dl class=\"variablelist\"><dt id=\"opt-a\"><span class=\"term\"><code class=\"option\">-a</code><br>"
           "<code class=\"option\">--all</code></span></dt><dd><p>Dump <em>all</em>.</p></dd></dl>"
        << "<dl><dt><code>-a</code><br><code>--all</code></dt><dd><p>Dump <em>all</em>.</p></dd></dl>";
    QTest::newRow("definition details of plain text") << "<dl><dt>a</dt><dd>text <b>b</b></dd></dl>" << "<dl><dt>a</dt><dd><p>text <strong>b</strong></p></dd></dl>";
    QTest::newRow("paragraph in a term") << "<dl><dt><p>a</p></dt><dd><p>b</p></dd></dl>" << "<dl><dt>a</dt><dd><p>b</p></dd></dl>";
    QTest::newRow("definition list between line breaks") << "<dl>\n  <dt>a</dt>\n  <dd>\n    <p>b</p>\n  </dd>\n</dl>"
                                                         << "<dl><dt>a</dt><dd><p>b</p></dd></dl>";
    // The earlier page pasted images inline: the service keeps them as the page's attachments.
    QTest::newRow("data image") << "<p>pic <img src=\"data:image/png;base64,iVBORw0KGgo=\"></p>"
                                << "<p>pic</p><img src=\"../attachments/ID\">";
}

void tst_KXNoteEditor::olderNotesKeepTheirMeaning()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const QString pageId = newNote(html);
    QVERIFY(!pageId.isEmpty());
    QVERIFY(open(pageId));
    // The service picks the attachment's id, so it cannot be written into the expected text. The
    // replacement maps any hexadecimal id to ID: ../attachments/3fa9" becomes ../attachments/ID",
    // which is then comparable.
    static const QRegularExpression attachmentId(QStringLiteral("\\.\\./attachments/[0-9a-f]+\""));
    QCOMPARE(ed("ed.getHTML()").toString().replace(attachmentId, QStringLiteral("../attachments/ID\"")), expected);
    // Opening alone changes nothing on the service.
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
}

void tst_KXNoteEditor::definitionListsKeptThroughThePage_data()
{
    QTest::addColumn<QString>("how");      // "open": the stored body, edited after it; "paste": pasted into <p>start</p>
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected"); // stored after the save, and shown when opened again

    // Options as a manual's page holds them: terms of several code marks, nested lists,
    // code blocks in details.
    const QString manual = "<h2>Options</h2><dl class=\"variablelist\"><dt id=\"a\"><span class=\"term\"><code class=\"option\">-a</code><br>"
                           "<code class=\"option\">--data-only</code></span></dt><dd onclick=\"x()\"><p>Dump only the <em>data</em>.</p>"
                           "<dl><dt>nested</dt><dd><p>inner</p></dd></dl></dd><dt><span class=\"term\"><code class=\"option\">-b</code></span></dt>"
                           "<dd><p>Large objects.</p><pre class=\"programlisting\">pg_dump -b</pre></dd></dl><p>end</p>";
    // The same content in the editor's own form: ids, classes, spans and the click handler are
    // gone, and the preformatted block has gained its inner code tag.
    const QString kept = "<h2>Options</h2><dl><dt><code>-a</code><br><code>--data-only</code></dt><dd><p>Dump only the <em>data</em>.</p>"
                         "<dl><dt>nested</dt><dd><p>inner</p></dd></dl></dd><dt><code>-b</code></dt>"
                         "<dd><p>Large objects.</p><pre><code>pg_dump -b</code></pre></dd></dl><p>end</p>";
    // The edit is made in the paragraph after the list, so the list itself must come through the
    // save without having been touched. The text is copied first because replace() and remove()
    // change the string they are called on.
    QTest::newRow("opened and saved") << "open" << manual << QString(kept).replace("<p>end</p>", "<p>end!</p>");
    // Pasted after text, the list's first term stays a term; a piece of one term is text.
    QTest::newRow("pasted") << "paste" << QString(manual).remove("<h2>Options</h2>") << "<p>start</p>" + QString(kept).remove("<h2>Options</h2>");
    QTest::newRow("pasted piece of a term") << "paste" << "<dl><dt>ed text</dt></dl>" << "<p>started text</p>";
}

// A definition list opened in the page, edited around and saved, or pasted into it, is
// stored with all its terms and details and opens again the same.
void tst_KXNoteEditor::definitionListsKeptThroughThePage()
{
    QFETCH(QString, how);
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // For a paste the note starts with its own paragraph, which the expected texts contain as
    // well, joined or standing before the list.
    const QString pageId = newNote(how == QLatin1String("open") ? html : QStringLiteral("<p>start</p>"));
    QVERIFY(!pageId.isEmpty());
    QVERIFY(open(pageId));
    if (how == QLatin1String("open")) {
        // The paragraph's text is three characters long, so this position is right behind it, and
        // "end" becomes "end!".
        ed("ed.commands.insertContentAt(kxPos('end') + 3, '!');");
    } else {
        // The HTML is passed as a one-element JSON array indexed with [0], so that quotes and
        // backslashes in it stay valid in the script. The plain text offered beside it is a mere
        // x: if the editor took that instead of the HTML, the stored body would show it at once.
        ed(QStringLiteral("ed.commands.focus('end'); var dt = new DataTransfer(); dt.setData('text/html', %1[0]); dt.setData('text/plain', 'x');"
                          " document.querySelector('#body .ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));")
               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact))));
    }
    // The first answer has to be "saving", which proves that the edit or paste was noticed as a
    // change before the test waits for the clean state.
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(js("kxNoteFlush() + '|' + document.getElementById('state').textContent").toString(),
                              QStringLiteral("clean|Saved"), 10000);
    QCOMPARE(storedBody(pageId), expected);
    // Opening the stored result once more shows that the form written is one the page reads back
    // without altering it.
    QVERIFY(open(pageId));
    QCOMPARE(ed("ed.getHTML()").toString(), expected);
}

void tst_KXNoteEditor::tickedBoxPersistsAcrossReload()
{
    const QString pageId = newNote("<ul data-type=\"taskList\"><li data-checked=\"false\" data-type=\"taskItem\"><p>buy milk</p></li>"
                                   "<li data-checked=\"false\" data-type=\"taskItem\"><p>call home</p></li></ul>");
    QVERIFY(open(pageId));
    // Ticks the second box by a click in the page, after making sure there are two and the first
    // is not ticked. Leaving the first alone lets the comparison below show that the right item
    // was changed.
    QVERIFY(js("var c = document.querySelectorAll('#body input[type=checkbox]'); c.length === 2 && !c[0].checked && (c[1].click(), true)").toBool());
    // No flush is called here: the tick has to reach the service by the page's own autosave.
    QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId),
        QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"false\" data-type=\"taskItem\"><p>buy milk</p></li>"
                       "<li data-checked=\"true\" data-type=\"taskItem\"><p>call home</p></li></ul>"), 10000);
    QVERIFY(open(pageId));
    QCOMPARE(js("Array.prototype.map.call(document.querySelectorAll('#body input[type=checkbox]'), function (c) { return c.checked; }).join()").toString(),
             QStringLiteral("false,true"));
}

void tst_KXNoteEditor::readOnlyShareCannotBeChanged()
{
    QString pageId;
    const QJsonArray shares = m_alice->get("pages/shares?start=0&length=100").data().value("shares").toArray();
    // The shared note comes from the service's demo data and is found by its title. If no title
    // matches, the id stays empty and the check after the loop fails.
    for (const QJsonValue& share : shares) {
        if (share.toObject().value("title").toString() == QLatin1String("Quarterly report"))
            pageId = share.toObject().value("page_id").toString();
    }
    QVERIFY(!pageId.isEmpty());
    const QJsonObject before = stored(pageId);
    QVERIFY(open(pageId));
    // offsetParent is null for an element that is not rendered, so this asks whether the toolbar
    // and the save button are hidden and not just disabled.
    QCOMPARE(js("document.getElementById('toolbar').offsetParent === null && document.getElementById('save').offsetParent === null").toBool(), true);
    QCOMPARE(js("document.querySelector('#body .ProseMirror').isContentEditable").toBool(), false);
    QCOMPARE(js("document.getElementById('title').disabled").toBool(), true);
    QCOMPARE(js("document.getElementById('state').textContent").toString(), QStringLiteral("Read-only"));
    // Keys and a tick of a box change nothing, and there is nothing to save.
    keyTarget()->setFocus();
    js("var b = document.querySelector('#body .ProseMirror'); b.focus();"
       " var c = document.querySelector('#body input[type=checkbox]'); if (c) c.click();");
    QTest::keyClicks(keyTarget(), "# typed");
    QTest::keySequence(keyTarget(), QKeySequence("Ctrl+B"));
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
    // The comparison is with the body read before the page was opened, so it shows both that
    // opening left the text alone and that the keys and the click did.
    QCOMPARE(ed("ed.getHTML()").toString(), before.value("body").toString());
    QCOMPARE(stored(pageId).value("version"), before.value("version"));
}

void tst_KXNoteEditor::flushAndEventsFollowTheEdits()
{
    const QString pageId = newNote("<p>start</p>");
    QVERIFY(open(pageId));
    recordEvents();
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
    // Nothing to undo in a note just opened.
    QCOMPARE(js("document.querySelector('[data-cmd=undo]').disabled + ',' + document.querySelector('[data-cmd=redo]').disabled").toString(),
             QStringLiteral("true,true"));
    // Both letters go in at the same position, the second in front of the first: "start" becomes
    // "astart" and then "bastart", which is the body compared below.
    ed("ed.commands.insertContentAt(1, 'a'); ed.commands.insertContentAt(1, 'b');");
    QCOMPARE(js("document.querySelector('[data-cmd=undo]').disabled").toBool(), false);
    QCOMPARE(events(), QStringList{"dirty"});   // once, not per change
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    // A second flush while the save is on its way gives the same answer and starts no second
    // round: the event list below still holds a single "saved".
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(events(), (QStringList{"dirty", "saved"}), 10000);
    QCOMPARE(storedBody(pageId), QStringLiteral("<p>bastart</p>"));
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
    // The next change after a save is reported again; with the service gone the save fails
    // with a reason, and the text is kept.
    m_service.stop();
    // Made in the page that is already open, since no page could be loaded while the service is
    // stopped. The recorder is also still the same, so the new events follow the two earlier ones.
    ed("ed.commands.insertContentAt(1, 'c');");
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(events(), (QStringList{"dirty", "saved", "dirty", "error:unreachable"}), 20000);
    QCOMPARE(js("document.getElementById('state').textContent").toString(),
             QStringLiteral("Not saved: the note service cannot be reached; retrying by itself"));
    // The tests after this one need the service again. The token and the client built on it date
    // from before the stop, so a new login replaces both.
    QVERIFY(m_service.restart());
    m_token = m_service.login("alice").value("token").toString();
    QVERIFY(!m_token.isEmpty());
    m_alice.reset(new KXTestHttpClient(m_service.baseUrl(), m_token));
}

void tst_KXNoteEditor::saveFailuresNameTheirReason_data()
{
    QTest::addColumn<int>("fault");   // a KXFaultProxy::Fault, or -1: the service is gone
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("state");
    // Tells the two kinds of failure apart. If the save was carried out and its answer spoiled,
    // the service already has the new text although the page says "Not saved"; otherwise it still
    // has the old one.
    QTest::addColumn<bool>("reached");   // the save reached the service, only its answer was lost
    QTest::newRow("token refused") << int(KXFaultProxy::Unauthorized) << "signin" << "Not saved: sign-in needed" << false;
    QTest::newRow("answer not understood") << int(KXFaultProxy::Malformed) << "service" << "Not saved: the note service refused it; retrying by itself" << true;
    QTest::newRow("service unreachable") << -1 << "unreachable" << "Not saved: the note service cannot be reached; retrying by itself" << false;
}

// A failed save names its reason to the host and on the state line, keeps the text, and
// goes through once the service answers again.
void tst_KXNoteEditor::saveFailuresNameTheirReason()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QFETCH(QString, state);
    QFETCH(bool, reached);
    // Only the page goes through the proxy. newNote() and storedBody() speak to the service
    // itself, so the test can prepare the note and look at its stored state while the page is cut
    // off.
    KXFaultProxy proxy;
    QVERIFY(proxy.start(m_service.port()));
    const QString pageId = newNote("<p>kept</p>");
    // The page must be fully loaded before the fault is set, for the loading goes through the same
    // proxy. The fault is then limited to this page's own save address.
    QVERIFY(open(pageId, proxy.baseUrl() + QStringLiteral("page/")));
    recordEvents();
    if (fault < 0)
        QVERIFY(proxy.pause());
    else
        proxy.setFault(KXFaultProxy::Fault(fault), "page-api/" + pageId);
    ed("ed.commands.insertContentAt(1, 'new ');");
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    // Looks for the reason anywhere in the list and not for an exact list, because the page may
    // retry and report the failure more than once.
    QTRY_VERIFY_WITH_TIMEOUT(events().contains("error:" + reason), 20000);
    QCOMPARE(js("document.getElementById('state').textContent").toString(), state);
    // The host is asked for a new token if and only if the reason is the sign-in; the other
    // failures must not set this off.
    QCOMPARE(events().contains(QStringLiteral("tokenInvalid")), reason == QLatin1String("signin"));
    QCOMPARE(ed("ed.getHTML()").toString(), QStringLiteral("<p>new kept</p>"));
    QCOMPARE(storedBody(pageId), reached ? QStringLiteral("<p>new kept</p>") : QStringLiteral("<p>kept</p>"));
    // The text is already on the service in this case, so the recovery steps below, which wait for
    // it to arrive, would prove nothing.
    if (reached)
        return;

    if (fault < 0)
        QVERIFY(proxy.resume());
    else
        proxy.clearFault();
    if (reason == QLatin1String("signin"))
        m_view->resetPage(m_token);   // what the host does on tokenInvalid: the page saves again by itself
    else
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    // Recovery is judged by the service's copy first and the state line second, as the page can
    // say "Saved" only after the answer has come back.
    QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), QStringLiteral("<p>new kept</p>"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('state').textContent").toString(), QStringLiteral("Saved"), 5000);
}

void tst_KXNoteEditor::pageSpeaksTheHostLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("texts");
    // The texts stand in the order in which the script below collects them: title placeholder,
    // save button, bold tip, table tip and state line.
    QTest::newRow("Chinese") << "ZH" << "无标题|保存|加粗 (Ctrl+B)|插入表格|只读";
    QTest::newRow("English") << "EN" << "No Title|Save|Bold (Ctrl+B)|Insert table|Read-only";
}

void tst_KXNoteEditor::pageSpeaksTheHostLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, texts);
    const QString other = language == QLatin1String("ZH") ? QStringLiteral("EN") : QStringLiteral("ZH");
    kxAppInfo* appInfo = IKXSingleton<kxAppInfo>::getInstance();
    QString pageId;
    const QJsonArray shares = m_alice->get("pages/shares?start=0&length=100").data().value("shares").toArray();
    for (const QJsonValue& share : shares) {
        if (share.toObject().value("title").toString() == QLatin1String("Quarterly report"))
            pageId = share.toObject().value("page_id").toString();
    }
    QVERIFY(!pageId.isEmpty());
    // The last text is the state line, which says "Read-only" for a note shared without the right
    // to edit. That is why this test opens the demo share and not a note of alice's own.
    const QString shown = "[document.getElementById('title').placeholder, document.getElementById('save').textContent,"
                          " document.querySelector('[data-cmd=bold]').title, document.querySelector('[data-cmd=table]').title,"
                          " document.getElementById('state').textContent].join('|')";

    // A page opened in the host's language.
    appInfo->setAppInfo(kxAppInfo::Language, language);
    m_view->resetLanguage(m_token);
    QVERIFY(open(pageId));
    // Opening a page takes seconds on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(js(shown).toString(), texts, 15000);
    // A page already shown follows resetLanguage and a language change event.
    appInfo->setAppInfo(kxAppInfo::Language, other);
    m_view->resetLanguage(m_token);
    // Waits until the other language shows, so that the switch back is a real change. Otherwise
    // the final comparison could pass on texts that had never been replaced.
    QTRY_VERIFY_WITH_TIMEOUT(js(shown).toString() != texts, 5000);
    appInfo->setAppInfo(kxAppInfo::Language, language);
    // This switch back goes without resetLanguage(), so the event alone has to make the view
    // update the page. sendEvent() delivers it before returning and does not take ownership, so a
    // local object will do.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_view.get(), &change);
    QTRY_COMPARE_WITH_TIMEOUT(js(shown).toString(), texts, 5000);
    QCOMPARE(js("document.documentElement.lang").toString(), language == QLatin1String("ZH") ? QStringLiteral("zh-CN") : QStringLiteral("en"));
    // Puts the shared language back, as the other tests expect English texts.
    appInfo->setAppInfo(kxAppInfo::Language, QStringLiteral("EN"));
    m_view->resetLanguage(m_token);
}

void tst_KXNoteEditor::pageFollowsTheTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("selector");
    QTest::newRow("light body text") << "light" << "#body p";
    // Each row names one element whose text is measured against its background. The note made by
    // the test contains a paragraph, a link, a term and details, so that every selector into the
    // body finds something.
    QTest::newRow("light title") << "light" << "#title";
    QTest::newRow("dark body text") << "dark" << "#body p";
    QTest::newRow("dark title") << "dark" << "#title";
    QTest::newRow("dark link") << "dark" << "#body a";
    QTest::newRow("light term") << "light" << "#body dt";
    QTest::newRow("dark term") << "dark" << "#body dt";
    QTest::newRow("dark details") << "dark" << "#body dd p";
    QTest::newRow("dark toolbar icon") << "dark" << "[data-cmd=bold]";
    QTest::newRow("dark state line") << "dark" << "#state";
}

void tst_KXNoteEditor::pageFollowsTheTheme()
{
    QFETCH(QString, theme);
    QFETCH(QString, selector);
    const bool bDark = theme == QLatin1String("dark");
    kxAppInfo* appInfo = IKXSingleton<kxAppInfo>::getInstance();
    const QString pageId = newNote("<p>Plain words for the eye to read</p>"
                                   "<p>See <a href=\"https://example.com/\">the linked page over here</a></p>"
                                   "<dl><dt>A term to read here</dt><dd><p>Its details to read over here</p></dd></dl>");
    QVERIFY(!pageId.isEmpty());
    const QString isDark = QStringLiteral("document.documentElement.classList.contains('dark')");

    // A page opened in the module's theme, then following a change of it.
    appInfo->setAppInfo(kxAppInfo::Theme, theme);
    m_view->resetTheme();
    QVERIFY(open(pageId));
    QTRY_COMPARE_WITH_TIMEOUT(js(isDark).toBool(), bDark, 5000);
    // A saved edit puts a text on the state line.
    ed("ed.commands.insertContentAt(1, 'Now ');");
    // The push brings the save forward; its "Saved" is the text that the state line row measures.
    js("kxNoteFlush()");
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('state').textContent").toString(), QStringLiteral("Saved"), 10000);
    // Changes to the other theme and back while the page is shown, so that both directions are
    // tested on a live page, whichever theme the row began with. It ends in the row's theme, the
    // one the pixels are checked for.
    appInfo->setAppInfo(kxAppInfo::Theme, bDark ? QStringLiteral("light") : QStringLiteral("dark"));
    m_view->resetTheme();
    QTRY_COMPARE_WITH_TIMEOUT(js(isDark).toBool(), !bDark, 5000);
    appInfo->setAppInfo(kxAppInfo::Theme, theme);
    m_view->resetTheme();
    QTRY_COMPARE_WITH_TIMEOUT(js(isDark).toBool(), bDark, 5000);

    // The pixels: a dark (or the unchanged white) background, and text standing out by 4.5:1.
    const QStringList box = js(QStringLiteral("(function(){ var r = document.querySelector(%1).getBoundingClientRect();"
                                              " return [r.left, r.top, r.width, r.height].map(Math.round).join(','); })()")
                                   .arg(QLatin1Char('\'') + selector + QLatin1Char('\'')))
                                .toString().split(QLatin1Char(','));
    QCOMPARE(box.size(), 4);
    // The rectangle is measured from the page's visible area, which starts at the corner of the
    // grabbed view, so the same numbers apply to the image. An element that is not shown has no
    // size and fails the next check.
    const QRect region(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    QVERIFY(!region.isEmpty());
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    QVERIFY(engine);
    QColor background;
    double ratio = 1.0;
    // Takes a fresh picture on each poll, as the colours may still be settling. It returns whether
    // the background is right and leaves the contrast in ratio as a side effect, so the value
    // checked afterwards belongs to the picture that passed.
    const auto measure = [&]() {
        ratio = kxTextContrast(engine->grab().toImage(), region, &background);
        // Lightness runs from 0 to 255, so below 60 leaves the theme some choice of dark shade,
        // while the light page must be exactly white.
        return bDark ? background.lightness() < 60 : background == QColor(Qt::white);
    };
    QVERIFY2(QTest::qWaitFor(measure, 5000), qPrintable(background.name()));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(selector, background.name()).arg(ratio)));
    // The theme is shared through the application info, so it is set back to light for the tests
    // that follow.
    appInfo->setAppInfo(kxAppInfo::Theme, QStringLiteral("light"));
    m_view->resetTheme();
}

void tst_KXNoteEditor::conflictKeepsTextAsDraft()
{
    const QString pageId = newNote("<p>base</p>");
    QVERIFY(open(pageId));
    // Someone else saves first.
    const QJsonObject page = stored(pageId);
    // This write names the current version and is accepted, which raises the version. The open
    // page still holds the earlier one, so its own save must now be refused.
    QCOMPARE(m_alice->putJson("page-api/" + KXTestHttpClient::segment(pageId),
                              {{"title", page.value("title")}, {"body", "<p>theirs</p>"}, {"version", page.value("version")}}).errCode(), 0);
    // The second argument makes the editor report the replacement as a change, without which the
    // page would have nothing to save.
    ed("ed.commands.setContent('<p>mine</p>', true);");
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('state').textContent").toString(),
                              QStringLiteral("Not saved: Changed elsewhere"), 10000);
    // The refused save must leave the other text in place: the page does not overwrite what it has
    // not seen.
    QCOMPARE(storedBody(pageId), QStringLiteral("<p>theirs</p>"));
    // Reload shows their version and offers mine back.
    QVERIFY(js("var r = document.getElementById('reloadNote'); r ? (r.click(), true) : false").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(ed("ed.getHTML()").toString(), QStringLiteral("<p>theirs</p>"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(js("!!document.getElementById('restoreDraft')").toBool(), 5000);
    js("document.getElementById('restoreDraft').click()");
    // Read at once and without polling, so a click on restore has to put the text back into the
    // editor before it returns.
    QCOMPARE(ed("ed.getHTML()").toString(), QStringLiteral("<p>mine</p>"));
    // The same text that was refused before now goes through, since the reload gave the page the
    // current version to save on.
    QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), QStringLiteral("<p>mine</p>"), 10000);
}

// Bob shares a note with alice for editing and stops while she has typed into it: the
// page stops trying to save, and her text becomes a note of her own on one click.
void tst_KXNoteEditor::endedShareKeepsTextAsOwnNote()
{
    // Bob needs a login and a client of his own, for the note must belong to someone else before
    // it can be shared with alice.
    const QJsonObject bobLogin = m_service.login("bob");
    KXTestHttpClient bob(m_service.baseUrl(), bobLogin.value("token").toString());
    const QJsonObject note = bob.post("documents", KXTestHttpClient::form({{"folder_id", bobLogin.value("app_folder_id").toString()},
                                                                           {"title", "bob's plan"}})).data();
    const QString pageId = note.value("page_id").toString();
    const QString sPage = "page-api/" + KXTestHttpClient::segment(pageId);
    // The version is fetched within the same call, as the write is refused without the current
    // one.
    QCOMPARE(bob.putJson(sPage, {{"title", "bob's plan"}, {"body", "<p>plan</p>"},
                                 {"version", bob.get(sPage).data().value("version")}}).errCode(), 0);
    QCOMPARE(bob.post("pages/" + KXTestHttpClient::segment(pageId) + "/share", "user=alice&permission=edit").errCode(), 0);

    QVERIFY(open(pageId));
    recordEvents();
    ed("ed.commands.setContent('<p>plan</p><p>alice adds</p>', true);");
    // The share ends after her change was made and before it is flushed, so the save meets a note
    // she may no longer write to.
    QCOMPARE(bob.del("pages/" + KXTestHttpClient::segment(pageId) + "/shares/alice").errCode(), 0);
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    QTRY_VERIFY_WITH_TIMEOUT(events().contains(QStringLiteral("error:service")), 10000);

    // The host found the share gone: no more tries, and the way to keep the text.
    m_view->shareEnded(pageId);
    // Kept as a string because the state line is read again at several stages, before and after
    // the text is kept as a new note.
    const QString state = "document.getElementById('state').textContent";
    QTRY_COMPARE_WITH_TIMEOUT(js(state).toString(), QStringLiteral("Not saved: this note is no longer shared with you"), 5000);
    QCOMPARE(js("document.getElementById('keepAsNote').textContent").toString(), QStringLiteral("Save as my note"));
    QCOMPARE(js("document.getElementById('save').disabled").toBool(), true);
    // Leaving now would lose the text: a flush says so instead of "clean".
    js("window.kxTestEvents = []");
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    // The list was emptied just before, so exactly this one event must follow the flush. It tells
    // the host that the text is still at risk.
    QTRY_COMPARE_WITH_TIMEOUT(events(), QStringList{QStringLiteral("error:service")}, 5000);

    js("document.getElementById('keepAsNote').click()");
    QTRY_COMPARE_WITH_TIMEOUT(js(state).toString(), QStringLiteral("Saved as a new note in My Notes"), 10000);
    // The first entry is the error from the flush above and is skipped. "kept" must come before
    // "saved", since it carries the new note's id.
    QCOMPARE(events().mid(1), (QStringList{QStringLiteral("kept"), QStringLiteral("saved")}));
    const QString keptPage = js("window.kxTestEvents.filter(function (e) { return e.event === 'kept'; })[0].keptPageId").toString();
    QVERIFY(!keptPage.isEmpty() && keptPage != pageId);
    // Read with alice's client, which shows that the new note is one she can open, and below that
    // she can edit it.
    const QJsonObject kept = stored(keptPage);
    QCOMPARE(kept.value("body").toString(), QStringLiteral("<p>plan</p><p>alice adds</p>"));
    QCOMPARE(kept.value("title").toString(), QStringLiteral("bob's plan"));
    QCOMPARE(kept.value("editable").toBool(), true);
    // Bob's note is as he left it; the draft is gone and the ended page takes no more edits.
    QCOMPARE(bob.get(sPage).data().value("body").toString(), QStringLiteral("<p>plan</p>"));
    // Drafts are stored under "kxnote-draft:" and the page id, taken decoded from the address. A
    // key that does not exist gives null in the page, which arrives here as an invalid QVariant.
    QCOMPARE(js("localStorage.getItem('kxnote-draft:' + decodeURIComponent(location.pathname.split('/').pop()))"), QVariant());
    QCOMPARE(ed("ed.isEditable").toBool(), false);
    QCOMPARE(js("document.getElementById('notice').hidden").toBool(), true);
}

void tst_KXNoteEditor::openingAnotherNoteSavesFirst_data()
{
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("small note") << 3;
    // Over the 64 KB the engine allows a request sent while a page goes away.
    QTest::newRow("note over 64 KB") << 1500;
}

// Typed, then at once another note opened: what was typed reaches the service, not
// only the draft, whatever the note's size.
void tst_KXNoteEditor::openingAnotherNoteSavesFirst()
{
    QFETCH(int, paragraphs);
    QString body;
    // Each paragraph takes 46 characters plus the digits of its number. For 1500 paragraphs that
    // is 69000 + 4890 = 73890 bytes, above 64 KB = 65536; three paragraphs come to 141.
    for (int i = 0; i < paragraphs; ++i)
        body += QStringLiteral("<p>paragraph %1 of a note that is being left</p>").arg(i);
    const QString pageId = newNote(body);
    const QString other = newNote("<p>the next note</p>");
    QVERIFY(open(pageId));
    ed("ed.commands.insertContentAt(1, 'typed just before leaving ');");
    // The host learns of the change a moment after the edit. Waiting for it makes sure that the
    // next open() meets a view which knows that there is something to save.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->hasUnsavedChanges(), 5000);
    QVERIFY(open(other));
    QVERIFY(!m_view->hasUnsavedChanges());
    // Read once and without polling: by the time the next note is ready, the text must already be
    // on the service.
    const QString stored = storedBody(pageId);
    QVERIFY2(stored.startsWith(QLatin1String("<p>typed just before leaving paragraph 0 ")), qPrintable(stored.left(80)));
    // The start of the body was checked above; counting the paragraphs shows that the rest was not
    // cut off on the way.
    QCOMPARE(stored.count(QLatin1String("<p>")), paragraphs);
}

void tst_KXNoteEditor::draftIsOfferedOnNextOpen_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("restored") << true;
    QTest::newRow("discarded") << false;
}

void tst_KXNoteEditor::draftIsOfferedOnNextOpen()
{
    QFETCH(bool, restore);
    const QString pageId = newNote("<p>base</p>");
    QVERIFY(open(pageId));
    // Typed while someone else saved: the save is refused and the text stays a draft.
    const QJsonObject page = stored(pageId);
    QCOMPARE(m_alice->putJson("page-api/" + KXTestHttpClient::segment(pageId),
                              {{"title", page.value("title")}, {"body", "<p>theirs</p>"}, {"version", page.value("version")}}).errCode(), 0);
    ed("ed.commands.setContent('<p>typed <strong>away</strong></p>', true);");
    QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
    // A script that reads this page's draft from the browser storage. The key is built from the
    // address shown, so it gives the right draft only while this note is open.
    const QString draft = "localStorage.getItem('kxnote-draft:' + decodeURIComponent(location.pathname.split('/').pop()))";
    QTRY_VERIFY_WITH_TIMEOUT(js(draft).toString().contains(QLatin1String("typed <strong>away</strong>")), 10000);

    // The next time the note is opened it is offered back.
    QVERIFY(open(newNote("<p>another note</p>")));
    QVERIFY(open(pageId));
    // The draft is not put in by itself: the editor first shows the stored text, and the choice is
    // left to the user.
    QCOMPARE(ed("ed.getHTML()").toString(), QStringLiteral("<p>theirs</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('notice').hidden").toBool(), false, 5000);
    QCOMPARE(js("document.getElementById('restoreDraft').textContent").toString(), QStringLiteral("Restore unsaved changes"));
    QCOMPARE(js("document.getElementById('discardDraft').textContent").toString(), QStringLiteral("Discard"));
    js(restore ? "document.getElementById('restoreDraft').click()" : "document.getElementById('discardDraft').click()");
    const QString expected = restore ? QStringLiteral("<p>typed <strong>away</strong></p>") : QStringLiteral("<p>theirs</p>");
    if (restore)
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), expected, 10000);
    // Either choice ends the draft. After a restore it goes once the text is saved, after a
    // discard at once, so it is not offered a second time.
    QTRY_COMPARE_WITH_TIMEOUT(js(draft), QVariant(), 5000);
    // Opened again, the note shows what the service holds.
    QVERIFY(open(pageId));
    QCOMPARE(ed("ed.getHTML()").toString(), expected);
    // The page's storage is the user's alone.
    const QFileInfo folder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kxnote/page-storage");
    QVERIFY(folder.isDir());
    // Only the bits for the group and for others are picked out and must all be off; what the
    // owner may do is left open.
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
}

void tst_KXNoteEditor::imagesFromPasteAndDrop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("message");
    QTest::newRow("pasted small png") << "paste" << 64 << "image/png" << true << "";
    QTest::newRow("dropped small jpeg") << "drop" << 64 << "image/jpeg" << true << "";
    // Over the body limit, well within the attachment limit.
    QTest::newRow("pasted larger than a body") << "paste" << 1100 * 1024 << "image/png" << true << "";
    QTest::newRow("pasted too large") << "paste" << 21 * 1024 * 1024 << "image/png" << false << "The image is larger than";
    QTest::newRow("dropped svg") << "drop" << 64 << "image/svg+xml" << false << "Only PNG, JPEG, GIF and WebP images can be added.";
}

void tst_KXNoteEditor::imagesFromPasteAndDrop()
{
    QFETCH(QString, how);
    QFETCH(int, bytes);
    QFETCH(QString, type);
    QFETCH(bool, added);
    QFETCH(QString, message);
    const QString pageId = newNote("<p>picture:</p>");
    QVERIFY(open(pageId));
    // Builds a file of the wanted size in the page, zeros after a few leading bytes chosen by the
    // type, and hands it over in a made-up paste or drop event. The file name tells nothing about
    // the type. A drop also needs a place, so it is aimed just inside the right edge of the first
    // paragraph. The first arg() fills the size, the second fills the type and the way together.
    ed(QStringLiteral("ed.commands.focus('end'); var dt = new DataTransfer();"
                      " var bytes = new Uint8Array(%1); var magic = '%2' === 'image/jpeg' ? [0xff, 0xd8, 0xff]"
                      "   : [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]; bytes.set(magic);"
                      " dt.items.add(new File([bytes], 'p.img', { type: '%2' }));"
                      " var target = document.querySelector('#body .ProseMirror');"
                      " if ('%3' === 'paste') target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));"
                      " else { var r = target.querySelector('p').getBoundingClientRect();"
                      "   target.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true, clientX: r.right - 2, clientY: r.top + 4 })); }")
           .arg(bytes).arg(type, how));
    if (added) {
        QTRY_VERIFY_WITH_TIMEOUT(ed("ed.getHTML()").toString().contains(QStringLiteral("<img src=\"")), 10000);
        const QString src = ed("ed.getJSON().content.filter(function (n) { return n.type === 'image'; })[0].attrs.src").toString();
        // The image is an attachment of the page; the body only refers to it.
        QVERIFY2(src.startsWith(QStringLiteral("../attachments/")), qPrintable(src));
        // The address in the note is relative to the page, so "../" is cut off to get the path
        // under the service's base. Fetching it with alice's client and comparing the length shows
        // that the whole image was uploaded.
        const KXTestHttpReply image = m_alice->get(src.mid(3));
        QCOMPARE(image.body.size(), bytes);
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), ed("ed.getHTML()").toString(), 10000);
    } else {
        // Compares just the beginning, as the message for a large image goes on after the words
        // given in the row.
        QTRY_VERIFY_WITH_TIMEOUT(js("document.getElementById('state').textContent").toString().startsWith(message), 5000);
        QVERIFY(!ed("ed.getHTML()").toString().contains(QStringLiteral("<img")));
        // A refused image must not count as an edit, so there is nothing to save afterwards.
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
    }
}

void tst_KXNoteEditor::largeNoteWhileLoading_data()
{
    QTest::addColumn<QString>("keys");    // typed, or a key sequence when it starts with "Ctrl+"
    QTest::addColumn<QString>("then");    // what happens next, still while loading
    QTest::addColumn<QString>("expected");   // the whole note in the editor and on the service

    const QString note = slicedNote(QStringLiteral("mine"));
    // The three characters replaced are the opening tag, so "<p>0 mine" becomes "<p>Hi 0 mine",
    // just what typing at position 1 gives.
    const QString typed = QString(note).replace(0, 3, QStringLiteral("<p>Hi "));
    QTest::newRow("typed at the start, Ctrl+S") << "Hi " << "Ctrl+S" << typed;
    QTest::newRow("typed at the start, flushed by the host") << "Hi " << "flush" << typed;
    QTest::newRow("typed at the start, autosaved") << "Hi " << "autosave" << typed;
    QTest::newRow("typed, undone once all is in") << "Hi " << "undo" << note;
    QTest::newRow("typed, draft written") << "Hi " << "draft" << typed;
    QTest::newRow("typed, page closed") << "Hi " << "reopen" << typed;
    QTest::newRow("nothing typed, opened again") << "" << "reopen" << note;
    QTest::newRow("nothing typed, language changed") << "" << "language" << note;
    QTest::newRow("nothing typed, made read-only") << "" << "readOnly" << note;
    QTest::newRow("typed, changed elsewhere, reloaded") << "Hi " << "conflict" << slicedNote(QStringLiteral("theirs"));
    // The steps are separated by a bar. Selecting all has to cover the blocks that are still to
    // come as well; if the page took just the loaded ones, the rest would turn up behind the x.
    QTest::newRow("select all, typed") << "Ctrl+A|x" << "" << "<p>x</p>";
    QTest::newRow("to the end, typed") << "Ctrl+End|!" << "" << note.chopped(4) + QStringLiteral("!</p>");
}

// A large note is editable once its start is in and the rest follows; nothing typed
// meanwhile is lost, and nothing saved, flushed or kept as a draft is ever cut short.
void tst_KXNoteEditor::largeNoteWhileLoading()
{
    QFETCH(QString, keys);
    QFETCH(QString, then);
    QFETCH(QString, expected);
    const QString note = slicedNote(QStringLiteral("mine"));
    const QString pageId = newNote(note);
    QVERIFY(!pageId.isEmpty());
    QCOMPARE(storedBody(pageId), note);

    // The page holds the rest of the note back until the test lets it go on (the engine
    // starts with the first page shown).
    if (!m_view->findChild<QWebEngineView*>())
        QVERIFY(open(newNote(QStringLiteral("<p>first</p>"))));
    QWebEngineView* engine = m_view->findChild<QWebEngineView*>();
    QVERIFY(engine);
    // Sets a flag before any script of a new document runs, and in the world that the page's own
    // scripts use, so the page sees it when it starts to load the note in parts. It stays
    // installed for every page opened during the row.
    QWebEngineScript hold;
    hold.setName(QStringLiteral("kxTestHoldSlices"));
    hold.setInjectionPoint(QWebEngineScript::DocumentCreation);
    hold.setWorldId(QWebEngineScript::MainWorld);
    hold.setSourceCode(QStringLiteral("window.kxNoteHoldSlices = true;"));
    engine->page()->scripts().insert(hold);
    // Runs on every way out, including the return hidden in a failed check. Otherwise the notes
    // opened by later tests would be held back too.
    auto unhold = qScopeGuard([&]() { engine->page()->scripts().remove(hold); });
    const QString pending = QStringLiteral("document.body.hasAttribute('data-pending')");
    // Lifts the hold in the current document and waits until no blocks are pending. It gives false
    // if that takes longer than ten seconds, and calling it on a note already complete does no
    // harm.
    const auto release = [&]() {
        js("window.kxNoteHoldSlices = false");
        return QTest::qWaitFor([&]() { return !js(pending).toBool(); }, 10000);
    };

    QVERIFY(open(pageId));
    // These two checks make sure that the row tests what it claims to: the page is ready while the
    // rest is pending, and less than half of the note is in the editor.
    QVERIFY(js(pending).toBool());
    QVERIFY(ed("ed.getHTML().length").toInt() < note.size() / 2);
    recordEvents();
    // Every draft the page writes.
    js("window.kxTestDrafts = []; (function () { var set = Storage.prototype.setItem;"
       " Storage.prototype.setItem = function (k, v) { if (String(k).indexOf('kxnote-draft:') === 0) window.kxTestDrafts.push(v);"
       " return set.apply(this, arguments); }; })();");
    // Done after the page was loaded, so that the version the page holds is out of date by the
    // time it saves.
    if (then == QLatin1String("conflict")) {
        const QJsonObject page = stored(pageId);
        QCOMPARE(m_alice->putJson("page-api/" + KXTestHttpClient::segment(pageId),
                                  {{"title", page.value("title")}, {"body", expected}, {"version", page.value("version")}}).errCode(), 0);
    }
    if (!keys.isEmpty()) {
        QVERIFY(focusEditor());
        ed("ed.commands.setTextSelection(1);");
        QString text;
        for (const QString& key : keys.split(QLatin1Char('|'))) {
            if (key.startsWith(QLatin1String("Ctrl+"))) {
                QTest::keySequence(keyTarget(), QKeySequence(key));
            } else {
                QTest::keyClicks(keyTarget(), key);
                // Remembers the typed text and not the key sequences. Keys reach the page with a
                // delay, so the check after the loop waits for this text to appear before the row
                // goes on.
                text = key;
            }
        }
        QTRY_VERIFY(ed("ed.state.doc.textContent").toString().contains(text));
    }

    if (then == QLatin1String("Ctrl+S")) {
        QTest::keySequence(keyTarget(), QKeySequence(then));
        // The hold has not been lifted here. The page itself must fetch the remaining blocks
        // before it saves, or it would store half a note.
        QTRY_VERIFY(!js(pending).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), expected, 10000);
    } else if (then == QLatin1String("language")) {
        js("kxNoteSetLanguage('ZH')");
        QCOMPARE(js("document.getElementById('save').textContent").toString(), QStringLiteral("保存"));
        js("kxNoteSetLanguage('EN')");
    } else if (then == QLatin1String("readOnly")) {
        // Passes the token as a quoted script string, by way of a one-element array, and makes the
        // page read-only with the second argument while blocks are still pending.
        js(QStringLiteral("kxNoteSetToken(%1[0], true)").arg(QString::fromUtf8(QJsonDocument(QJsonArray{m_token}).toJson(QJsonDocument::Compact))));
        QVERIFY(release());
        QCOMPARE(ed("ed.getHTML()").toString(), expected);
        QCOMPARE(js("document.querySelector('#body .ProseMirror').isContentEditable").toBool(), false);
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
        QVERIFY(!events().contains(QStringLiteral("dirty")));
        return;
    } else if (then == QLatin1String("autosave")) {
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), expected, 10000);
    } else if (then == QLatin1String("flush")) {
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
        // Checked straight after the flush, without polling: the rest has to be in before
        // kxNoteFlush() returns.
        QVERIFY(!js(pending).toBool());
    } else if (then == QLatin1String("undo")) {
        QVERIFY(release());
        // The blocks arrived after the typing, yet one undo has to take back the typed text and
        // nothing of the loaded note.
        QTest::keySequence(keyTarget(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QTRY_COMPARE(ed("ed.getHTML()").toString(), expected);
        // The load itself is no step to undo.
        QCOMPARE(ed("ed.can().undo()").toBool(), false);
    } else if (then == QLatin1String("draft")) {
        QTRY_VERIFY_WITH_TIMEOUT(js("window.kxTestDrafts.length").toInt() > 0, 5000);
        // The first draft is the critical one, since it was written while blocks were still
        // pending. It must already contain the whole note.
        QCOMPARE(js("JSON.parse(window.kxTestDrafts[0]).body").toString(), expected);
    } else if (then == QLatin1String("reopen")) {
        // The page goes while blocks are pending: what was typed is saved whole on the way
        // out, and the note opens again whole, once.
        QVERIFY(open(pageId));
        // The hold script is still installed, so each newly opened page stops after its first part
        // again and has to be released before it is compared.
        QVERIFY(release());
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), expected, 10000);
        QVERIFY(open(pageId));
        QVERIFY(release());
        QCOMPARE(ed("ed.getHTML()").toString(), expected);
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
        return;
    } else if (then == QLatin1String("conflict")) {
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("saving"));
        QTRY_VERIFY_WITH_TIMEOUT(js("!!document.getElementById('reloadNote')").toBool(), 10000);
        js("document.getElementById('reloadNote').click()");
        // Their note, once, and mine kept whole as the draft offered back.
        QTRY_COMPARE_WITH_TIMEOUT(ed("ed.getHTML()").toString(), expected, 10000);
        // No release() was called, so the reload has to bring in the whole note although the hold
        // is still set.
        QVERIFY(!js(pending).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(js("!!document.getElementById('restoreDraft')").toBool(), 5000);
        js("document.getElementById('restoreDraft').click()");
        // The restored draft is this row's own text with the typed words in front. The column
        // expected cannot be used, as it holds the other version here.
        QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), QString(note).replace(0, 3, QStringLiteral("<p>Hi ")), 10000);
        return;
    }
    QVERIFY(release());
    QCOMPARE(ed("ed.getHTML()").toString(), expected);
    // Of the rows without typing, only the language change gets this far; the other two have
    // returned in their own branches.
    if (keys.isEmpty()) {
        // Loading alone is no change: nothing to save, no "dirty" for the host.
        QCOMPARE(js("kxNoteFlush()").toString(), QStringLiteral("clean"));
        QCOMPARE(events(), QStringList());
        QCOMPARE(storedBody(pageId), note);
        return;
    }
    js("kxNoteFlush()");
    QTRY_COMPARE_WITH_TIMEOUT(storedBody(pageId), expected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(js("kxNoteFlush() + '|' + document.getElementById('state').textContent").toString(),
                              QStringLiteral("clean|Saved"), 10000);
    // Every draft written on the way held the whole note.
    const QStringList drafts = js("window.kxTestDrafts.map(function (d) { return JSON.parse(d).body; }).join('\\u0001')")
                                   .toString().split(QChar(1), Qt::SkipEmptyParts);
    // The bound is the shorter of the two texts. For rows that add text it is the original note,
    // so a draft cut short is noticed; for the row that replaces everything it is the 8 characters
    // of "<p>x</p>", as a shorter draft is right there.
    for (const QString& draft : drafts)
        QVERIFY2(draft.size() >= qMin(expected.size(), note.size()), qPrintable(draft.left(80)));
}

int main(int argc, char** argv)
{
    // Prepares the environment for the web engine and therefore has to come before the application
    // object, which is why there is a main() of its own here.
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    // Created after the application and so destroyed before it, together with any view it still
    // owns; widgets must not outlive the application object.
    tst_KXNoteEditor tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kxnoteeditor.moc"
