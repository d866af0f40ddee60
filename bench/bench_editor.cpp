// The note page editor in Qt WebEngine against plain pages in the same engine and run:
//  - opening a note of about 1 MB of mixed HTML (headings, lists, check lists, tables,
//    2,000 paragraphs) until the editor is ready (it shows the note's start, laid out,
//    and takes keys), and until it holds the whole note laid out, each against the same
//    HTML loaded as a static page;
//  - typing into that note: one key to the next frame, median of 200 keys, against a
//    plain contenteditable element holding the same HTML.
#include "bench/kxbenchsupport.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "host/kxwebview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int keyCount = 200;
const int waitMsecs = 60000;

// ~1 MB of what notes hold; no quotes in the text, so its JSON stays within the body limit.
QString mixedNote()
{
    QString html;
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                         "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
                                         "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. ");
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0)
            html += QStringLiteral("<h1>Chapter %1</h1>").arg(i / 100 + 1);
        else if (i % 25 == 0)
            html += QStringLiteral("<h2>Section %1</h2>").arg(i);
        html += QStringLiteral("<p>%1 <strong>%2</strong> <em>paragraph</em> %3</p>").arg(i).arg(words, words.left(200));
        if (i % 40 == 0) {
            html += QStringLiteral("<ul><li><p>first point</p></li><li><p>second point</p></li><li><p>third point</p></li></ul>");
            html += QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"true\" data-type=\"taskItem\"><p>done</p></li>"
                                   "<li data-checked=\"false\" data-type=\"taskItem\"><p>open</p></li></ul>");
        }
        if (i % 200 == 100) {
            html += QStringLiteral("<table><tbody>");
            for (int r = 0; r < 12; ++r) {
                html += QStringLiteral("<tr>");
                for (int c = 0; c < 4; ++c)
                    html += QStringLiteral("<td colspan=\"1\" rowspan=\"1\"><p>r%1 c%2</p></td>").arg(r).arg(c);
                html += QStringLiteral("</tr>");
            }
            html += QStringLiteral("</tbody></table>");
        }
    }
    return html;
}

// Reports the page's console lines of the editor and of this benchmark.
class BenchPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

signals:
    void line(const QString& text);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        if (message.startsWith(QLatin1String("kxnote:")) || message.startsWith(QLatin1String("kxbench:")))
            emit line(message);
    }
};

struct Fixture {
    KXLocalNoteService service;
    QString token;
    QString pageId;
    QString html;
    QString staticPage;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEngineView> view;
    BenchPage* page = nullptr;
    bool ok = false;

    Fixture()
    {
        if (!service.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(service.lastError()));
            return;
        }
        const QJsonObject login = service.login(QStringLiteral("alice"));
        token = login.value(QStringLiteral("token")).toString();
        KXTestHttpClient http(service.baseUrl(), token);
        const QJsonObject note = http.post(QStringLiteral("documents"),
            KXTestHttpClient::form({{QStringLiteral("folder_id"), login.value(QStringLiteral("app_folder_id")).toString()},
                                    {QStringLiteral("title"), QStringLiteral("Large note")}})).data();
        pageId = note.value(QStringLiteral("page_id")).toString();
        html = mixedNote();
        const KXTestHttpReply saved = http.putJson(QStringLiteral("page-api/") + KXTestHttpClient::segment(pageId),
            {{QStringLiteral("title"), QStringLiteral("Large note")}, {QStringLiteral("body"), html}, {QStringLiteral("version"), 1}});
        if (saved.errCode() != 0) {
            std::fprintf(stderr, "could not store the note: %s\n", saved.body.constData());
            return;
        }
        // The stored form is what both pages show.
        html = http.get(QStringLiteral("page-api/") + KXTestHttpClient::segment(pageId)).data().value(QStringLiteral("body")).toString();
        std::fprintf(stderr, "note of %d bytes\n", html.toUtf8().size());
        staticPage = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                    "<div id=\"body\" contenteditable=\"true\">%1</div></body></html>").arg(html);
        profile = std::make_unique<QWebEngineProfile>();
        view = std::make_unique<QWebEngineView>();
        page = new BenchPage(profile.get(), view.get());
        view->setPage(page);
        view->resize(1000, 800);
        view->show();
        ok = !pageId.isEmpty() && QTest::qWaitForWindowExposed(view.get());
    }

    ~Fixture()
    {
        view.reset();   // the page goes before its profile
    }

    QVariant js(const QString& script)
    {
        QVariant result;
        bool bDone = false;
        QEventLoop loop;
        page->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            bDone = true;
            loop.quit();
        });
        QTimer::singleShot(waitMsecs, &loop, &QEventLoop::quit);
        if (!bDone)
            loop.exec();
        return result;
    }

    // Waits for a console line that starts with prefix (and holds what, if given).
    bool waitLine(const QString& prefix, const QString& what = QString())
    {
        QEventLoop loop;
        bool bSeen = false;
        const auto c = QObject::connect(page, &BenchPage::line, &loop, [&](const QString& text) {
            if (text.startsWith(prefix) && (what.isEmpty() || text.contains(what))) {
                bSeen = true;
                loop.quit();
            }
        });
        QTimer::singleShot(waitMsecs, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        return bSeen;
    }

    bool waitLoaded()
    {
        QEventLoop loop;
        bool bOk = false;
        const auto c = QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool b) { bOk = b; loop.quit(); });
        QTimer::singleShot(waitMsecs, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        return bOk;
    }

    // Opens the note in the editor, until it is ready and has laid out what it shows,
    // or (bComplete) until the whole note is in and laid out.
    bool openEditor(bool bComplete = false)
    {
        page->load(QUrl(service.baseUrl() + QStringLiteral("page/") + KXTestHttpClient::segment(pageId)));
        if (!waitLoaded())
            return false;
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact));
        page->runJavaScript(QStringLiteral("kxNoteSetToken(%1[0], false)").arg(quoted));
        if (!waitLine(QStringLiteral("kxnote:"), QStringLiteral("\"loaded\"")))
            return false;
        if (!bComplete)
            return js(QStringLiteral("document.body.offsetHeight")).toInt() > 0;
        // The page appends the rest of a large note while data-pending is set.
        const bool bDone = js(QStringLiteral("(function () { var b = document.body;"
                                        " if (!b.hasAttribute('data-pending')) return b.offsetHeight > 0;"
                                        " new MutationObserver(function (list, observer) {"
                                        "   if (b.hasAttribute('data-pending')) return;"
                                        "   observer.disconnect(); console.log('kxbench:complete ' + b.offsetHeight); })"
                                        " .observe(b, { attributes: true, attributeFilter: ['data-pending'] });"
                                        " return false; })()")).toBool();
        return bDone || waitLine(QStringLiteral("kxbench:complete"));
    }

    bool openStatic()
    {
        page->setHtml(staticPage, QUrl(service.baseUrl()));
        if (!waitLoaded())
            return false;
        return js(QStringLiteral("document.body.offsetHeight")).toInt() > 0;
    }

    // Median milliseconds from a key to the frame after its input, and the 90th percentile.
    bool typing(const QString& focusScript, double* pMedian, double* pP90)
    {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
        // Keys reach the text once the engine's widget, the page and the editable element
        // all have the focus (the editor moves its focus in a frame of its own).
        if (!QTest::qWaitFor([&]() {
                view->activateWindow();
                target->setFocus();
                return js(focusScript + QStringLiteral("; document.hasFocus() && !!document.activeElement"
                                                       " && document.activeElement.isContentEditable")).toBool();
            }, 5000))
            return false;
        js(QStringLiteral("document.addEventListener('input', function () {"
                          " requestAnimationFrame(function () { console.log('kxbench:frame'); }); }, true); true"));
        // One key to the frame after its input, or -1 when no frame came within 5 s.
        const auto keyToFrame = [&](char key) {
            QEventLoop loop;
            bool bSeen = false;
            const auto c = QObject::connect(page, &BenchPage::line, &loop, [&](const QString& text) {
                if (text == QLatin1String("kxbench:frame")) {
                    bSeen = true;
                    loop.quit();
                }
            });
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(target, key);
            if (!bSeen)
                loop.exec();
            QObject::disconnect(c);
            return bSeen ? clock.nsecsElapsed() / 1e6 : -1.0;
        };
        std::vector<double> times;
        for (int i = 0; i < keyCount; ++i) {
            const double dMs = keyToFrame(static_cast<char>('a' + i % 26));
            if (dMs < 0) {
                std::fprintf(stderr, "no frame after key %d (focus in %s)\n", i,
                             qPrintable(js(QStringLiteral("document.activeElement && document.activeElement.className")).toString()));
                return false;
            }
            times.push_back(dMs);
        }
        std::sort(times.begin(), times.end());
        *pMedian = times[times.size() / 2];
        *pP90 = times[times.size() * 9 / 10];
        return true;
    }
};

// Made on first use, gone before the application (the engine needs it to shut down).
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void runOpen(benchmark::State& state, bool bEditor, bool bComplete = false)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the local note service or the engine did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!(bEditor ? f.openEditor(bComplete) : f.openStatic())) {
            state.SkipWithError("the page did not open");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void BM_EditorOpen(benchmark::State& state) { runOpen(state, true); }
void BM_EditorOpenComplete(benchmark::State& state) { runOpen(state, true, true); }
void BM_StaticOpen(benchmark::State& state) { runOpen(state, false); }

void runTyping(benchmark::State& state, bool bEditor)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the local note service or the engine did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Typing into the whole note, as it is once opened.
        const bool bOpen = bEditor ? f.openEditor(true) : f.openStatic();
        state.ResumeTiming();
        double dMedian = 0, dP90 = 0;
        const QString focus = bEditor
            ? QStringLiteral("document.querySelector('#body .ProseMirror').editor.commands.focus(40)")
            : QStringLiteral("var b = document.getElementById('body'); b.focus(); var r = document.createRange();"
                             " r.setStart(b.querySelector('p').firstChild, 2); r.collapse(true);"
                             " getSelection().removeAllRanges(); getSelection().addRange(r)");
        if (!bOpen || !f.typing(focus, &dMedian, &dP90)) {
            state.SkipWithError("typing did not reach a frame");
            return;
        }
        state.SetIterationTime(dMedian / 1e3);
        state.counters["p90_ms"] = dP90;
        // The next run starts from a saved note, with no draft to offer.
        state.PauseTiming();
        if (bEditor && f.js(QStringLiteral("kxNoteFlush()")).toString() == QLatin1String("saving")
            && !f.waitLine(QStringLiteral("kxnote:"), QStringLiteral("\"saved\""))) {
            state.SkipWithError("the typed text was not saved");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_EditorTyping(benchmark::State& state) { runTyping(state, true); }
void BM_PlainTyping(benchmark::State& state) { runTyping(state, false); }

} // namespace

BENCHMARK(BM_EditorOpen)->Name("editorOpen1MB/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StaticOpen)->Name("editorOpen1MB/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EditorOpenComplete)->Name("editorOpen1MBComplete/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StaticOpen)->Name("editorOpen1MBComplete/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EditorTyping)->Name("editorTyping1MB/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PlainTyping)->Name("editorTyping1MB/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    KXWebView::prepareEnvironment();
    return KXBench::run<QApplication>(argc, argv, []() { fixtureSlot().reset(); });
}

#include "bench_editor.moc"
