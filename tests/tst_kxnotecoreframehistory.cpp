/*
 * Drives the complete workspace window in the web engine against one local service shared by all
 * the tests here. The setup starts the service, publishes its addresses and keys in the
 * application settings, then builds and logs in the one frame that the later tests reuse. One test
 * reads the state of the My Notes context menu; the other selects a row in one of three areas,
 * triggers that view's action and questions the loaded page through scripts. The page ids to look
 * for come from the service over a separate HTTP client, not from the views under test.
 */
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxwebview.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestpagescript.h"
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotetreeview.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxsharetomeviewwidget.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QtTest>

#include <memory>

// "History…" in the workspace's menus, against the local note service with its demo data
// in the real web engine: My Notes offers it on note rows only, and it opens the note's
// page with its History panel from My Notes, Shared To Me and My Share, in the user's
// language.
class tst_KXNoteCoreFrameHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void myNotesOffersHistoryOnNoteRows();
    void historyOpensThePanel_data();
    void historyOpensThePanel();

private:
    void clickTree(int nArea);
    QString pageScript(const QString& script) const;
    // The page id of the entry titled sTitle in a list of the service's (key: its array).
    QString pageOf(const QString& sPath, const char* sArray, const char* sTitleKey, const char* sIdKey,
                   const QString& sTitle);

    // Declared before the client and the frame, so it is destroyed after both.
    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    // Borrowed: found among m_frame's children, so it is valid only while the frame lives.
    KXNoteCoreFramePrivate* d = nullptr;
    QString m_root;
};

void tst_KXNoteCoreFrameHistory::initTestCase()
{
    // A skip here skips the test functions too, so none of them meets a null frame.
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    // These settings are shared by the whole process and are filled in before the frame is built,
    // so it starts out with this service's addresses and keys.
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_service.baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, m_service.baseUrl() + QStringLiteral("page/"));
    info->setAppInfo(kxAppInfo::AppCode, m_service.appCode());
    info->setAppInfo(kxAppInfo::SignKey, m_service.signKey());
    m_frame = std::make_unique<KXNoteCoreFrame>();
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    m_frame->resize(1300, 760);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    // The listing arrives asynchronously; the proxy is tested for null first because rowCount() is
    // called through it.
    QTRY_VERIFY_WITH_TIMEOUT(d->myNoteView->proxy() && d->myNoteView->proxy()->rowCount() > 0, 10000);
}

void tst_KXNoteCoreFrameHistory::cleanupTestCase()
{
    // Destroys the window while the service object still exists.
    m_frame.reset();
}

// nArea is a top-level row of the tree: 0, 1 and 2 are the areas named in the data rows.
// visualRect() is in viewport coordinates, so the click goes to the viewport, not to the tree
// itself.
void tst_KXNoteCoreFrameHistory::clickTree(int nArea)
{
    auto* tree = m_frame->findChild<KXNoteTreeView*>();
    const QModelIndex index = tree->model()->index(nArea, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
}

QString tst_KXNoteCoreFrameHistory::pageScript(const QString& script) const
{
    return KXTestPageScript::eval(*d->webView, script).toString();
}

// Returns the id of the first entry with exactly this title, or an empty string if the array is
// missing or has no match. A refused request is repeated once, with a new token.
QString tst_KXNoteCoreFrameHistory::pageOf(const QString& sPath, const char* sArray, const char* sTitleKey,
                                           const char* sIdKey, const QString& sTitle)
{
    KXTestHttpReply reply = m_http->get(sPath);
    // The workspace renews alice's token as it goes, which retires the test's copy.
    if (reply.status == 401) {
        m_http->setToken(m_service.token(QStringLiteral("alice")));
        reply = m_http->get(sPath);
    }
    for (const QJsonValue& entry : reply.data().value(QLatin1String(sArray)).toArray()) {
        if (entry.toObject().value(QLatin1String(sTitleKey)).toString() == sTitle)
            return entry.toObject().value(QLatin1String(sIdKey)).toString();
    }
    return QString();
}

void tst_KXNoteCoreFrameHistory::myNotesOffersHistoryOnNoteRows()
{
    KXMyNoteViewWidget* notes = d->myNoteView;
    QAction* history = notes->menus()->action(KXMyNoteMenus::History);
    const QString sNotePage = pageOf("documents?folder=" + m_root, "documents", "title", "page_id",
                                     QStringLiteral("Welcome to kxNote"));
    QTRY_VERIFY(notes->proxy()->findRow("page_id", sNotePage).isValid());
    notes->prepareContextMenu(notes->proxy()->findRow("page_id", sNotePage));
    QVERIFY(history->isVisible());
    QCOMPARE(history->text(), QStringLiteral("History…"));
    // It stands with Share…, before the one entry that destroys.
    const QList<QAction*> entries = notes->menus()->contextMenu()->actions();
    // Neighbours in the list: with History at index 5, Remove must be at 6. actions() counts
    // separators as well, so not even one of those may stand between them.
    QCOMPARE(entries.indexOf(history) + 1, entries.indexOf(notes->menus()->action(KXMyNoteMenus::Remove)));
    // A folder row, found by name because it is no note with a page id.
    notes->prepareContextMenu(notes->proxy()->findRow("name", "Projects"));
    QVERIFY(!history->isVisible());
    // An invalid index stands for no row at all.
    notes->prepareContextMenu(QModelIndex());
    QVERIFY(!history->isVisible());
}

// The area number serves three times: as the tree row to click, as the index into the views, and
// to choose the list that yields the page id.
void tst_KXNoteCoreFrameHistory::historyOpensThePanel_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("button");
    QTest::newRow("My Notes") << 0 << "Welcome to kxNote" << "EN" << "History";
    QTest::newRow("Shared To Me, read only") << 1 << "Quarterly report" << "EN" << "History";
    QTest::newRow("My Share, in Chinese") << 2 << "Project plan" << "ZH" << "历史版本";
}

void tst_KXNoteCoreFrameHistory::historyOpensThePanel()
{
    QFETCH(int, area);
    QFETCH(QString, title);
    QFETCH(QString, language);
    QFETCH(QString, button);
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Language, language);
    d->webView->resetLanguage(m_service.token(QStringLiteral("alice")));
    KXNoteViewWidget* views[] = {d->myNoteView, d->shareToMeView, d->myShareView};
    // The array's order must match the tree's top-level rows, or the wait for the current widget
    // after the click fails.
    KXNoteViewWidget* view = views[area];
    QString sPage;
    QAction* history = nullptr;
    if (area == 0) {
        sPage = pageOf("documents?folder=" + m_root, "documents", "title", "page_id", title);
        history = d->myNoteView->menus()->action(KXMyNoteMenus::History);
    } else if (area == 1) {
        sPage = pageOf("pages/shares", "shares", "title", "page_id", title);
        history = d->shareToMeView->historyAction();
    } else {
        sPage = pageOf("pages/share-by-self", "pages", "title", "id", title);
        history = d->myShareView->historyAction();
    }
    QVERIFY(!sPage.isEmpty());
    clickTree(area);
    QTRY_COMPARE(d->KXCenterStackedWidget->currentWidget(), view);
    // The My Share list names the page id "id", the other two "page_id". For "Project plan" (area
    // 2) the id is therefore read from "id" and its row found by "id" too.
    const char* sKey = area == 2 ? "id" : "page_id";
    QTRY_VERIFY_WITH_TIMEOUT(view->proxy()->findRow(sKey, sPage).isValid(), 10000);
    // The row is made current before the trigger, as the action is given no note of its own.
    view->listView()->setCurrentIndex(view->proxy()->findRow(sKey, sPage));
    history->trigger();
    // The note's page, its History panel open with the keyboard in the list.
    QTRY_COMPARE_WITH_TIMEOUT(d->webView->currentPageId(), sPage, 10000);
    // Until the page sets the attribute, getAttribute gives null, which the script turns into an
    // empty string, and the wait goes on.
    QTRY_COMPARE_WITH_TIMEOUT(pageScript("document.body.getAttribute('data-history') || ''"), QStringLiteral("ready"), 20000);
    QCOMPARE(pageScript("document.getElementById('historyPanel').hidden ? 'hidden' : 'shown'"), QStringLiteral("shown"));
    QCOMPARE(pageScript("document.getElementById('historyButton').textContent"), button);
    QCOMPARE(pageScript("document.activeElement.getAttribute('data-number')"), QStringLiteral("current"));
    // Asked again for the page already shown: the panel stays open, nothing reloads.
    pageScript("window.kxTestKept = true");
    history->trigger();
    QTRY_COMPARE(pageScript("document.body.getAttribute('data-history')"), QStringLiteral("ready"));
    // The marker lives on the window object, which a reload would replace; the script would then
    // return "undefined".
    QCOMPARE(pageScript("String(window.kxTestKept)"), QStringLiteral("true"));
    // Puts the page back to English, so that the Chinese row leaves no other language showing in
    // it.
    pageScript("kxNoteSetLanguage('EN')");
}

// The class has Q_OBJECT in a source file, so its moc output must be included after it.
QTEST_MAIN(tst_KXNoteCoreFrameHistory)
#include "tst_kxnotecoreframehistory.moc"
