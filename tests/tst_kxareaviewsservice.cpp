/*
 * These tests drive three note list widgets against a local service process and compare what the
 * widget shows with what the service reports. A test builds its view with makeView(), which also
 * attaches a model checker, and then calls logIn(), which sets the module's current user and opens
 * an HTTP client with the same token. Actions go through the view, and the results are read back
 * through that client or from signals. The service runs once for the whole class, so its data
 * carries over from test to test, while views, choosers and responders are dropped after each one.
 */
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmyshareviewwidget.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnoterecords.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtesthttpclient.h"
#include "views/kxtrashviewwidget.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

namespace {

// The titles of a proxy's rows.
QStringList titles(KXNoteProxyModel* proxy)
{
    QStringList out;
    for (int r = 0; r < proxy->rowCount(); ++r)
        out << proxy->fieldText(proxy->index(r, 0), "title");
    // Sorting makes the comparisons independent of the order in which the proxy shows its rows.
    out.sort();
    return out;
}

QStringList namesIn(const QJsonArray& items, const char* key)
{
    QStringList out;
    for (const QJsonValue& v : items)
        out << v.toObject().value(QLatin1String(key)).toString();
    out.sort();
    return out;
}

QString idNamed(const QJsonArray& items, const char* key, const QString& name)
{
    // The first match wins, and an empty string means that no item has the name, so callers verify
    // the id before using it.
    for (const QJsonValue& v : items) {
        if (v.toObject().value(QLatin1String(key)).toString() == name)
            return v.toObject().value("id").toString();
    }
    return QString();
}

} // namespace

// The Shared To Me, My Share and Recycle Bin views against the local note service with
// the demo seed: alice shares three notes with bob, each has a bin with a note and a
// folder in it.
class tst_KXAreaViewsService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs slots in declaration order and the service keeps its data between them. This
    // test expects the seed's two unread shares and then reads them on the service, so it comes
    // before the other Shared To Me test.
    void sharedToMeAndTheBadge();
    void savingASharedNote();
    void myShareListsWhatWasShared();
    void recycleBinRoundTrip();

private:
    // Makes sAccount the module's current user; an HTTP client with its token.
    void logIn(KXNoteViewWidget* view, const QString& sAccount);
    template <class View> View* makeView();

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
    std::unique_ptr<KXNoteViewWidget> m_view;
    // Declared after m_view so that it is also destroyed first, since it watches a model that
    // belongs to the view.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_KXAreaViewsService::initTestCase()
{
    // A skip here skips every test in the class, so a build without the server binary does not
    // fail.
    if (KXLocalNoteService::serverBinary().isEmpty())
        QSKIP("kxnote-server is not built");
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    m_service.setModuleSettings();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

void tst_KXAreaViewsService::cleanupTestCase()
{
    m_service.stop();
}

void tst_KXAreaViewsService::init()
{
    // The last tip is static. A "Save successfully" left by an earlier test would satisfy a wait
    // before anything had been saved.
    KXQOperationTip::clearLastText();
}

void tst_KXAreaViewsService::cleanup()
{
    // The checker goes before the view whose proxy it watches. The chooser and responder are
    // static and would outlive the test; recycleBinRoundTrip() installs a responder that refers to
    // its own local variables, so it must not stay installed.
    m_tester.reset();
    m_view.reset();
    KXShareToMeViewWidget::setFolderChooser(nullptr);
    KXQMessageBox::setResponder(nullptr);
}

template <class View> View* tst_KXAreaViewsService::makeView()
{
    auto* view = new View;
    m_view.reset(view);
    view->initView();
    // In Fatal mode an inconsistent signal or index from the proxy aborts the run at the moment it
    // happens, whichever test caused it.
    m_tester.reset(new QAbstractItemModelTester(view->proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    view->resize(400, 600);
    view->show();
    return view;
}

void tst_KXAreaViewsService::logIn(KXNoteViewWidget* view, const QString& sAccount)
{
    // The current user is static and outlives each view, so the previous test's user is cleared
    // before a token is requested for the new account.
    KXNoteViewWidgetPrivate::setCurrentUser(nullptr);
    view->setUserName(sAccount);
    const QString token = view->updateUserToken();
    QVERIFY(!token.isEmpty());
    // The client carries the same token as the view, so direct requests are answered as for
    // sAccount.
    m_http.reset(new KXTestHttpClient(m_service.baseUrl(), token));
    m_root = view->appFolderId();
    QVERIFY(!m_root.isEmpty());
}

void tst_KXAreaViewsService::sharedToMeAndTheBadge()
{
    auto* view = makeView<KXShareToMeViewWidget>();
    logIn(view, "bob");
    // Both spies are attached before the load, because loading opens the first row by itself and
    // that click is counted below.
    QSignalSpy clicked(view, &KXNoteViewWidget::nodeClicked);
    QSignalSpy badges(view, &KXShareToMeViewWidget::updateUnReadNum);

    // While hidden, a poll only moves the badge: two shares are unread.
    view->hide();
    view->startUnreadTimer();
    QTRY_COMPARE(badges.count(), 1);
    QCOMPARE(badges.last().first().toInt(), 2);
    // The timer must stop here, since the end of the test triggers one poll by hand and expects
    // exactly two badge signals in total.
    view->stopUnreadTimer();

    view->show();
    view->loadArea(nullptr, QString());
    QTRY_COMPARE(view->pageStack()->currentWidget(), static_cast<QWidget*>(view->listView()));
    QCOMPARE(titles(view->proxy()), (QStringList{"Pancakes", "Project plan", "Trip to Lisbon"}));
    KXNoteProxyModel* proxy = view->proxy();
    const QModelIndex pancakes = proxy->findRow("title", "Pancakes");
    // The first row was opened as a shared page and lost its unread mark; of the others
    // only the two unread shares carry one.
    QCOMPARE(clicked.count(), 1);
    // The third argument tells a shared page from the user's own: true here, false in
    // myShareListsWhatWasShared(). The first argument is the page id.
    QCOMPARE(clicked.first().at(2).toBool(), true);
    const QModelIndex opened = proxy->findRow("page_id", clicked.first().first().toString());
    QVERIFY(opened.isValid());
    QCOMPARE(proxy->fieldText(opened, "read_amount"), QStringLiteral("1"));
    QStringList unread;
    for (int r = 0; r < proxy->rowCount(); ++r) {
        if (proxy->fieldText(proxy->index(r, 0), "read_amount") == "0")
            unread << proxy->fieldText(proxy->index(r, 0), "title");
    }
    QStringList expectUnread{"Pancakes", "Project plan"};
    // Which row comes first is not fixed here. If Pancakes was opened, only Project plan is still
    // unread; if Trip to Lisbon was opened, both remain.
    expectUnread.removeAll(proxy->fieldText(opened, "title"));
    unread.sort();
    QCOMPARE(unread, expectUnread);
    // Every row names its sharer.
    for (int r = 0; r < proxy->rowCount(); ++r) {
        const auto sharer = KXNoteRecords::findUser(proxy->fieldText(proxy->index(r, 0), "share_by"));
        QVERIFY(sharer);
        QCOMPARE(sharer->stringValue("name"), QStringLiteral("Alice"));
    }

    // Opening an unread share marks it; the web page's fetch marks it on the service.
    view->handleClicked(pancakes);
    const QString pageId = clicked.last().first().toString();
    QCOMPARE(pageId, proxy->fieldText(pancakes, "page_id"));
    QCOMPARE(proxy->fieldText(pancakes, "read_amount"), QStringLiteral("1"));
    // Clicking changed only the mark in the view's rows. Fetching both unread pages changes the
    // service's count, which the next poll reports as 0 instead of 2.
    QCOMPARE(m_http->get("page-api/" + pageId).status, 200);
    QCOMPARE(m_http->get("page-api/" + proxy->fieldText(proxy->findRow("title", "Project plan"), "page_id")).status,
             200);
    view->onUpdateTimeout();
    QTRY_COMPARE(badges.count(), 2);
    QCOMPARE(badges.last().first().toInt(), 0);
}

void tst_KXAreaViewsService::savingASharedNote()
{
    auto* view = makeView<KXShareToMeViewWidget>();
    logIn(view, "bob");
    view->loadArea(nullptr, QString());
    QTRY_COMPARE(view->proxy()->rowCount(), 3);
    const QString work = idNamed(m_http->get("documents?folder=" + m_root).data().value("folders").toArray(),
                                 "name", "Work");
    QVERIFY(!work.isEmpty());

    // From the menu, into the folder the picker returned.
    KXShareToMeViewWidget::setFolderChooser([work](QWidget*, const QString&) { return work; });
    // The save action takes its note from the list's current row, so that row is selected first.
    view->listView()->setCurrentIndex(view->proxy()->findRow("title", "Pancakes"));
    view->saveAction()->trigger();
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Save successfully"));

    // By a drop on a folder of the tree: editable notes only.
    KXQOperationTip::clearLastText();
    view->saveSharedToFolder(view->proxy()->fieldText(view->proxy()->findRow("title", "Trip to Lisbon"), "id"), work);
    // The refusal is compared at once because it needs no answer from the service, whereas the
    // save after it is waited for.
    QCOMPARE(KXQOperationTip::lastText(), QStringLiteral("Read-only documents cannot be saved"));
    view->saveSharedToFolder(view->proxy()->fieldText(view->proxy()->findRow("title", "Project plan"), "id"), work);
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Save successfully"));

    const QJsonArray notes = m_http->get("documents?folder=" + work).data().value("documents").toArray();
    // The folder is read from the service, not from the view. Trip to Lisbon being absent shows
    // that the refused drop stored nothing.
    QCOMPARE(namesIn(notes, "title"), (QStringList{"Pancakes", "Project plan"}));
}

void tst_KXAreaViewsService::myShareListsWhatWasShared()
{
    auto* view = makeView<KXMyShareViewWidget>();
    logIn(view, "alice");
    QSignalSpy clicked(view, &KXNoteViewWidget::nodeClicked);
    view->loadArea(nullptr, QString());
    QTRY_COMPARE(view->pageStack()->currentWidget(), static_cast<QWidget*>(view->listView()));
    QCOMPARE(titles(view->proxy()), (QStringList{"Pancakes", "Project plan", "Trip to Lisbon"}));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(2).toBool(), false);
    // The row id is the page the frame shows, and alice may read it.
    QCOMPARE(m_http->get("page-api/" + clicked.first().first().toString()).status, 200);

    // The search takes effect within the call on the rows already loaded, so the result is
    // compared without waiting.
    view->search("plan");
    QCOMPARE(titles(view->proxy()), QStringList{"Project plan"});
}

void tst_KXAreaViewsService::recycleBinRoundTrip()
{
    auto* view = static_cast<KXTrashViewWidget*>(makeView<KXTrashViewWidget>());
    logIn(view, "alice");
    int questions = 0;
    KXStandardButton answer = KXCancel;
    // The responder refers to both locals, so changing answer later switches every following
    // dialog from Cancel to OK without installing a new one.
    KXQMessageBox::setResponder([&](const QString&, const QString&) {
        ++questions;
        return answer;
    });
    auto listBin = [&] {
        view->loadArea(nullptr, QString());
        if (!QTest::qWaitFor([&] { return view->pageStack()->currentWidget() != view->loadingPage(); }, 5000))
            return QStringList{"(still loading)"};
        return titles(view->proxy());
    };
    auto binOnService = [&] {
        // Asks the service directly, so a row that vanished only from the view would be noticed.
        return namesIn(m_http->get("trashes?start=0&length=100").data().value("trashes").toArray(), "title");
    };
    QCOMPARE(listBin(), (QStringList{"Archive 2019", "Old meeting notes"}));

    // Cancel leaves the bin alone.
    view->listView()->setCurrentIndex(view->proxy()->findRow("title", "Archive 2019"));
    view->onActionRestore();
    view->onActionRemove();
    view->onActionClear();
    // One question each for restore, remove and clear.
    QCOMPARE(questions, 3);
    QCOMPARE(binOnService(), (QStringList{"Archive 2019", "Old meeting notes"}));

    // Restore brings the folder back into the root folder it was deleted from.
    answer = KXOk;
    QSignalSpy restored(view, &KXTrashViewWidget::restored);
    // The row selected before the cancelled actions is still current, so this restores Archive
    // 2019.
    view->onActionRestore();
    QTRY_COMPARE(restored.count(), 1);
    QCOMPARE(restored.first().at(1).toInt(), int(KXTrashViewWidget::kFolderType));
    QCOMPARE(restored.first().at(2).toString(), m_root);
    const QJsonArray rootFolders = m_http->get("documents?folder=" + m_root).data().value("folders").toArray();
    QCOMPARE(idNamed(rootFolders, "name", "Archive 2019"), restored.first().at(0).toString());
    // The restored row leaves the list without a reload.
    QCOMPARE(titles(view->proxy()), QStringList{"Old meeting notes"});

    // Delete for good.
    view->listView()->setCurrentIndex(view->proxy()->findRow("title", "Old meeting notes"));
    view->onActionRemove();
    QTRY_COMPARE(view->proxy()->rowCount(), 0);
    QCOMPARE(binOnService(), QStringList{});
    QCOMPARE(listBin(), QStringList{});

    // Empty: two more deleted items go at once.
    const QJsonArray notes = m_http->get("documents?folder=" + m_root).data().value("documents").toArray();
    QVERIFY(!notes.isEmpty());
    // Both deletions bypass the view, so listBin() has to load again to see them: one note plus
    // the folder restored above makes 2.
    QCOMPARE(m_http->del("documents/" + notes.first().toObject().value("id").toString()).status, 200);
    QCOMPARE(m_http->del("folders/" + restored.first().at(0).toString()).errCode(), 0);
    QCOMPARE(listBin().size(), 2);
    view->onActionClear();
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Clear success"));
    QCOMPARE(binOnService(), QStringList{});
    QCOMPARE(listBin(), QStringList{});
    QCOMPARE(view->pageStack()->currentWidget(), view->emptyPage());
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_KXAreaViewsService)
#include "tst_kxareaviewsservice.moc"
