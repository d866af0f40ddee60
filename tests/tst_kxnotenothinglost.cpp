// What the user typed into a note survives leaving it: the demo window saves before it
// closes and asks when it cannot; a pasted image becomes an attachment instead of a
// body the service refuses; a body over the limit is refused with the limit named and
// the stored note stays as it was. Against the local note service with its demo data,
// through a fault proxy where the service must vanish.
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "demo/kxdemowindow.h"
#include "tests/support/kxfaultproxy.h"
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "frame/kxnotecoreframe.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestpagescript.h"
#include "tests/support/kxtesttree.h"
#include "host/kxwebview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// A PNG that does not compress: random pixels, about 1.4 MB.
QByteArray noisePng()
{
    QImage image(600, 600, QImage::Format_RGB32);
    // The fixed seed gives the same picture in every run, so its size does not vary between runs.
    QRandomGenerator random(12);
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 stores each pixel in 32 bits, so a scan line can be filled as quint32
        // values. The format expects the top byte to be 0xff, which the mask sets.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A case goes through openNote() and typeInPage(), then closes the window or calls saveAll(), and
// compares two views of the note: js() reads what the page holds, storedPage() what the service
// has kept. Both are needed, because text may be on the page and not stored. Each case gets a new
// window, while service, proxy and HTTP client live as long as the class.
class tst_KXNoteNothingLost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void quitSavesTyping();
    void quitWithServiceGone_data();
    void quitWithServiceGone();
    void pastedImageBecomesAttachment();
    void bodyOverLimitKeepsNote();

private:
    // Looked up anew on each call, so no pointer outlives the window of its case. js()
    // dereferences the result, so a logged-in window with a page view must exist.
    KXWebView* page() const { return m_window->noteFrame()->findChild<KXWebView*>(); }
    QVariant js(const QString& script) const { return KXTestPageScript::eval(*page(), script); }
    // Opens the note in the list of the root folder and waits for its page.
    void openNote(const QString& sTitle);
    void typeInPage(const QString& sTitle, const QString& sBodyHtml);
    QJsonObject storedPage(const QString& sPageId);
    // Answers the question the window asks next by clicking the button of that name.
    void answerQuestion(const QString& sButton);

    QTemporaryDir m_config;
    KXLocalNoteService m_service;
    // Only the window talks through this proxy. m_http goes straight to the service, so stored
    // notes can still be read while the proxy is paused.
    KXFaultProxy m_proxy;
    std::unique_ptr<KXTestHttpClient> m_http;
    std::unique_ptr<KXDemoWindow> m_window;
    // Set by answerQuestion() once the expected question has appeared, which tells a window that
    // asked from one that closed or stayed without asking.
    bool m_asked = false;
};

void tst_KXNoteNothingLost::initTestCase()
{
    // A skip in initTestCase() skips all the cases, each of which works on a live web page.
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    // The window keeps its state in the user's settings; not the real user's here.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    QVERIFY(m_proxy.start(m_service.port()));
    m_service.setModuleSettings();
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    // Both the service address and the editor page address lead through the proxy, so pausing it
    // cuts off all that the window reaches by these two settings.
    info->setAppInfo(kxAppInfo::BaseUrl, m_proxy.baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, m_proxy.baseUrl() + QStringLiteral("page/"));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    // A note of its own for each case, in the folder the window opens first.
    for (const char* sTitle : {"Quit note", "Gone stay", "Gone quit anyway", "Image note", "Limit note"}) {
        // The titles must match the ones the cases pass to openNote(), which finds a note by its
        // title alone.
        const KXTestHttpReply made = m_http->post(QStringLiteral("documents"),
            KXTestHttpClient::form({{"folder_id", alice.value("app_folder_id").toString()}, {"title", sTitle}}));
        QCOMPARE(made.errCode(), 0);
    }
}

void tst_KXNoteNothingLost::init()
{
    // A case may have ended with the proxy paused or faulty. The way to the service must be open
    // again before the new window logs in.
    m_proxy.resume(m_service.port());
    m_proxy.clearFault();
    m_asked = false;
    m_window = std::make_unique<KXDemoWindow>();
    m_window->resize(1200, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->logIn(QStringLiteral("alice"));
}

void tst_KXNoteNothingLost::cleanup()
{
    // Whatever a case left unsaved is not the next case's business.
    m_proxy.resume(m_service.port());
    if (m_window && m_window->isVisible()) {
        QTimer answer;
        // close() can stop inside the modal question, and then no line after it runs. The timer
        // therefore starts first and answers from the event loop of the dialog; ticks that find no
        // question do nothing.
        connect(&answer, &QTimer::timeout, this, [this] { answerQuestion(QStringLiteral("KXDemoGoOnButton")); });
        answer.start(50);
        m_window->close();
    }
    // Destroyed here rather than on the next assignment, so that two windows never exist side by
    // side.
    m_window.reset();
}

void tst_KXNoteNothingLost::openNote(const QString& sTitle)
{
    auto* notes = m_window->noteFrame()->findChild<KXMyNoteViewWidget*>();
    QVERIFY(notes);
    QModelIndex row;
    // The lambda runs again until the title shows up, because the list fills only after the login
    // has been answered. It fetches the model each time and accepts null, and it also waits for
    // the list to be visible, since the click below needs a visible row.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        QAbstractItemModel* model = notes->listView()->model();
        for (int i = 0; model && i < model->rowCount(); ++i) {
            if (notes->proxy()->fieldText(model->index(i, 0), QStringLiteral("name")) == sTitle) {
                row = model->index(i, 0);
                return notes->listView()->isVisible();
            }
        }
        return false;
    }(), 15000);
    QTest::mouseClick(notes->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      notes->listView()->visualRect(row).center());
    // The title field is the sign that the page has changed over to this note; until then it may
    // still show an earlier one. Once it is also enabled, the note can be edited.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('title').value")).toString(), sTitle, 20000);
    QTRY_VERIFY(!js(QStringLiteral("document.getElementById('title').disabled")).toBool());
}

// Assigning a value in script fires no event, so the input event is sent by hand. Both texts
// become script literals through JSON: [a "b"] as a one-element array is ["a \"b\""], and cutting
// off the outer brackets leaves a quoted, escaped string. Passing both to a single arg() call
// means a %1 or %2 inside the text is not replaced.
void tst_KXNoteNothingLost::typeInPage(const QString& sTitle, const QString& sBodyHtml)
{
    // The body goes in through the editor, as typing or pasting text would put it.
    js(QStringLiteral("(function(t, b){ var te = document.getElementById('title'); te.value = t;"
                      " te.dispatchEvent(new Event('input'));"
                      " var ed = document.querySelector('#body .ProseMirror').editor;"
                      " ed.commands.setContent(b, true); ed.commands.focus('end'); })(%1, %2)")
           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{sTitle}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                QString::fromUtf8(QJsonDocument(QJsonArray{sBodyHtml}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    // Callers close or save right after this, so the page must already have reported the change,
    // or the window could find nothing to save.
    QTRY_VERIFY(page()->hasUnsavedChanges());
}

QJsonObject tst_KXNoteNothingLost::storedPage(const QString& sPageId)
{
    KXTestHttpReply reply = m_http->get(QStringLiteral("page-api/") + KXTestHttpClient::segment(sPageId));
    // A rejected token is replaced by a fresh one for the same user, and the read is repeated
    // once. Other failures go back to the caller as whatever data() holds.
    if (reply.status == 401) {
        m_http->setToken(m_service.token(QStringLiteral("alice")));
        reply = m_http->get(QStringLiteral("page-api/") + KXTestHttpClient::segment(sPageId));
    }
    return reply.data();
}

void tst_KXNoteNothingLost::answerQuestion(const QString& sButton)
{
    // Called from a timer, so usually no dialog is open yet. The object name is checked as well,
    // which leaves other message boxes unanswered instead of hiding them.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->objectName() != QLatin1String("KXDemoUnsavedQuestion"))
        return;
    m_asked = true;
    if (auto* button = box->findChild<QPushButton*>(sButton))
        button->click();
}

void tst_KXNoteNothingLost::quitSavesTyping()
{
    openNote(QStringLiteral("Quit note"));
    // The id is taken while the window is still open, because the stored note is looked up by it
    // after closing.
    const QString sPageId = page()->currentPageId();
    typeInPage(QStringLiteral("Typed just before quitting"), QStringLiteral("<p>the last words</p>"));
    // File > Quit at once, long before the page's own pause would save.
    m_window->close();
    // Checked without waiting: the save has to be complete when close() returns, since a real quit
    // would leave no time for it afterwards.
    QVERIFY(!m_window->isVisible());
    const QJsonObject stored = storedPage(sPageId);
    QCOMPARE(stored.value("title").toString(), QStringLiteral("Typed just before quitting"));
    QVERIFY(stored.value("body").toString().contains(QLatin1String("the last words")));
    QVERIFY(!m_window->noteFrame()->hasUnsavedChanges());
}

void tst_KXNoteNothingLost::quitWithServiceGone_data()
{
    // The button to click, whether the window must be closed afterwards, and the note to use. The
    // rows use different notes because the "stay" row ends by changing the stored one.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("note");
    QTest::newRow("stay") << QStringLiteral("KXDemoStayButton") << false << QStringLiteral("Gone stay");
    QTest::newRow("quit anyway") << QStringLiteral("KXDemoGoOnButton") << true << QStringLiteral("Gone quit anyway");
}

void tst_KXNoteNothingLost::quitWithServiceGone()
{
    QFETCH(QString, button);
    QFETCH(bool, closed);
    QFETCH(QString, note);
    openNote(note);
    const QString sPageId = page()->currentPageId();
    // Read before the pause as the reference for the check that nothing was stored while the
    // service was out of reach.
    const QString sBefore = storedPage(sPageId).value("body").toString();
    QVERIFY(m_proxy.pause());
    typeInPage(note, QStringLiteral("<p>typed while the service was gone</p>"));

    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [this, button] { answerQuestion(button); });
    // Started before close(), which does not return until the question has been answered.
    answer.start(50);
    m_window->close();
    answer.stop();
    QVERIFY(m_asked);
    QCOMPARE(!m_window->isVisible(), closed);
    // Holds for both answers: neither staying nor quitting may have altered the stored body.
    QCOMPARE(storedPage(sPageId).value("body").toString(), sBefore);
    if (closed)
        return;
    // Stayed: the page still holds the text and saves it once the service answers.
    QVERIFY(m_window->noteFrame()->hasUnsavedChanges());
    // Waiting for this text proves that a save was tried and failed. The save that succeeds after
    // resume() is then the page's own retry, as nothing here asks for one.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('state').textContent")).toString().contains(QLatin1String("retrying")), 20000);
    QVERIFY(m_proxy.resume(m_service.port()));
    QTRY_VERIFY_WITH_TIMEOUT(storedPage(sPageId).value("body").toString().contains(QLatin1String("while the service was gone")),
                             20000);
    // The page learns of the success a little later than the service stores the note, so this is
    // waited for.
    QTRY_VERIFY(!m_window->noteFrame()->hasUnsavedChanges());
}

void tst_KXNoteNothingLost::pastedImageBecomesAttachment()
{
    openNote(QStringLiteral("Image note"));
    const QString sPageId = page()->currentPageId();
    // This renames the note, which is why it is opened as "Big image" further down.
    typeInPage(QStringLiteral("Big image"), QStringLiteral("<p>some text</p>"));
    const QByteArray png = noisePng();
    // Random pixels leave 600 x 600 x 3 = 1,080,000 bytes of colour data that hardly compress,
    // just above 1,048,576. A smaller picture would drop below 1 MiB, and the case would no longer
    // show that such an image gets through.
    QVERIFY(png.size() > 1024 * 1024);
    // A paste as the clipboard delivers an image file.
    js(QStringLiteral("(function(){ var s = atob('%1'); var a = new Uint8Array(s.length);"
                      " for (var i = 0; i < s.length; ++i) a[i] = s.charCodeAt(i);"
                      " var dt = new DataTransfer(); dt.items.add(new File([a], 'big.png', {type: 'image/png'}));"
                      " var b = document.querySelector('#body .ProseMirror'); b.editor.commands.focus('end');"
                      " b.dispatchEvent(new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));"
                      " })()").arg(QString::fromLatin1(png.toBase64())));

    QVERIFY(m_window->noteFrame()->saveAll(10000));
    QJsonObject stored;
    // The assignment inside the condition keeps the last reading in stored, so the checks below
    // look at the same answer that ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT((stored = storedPage(sPageId)).value("body").toString().contains(QLatin1String("attachments/")),
                             15000);
    QCOMPARE(stored.value("title").toString(), QStringLiteral("Big image"));
    const QString sBody = stored.value("body").toString();
    QVERIFY(sBody.contains(QLatin1String("some text")));
    // For a body with src="../attachments/abc" this points at the a, and the next quotation mark
    // ends the id, giving abc.
    const int nAt = sBody.indexOf(QLatin1String("../attachments/")) + int(qstrlen("../attachments/"));
    const QString sId = sBody.mid(nAt, sBody.indexOf(QLatin1Char('"'), nAt) - nAt);
    // Compares the bytes, so an image that was scaled or encoded again on its way would fail.
    QCOMPARE(m_http->get(QStringLiteral("attachments/") + sId).body, png);
    // The page shows it: the engine's request for it carried the token.
    const QString sImageShown = QStringLiteral("(function(){ var i = document.querySelector('#body img');"
                                               " return !!i && i.complete && i.naturalWidth === 600; })()");
    // The width of 600 is the one noisePng() uses. A picture that failed to load also counts as
    // complete in the browser, but has a natural width of 0.
    QTRY_VERIFY_WITH_TIMEOUT(js(sImageShown).toBool(), 15000);

    // Another folder and back: the note comes back whole from the service.
    auto* tree = m_window->noteFrame()->findChild<QTreeView*>(QStringLiteral("KXNoteTreeView"));
    QVERIFY(tree);
    // The first row of the tree holds the user's own notes, and the folder to change to is looked
    // up beneath it.
    const QModelIndex myNotes = tree->model()->index(0, 0);
    KXTestTree::click(*tree, KXTestTree::row(*tree->model(), QStringLiteral("Recipes"), myNotes));
    auto* notes = m_window->noteFrame()->findChild<KXMyNoteViewWidget*>();
    // The change of folder has to take effect before the click back, or the return would not load
    // the list anew.
    QTRY_VERIFY_WITH_TIMEOUT(notes->currentFolderId() != notes->appFolderId(), 10000);
    KXTestTree::click(*tree, myNotes);
    openNote(QStringLiteral("Big image"));
    QVERIFY(js(QStringLiteral("document.getElementById('body').textContent")).toString().contains(QLatin1String("some text")));
    QTRY_VERIFY_WITH_TIMEOUT(js(sImageShown).toBool(), 15000);
}

void tst_KXNoteNothingLost::bodyOverLimitKeepsNote()
{
    openNote(QStringLiteral("Limit note"));
    const QString sPageId = page()->currentPageId();
    const QJsonObject before = storedPage(sPageId);
    // Connected before typing, because the page may try to save on its own before saveAll() is
    // called.
    QSignalSpy failed(page(), &KXWebView::pageFailed);
    // 1100 x 1024 = 1,126,400 characters, against a limit of 1,048,576 bytes for 1 MiB.
    typeInPage(QStringLiteral("Too long"), QStringLiteral("<p>%1</p>").arg(QString(1100 * 1024, QLatin1Char('x'))));
    QVERIFY(!m_window->noteFrame()->saveAll(10000));
    QVERIFY(!failed.isEmpty());
    // The last signal is read because more than one attempt to save may have failed by now. Its
    // first argument is the kind of failure, its second the text for the user.
    QCOMPARE(failed.last().value(0).toString(), QStringLiteral("tooLarge"));
    QVERIFY(failed.last().value(1).toString().contains(QLatin1String("1 MiB")));
    QVERIFY(js(QStringLiteral("document.getElementById('state').textContent")).toString().contains(QLatin1String("1 MiB")));
    // The text stays on the page, the stored note as it was.
    QCOMPARE(js(QStringLiteral("document.getElementById('title').value")).toString(), QStringLiteral("Too long"));
    const QJsonObject after = storedPage(sPageId);
    QCOMPARE(after.value("title").toString(), before.value("title").toString());
    QCOMPARE(after.value("body").toString(), before.value("body").toString());
    // An unchanged version shows that the refused save did not count as a write, even one that
    // left title and body alone.
    QCOMPARE(after.value("version").toInt(), before.value("version").toInt());
    // The note stays unsaved on purpose; cleanup() answers the question that closing the window
    // may then raise.
    QVERIFY(m_window->noteFrame()->hasUnsavedChanges());
}

QTEST_MAIN(tst_KXNoteNothingLost)
#include "tst_kxnotenothinglost.moc"
