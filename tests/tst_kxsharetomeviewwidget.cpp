/*
 * Drives the Shared To Me view over HTTP and checks what it shows, stores, signals and sends. A
 * test first scripts the server's answers, then makes the view list, poll, save or search, and
 * waits in the event loop until the result is there. Results are read from the proxy's rows, the
 * noteshared table, signal spies, the last operation tip and the requests the server recorded. To
 * prove that nothing happened, a test lets the view settle first and compares afterwards. The
 * server is shared by all tests, while each gets its own view.
 */
#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"
#include "host/kxqoperationtip.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtestviews.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

// Comes back in nodeClicked and in the call of the folder chooser, where the tests compare it.
const char kToken[] = "tok-share-1";

// Builds one share as the service lists it. The page and document ids derive from the share's id,
// S1 giving P-S1 and D-S1, so a test can tell which of them the view sends or signals. A
// readAmount of 0 means unread. The day becomes created_at, by which the list is ordered, newest
// first; it is padded to two digits, so 9 gives 2024-01-09.
QJsonObject share(const QString& id, const QString& title, int permission, int readAmount, int day,
                  const QString& sharerId = QStringLiteral("u2"), const QString& sharerName = QStringLiteral("Bob"))
{
    const QString pageId = QStringLiteral("P-") + id;
    return {{"id", id}, {"share_by", sharerId}, {"document_id", QStringLiteral("D-") + id}, {"page_id", pageId},
            {"permission_type", permission}, {"read_amount", readAmount},
            {"created_at", QStringLiteral("2024-01-%1T10:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))},
            {"share", QJsonObject{{"id", sharerId}, {"name", sharerName}}},
            {"page", QJsonObject{{"id", pageId}, {"title", title}}}};
}

// A negative total stands for the number of rows; any other value is sent as given, so a test can
// promise more shares than it delivers. Zero is therefore a real total.
QByteArray shares(const QJsonArray& rows, int total = -1)
{
    const QJsonObject data{{"shares", rows}, {"total", total < 0 ? rows.size() : total}};
    return Srv::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// The badge has to come from the unread number, since the shares beside it are always empty here.
QByteArray unread(int count)
{
    return Srv::envelope(QByteArray("{\"unread\":") + QByteArray::number(count) + ",\"shares\":[]}");
}

// S1 newest and unread, editable; S2 read, read-only; S3 oldest and unread, read-only.
QJsonArray standardShares()
{
    // Days 9, 5 and 2 give the order S1, S2, S3. The titles "Read me 2020" and "Old axb notes" are
    // also the near misses for the wildcard searches in search_data().
    return {share("S1", "Shared plan", 1, 0, 9), share("S2", "Read me 2020", 2, 4, 5, "u3", "Carol"),
            share("S3", "Old axb notes", 0, 0, 2)};
}

} // namespace

// The Shared To Me view against a scripted note service: the list and its unread
// marks, opening, the unread badge, saving a shared note into a folder, and search.
class tst_KXShareToMeViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row as well, so rows do not see each
    // other's view.
    void init();
    void cleanup();

    void listingShowsSharesAndOpensTheFirst();
    void listingPages_data();
    void listingPages();
    void openingMarksRead_data();
    void openingMarksRead();
    void badgeFollowsTheCount_data();
    void badgeFollowsTheCount();
    void visiblePollListsAgainOnANewCount();
    void badgeDropsWhenAnUnreadShareOpens_data();
    void badgeDropsWhenAnUnreadShareOpens();
    void saveFromTheMenu_data();
    void saveFromTheMenu();
    void dropOnAFolder_data();
    void dropOnAFolder();
    void search_data();
    void search();

private:
    void listStandardShares();
    QStringList listIds() const { return KXTestViews::listIds(*m_view); }
    // Reads the stored row and not the shown one, so that tests can compare the two.
    int readAmount(const QString& id) const;
    int requestsTo(const QString& pathPrefix) const;
    QWidget* pageNamed(const QString& name) const;

    // Declared before the view, so the server is destroyed after it.
    Srv m_server;
    std::unique_ptr<KXShareToMeViewWidget> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_KXShareToMeViewWidget::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions.
    QVERIFY(KXTestViews::setUp(m_server, kToken, "ROOT"));
}

void tst_KXShareToMeViewWidget::init()
{
    KXTestViews::reset(m_server, "noteshared");
    QVERIFY(KXTestViews::openView(m_view, &m_tester));
}

void tst_KXShareToMeViewWidget::cleanup()
{
    // The tester goes before the view, as it must not be left watching a model that is gone.
    m_tester.reset();
    m_view.reset();
    // The chooser is static and outlives the view. The one set in saveFromTheMenu() refers to
    // locals of that test, so it must not stay behind for the next.
    KXShareToMeViewWidget::setFolderChooser(nullptr);
}

// Lists the three standard shares and waits until they are shown. By then the view has opened S1
// by itself, so S1 is read and only S3 still unread when a test goes on.
void tst_KXShareToMeViewWidget::listStandardShares()
{
    m_server.addJson("GET", "pages/shares", shares(standardShares()), 200, 1);
    m_view->loadArea(nullptr, QString());
    // QCOMPARE needs the same type on both sides, hence the cast to QWidget*.
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
}

int tst_KXShareToMeViewWidget::readAmount(const QString& id) const
{
    const auto record = KXNoteDataBase::instance()->getTable("noteshared")->getFirstRecord("id", id);
    // A missing row gives -1, which cannot be mistaken for 0, an unread share.
    return record ? record->value("read_amount").toInt() : -1;
}

int tst_KXShareToMeViewWidget::requestsTo(const QString& pathPrefix) const
{
    int n = 0;
    // The whole path is compared, without its leading slash, so counting pages/shares leaves out
    // the polls of pages/shares/status.
    for (const Srv::Request& r : m_server.requests())
        n += r.path().mid(1) == pathPrefix ? 1 : 0;
    return n;
}

// Any name other than list, empty or error gives the loading page.
QWidget* tst_KXShareToMeViewWidget::pageNamed(const QString& name) const
{
    if (name == "list")
        return m_view->listView();
    if (name == "empty")
        return m_view->emptyPage();
    return name == "error" ? m_view->errorPage() : m_view->loadingPage();
}

void tst_KXShareToMeViewWidget::listingShowsSharesAndOpensTheFirst()
{
    // The spy has to exist before the listing, because the first share opens while the list
    // arrives.
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    listStandardShares();
    QCOMPARE(listIds(), (QStringList{"S1", "S2", "S3"}));
    QCOMPARE(m_view->proxy()->findRow("id", "S2").data().toString(), QStringLiteral("Read me 2020"));
    // The sharer's name comes from the users met in the answer.
    const auto sharer = KXNoteRecords::findUser(m_view->proxy()->fieldText(m_view->proxy()->findRow("id", "S2"), "share_by"));
    // Stops the test before the pointer is used, should Carol not have been stored.
    QVERIFY(sharer);
    QCOMPARE(sharer->stringValue("name"), QStringLiteral("Carol"));

    // The newest share opens as a shared page, and only it loses its unread mark.
    QCOMPARE(clicked.count(), 1);
    // The arguments are the page's id, not the share's, then the token and true for a shared page.
    QCOMPARE(clicked.first(), (QVariantList{QStringLiteral("P-S1"), QString::fromLatin1(kToken), true}));
    QCOMPARE(m_view->lastOpenedId(), QStringLiteral("S1"));
    QCOMPARE(readAmount("S1"), 1);
    QCOMPARE(readAmount("S3"), 0);
    QCOMPARE(m_view->proxy()->fieldText(m_view->proxy()->findRow("id", "S3"), "read_amount"), QStringLiteral("0"));

    // Listing again reopens the share that was open, not the first one.
    m_view->handleClicked(m_view->proxy()->findRow("id", "S3"));
    m_server.addJson("GET", "pages/shares", shares(standardShares()), 200, 1);
    // Drops the click on S3, so the one signal awaited below is the view's own reopening after the
    // new listing.
    clicked.clear();
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("P-S3"));
    QCOMPARE(m_view->proxy()->fieldText(m_view->listView()->currentIndex(), "id"), QStringLiteral("S3"));

    // When no share is left, the note pane is told to show no note rather than keep
    // the page it showed (of this list or of another area).
    m_server.addJson("GET", "pages/shares", shares({}), 200, 1);
    clicked.clear();
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), m_view->emptyPage());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first(), (QVariantList{QString(), QString(), false}));
    QVERIFY(m_view->lastOpenedId().isEmpty());
}

void tst_KXShareToMeViewWidget::listingPages_data()
{
    QTest::addColumn<QList<QByteArray>>("answers"); // by page, the last one repeats
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("rows");
    // How many times the listing may be asked for; this shows where paging stops.
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("tip");

    QJsonArray ten;
    for (int i = 0; i < 10; ++i)
        ten.append(share(QStringLiteral("A%1").arg(i), QStringLiteral("t%1").arg(i), 1, 1, i + 1));
    // With a total of 1000 the view asks again from 10, gets no rows and stops there: ten rows
    // after two requests.
    QTest::newRow("a total that promises more ends at the empty page")
        << QList<QByteArray>{shares(ten, 1000), shares({}, 1000)} << "list" << 10 << 2 << QString();
    QTest::newRow("honest total: one page") << QList<QByteArray>{shares(ten, 10)} << "list" << 10 << 1 << QString();
    QTest::newRow("nothing shared") << QList<QByteArray>{shares({}, 0)} << "empty" << 0 << 1 << QString();
    // No rows on the first page end the listing at once, although the total says 50.
    QTest::newRow("empty first page under a lying total") << QList<QByteArray>{shares({}, 50)} << "empty" << 0 << 1 << QString();
    // A failure on the first page shows the error page and no tip.
    QTest::newRow("service refuses") << QList<QByteArray>{Srv::failed(40004)} << "error" << 0 << 1 << QString();
    // Twenty-five shares whose second page fails are not shown as ten.
    QTest::newRow("a later page fails")
        << QList<QByteArray>{shares(ten, 25), Srv::failed(40004)} << "list" << 10 << 2
        << QStringLiteral("Only part of the list could be loaded. %1 Open the list again to load the rest.")
               .arg(KXNoteViewWidget::failureReason(40004));
    QTest::newRow("not an envelope") << QList<QByteArray>{QByteArray("<html>")} << "error" << 0 << 1 << QString();
}

void tst_KXShareToMeViewWidget::listingPages()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, page);
    QFETCH(int, rows);
    QFETCH(int, requests);
    QFETCH(QString, tip);
    KXQOperationTip::clearLastText();
    // The handler stays with the server after this statement, so it holds its own copy of the
    // answers. It handles the listing alone and returns false for other paths.
    m_server.setHandler([answers](const Srv::Request& r, Srv::Reply& reply) {
        if (r.path() != "/pages/shares")
            return false;
        // A page holds ten rows: start=0 takes answer 0 and start=10 answer 1. qMin keeps to the
        // last answer when the view asks for more pages than the row has.
        const int index = r.queryItems().value("start").toInt() / 10;
        reply.body = answers.value(qMin(index, answers.size() - 1));
        return true;
    });
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), pageNamed(page));
    QCOMPARE(m_view->proxy()->rowCount(), rows);
    QCOMPARE(requestsTo("pages/shares"), requests);
    if (page == "empty")
        QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Shared Data.."));
    // The tip was cleared before the listing, so an empty text here means that none was shown.
    QTRY_COMPARE(KXQOperationTip::lastText(), tip);
    // The server serves the following tests too and must not keep answering from this row.
    m_server.setHandler(nullptr);
}

void tst_KXShareToMeViewWidget::openingMarksRead_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("unread row") << "S3" << 0 << 1;
    // Opening lifts 0 to 1 but does not count visits: 4 stays 4.
    QTest::newRow("read row keeps its count") << "S2" << 4 << 4;
}

void tst_KXShareToMeViewWidget::openingMarksRead()
{
    QFETCH(QString, id);
    QFETCH(int, before);
    QFETCH(int, after);
    listStandardShares();
    QCOMPARE(readAmount(id), before);
    // Taken after the listing, so that the click alone is measured.
    const int requests = m_server.requestCount();
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->handleClicked(m_view->proxy()->findRow("id", id));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first(), (QVariantList{QStringLiteral("P-") + id, QString::fromLatin1(kToken), true}));
    QCOMPARE(readAmount(id), after);
    // The shown row must follow the stored one without a new listing.
    QCOMPARE(m_view->proxy()->fieldText(m_view->proxy()->findRow("id", id), "read_amount"), QString::number(after));
    // The mark is local: the service marks a share read when its page is fetched.
    QCOMPARE(m_server.requestCount(), requests);
}

void tst_KXShareToMeViewWidget::badgeFollowsTheCount_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("badge"); // -1: no signal
    QTest::newRow("hidden poll") << false << 200 << unread(3) << 3;
    QTest::newRow("visible poll") << true << 200 << unread(7) << 7;
    QTest::newRow("none unread") << true << 200 << unread(0) << 0;
    QTest::newRow("many unread") << false << 200 << unread(150) << 150;
    // A count is a count however large: it cannot be taken for a failure code.
    QTest::newRow("300 unread") << true << 200 << unread(300) << 300;
    QTest::newRow("40004 unread") << false << 200 << unread(40004) << 40004;
    // Three ways for a poll to fail: a refusal in the envelope, an HTTP error and a body that is
    // no envelope. None may signal a count.
    QTest::newRow("service refuses") << false << 200 << Srv::failed(40004) << -1;
    QTest::newRow("server error") << true << 500 << QByteArray("oops") << -1;
    QTest::newRow("not an envelope") << false << 200 << QByteArray("{}") << -1;
}

// Runs two polls. The first sets the badge to 2, so that the second, with the row's answer, shows
// whether the badge moves or keeps its value.
void tst_KXShareToMeViewWidget::badgeFollowsTheCount()
{
    QFETCH(bool, visible);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(int, badge);
    m_view->setVisible(visible);
    // Each of these two rules answers once, in this order: 2 for the poll on starting the timer,
    // then the row's answer.
    m_server.addJson("GET", "pages/shares/status", unread(2), 200, 1);
    m_server.addJson("GET", "pages/shares/status", answer, status, 1);
    // An empty listing answers the relisting a visible poll may ask for.
    m_server.addJson("GET", "pages/shares", shares({}));
    QSignalSpy badges(m_view.get(), &KXShareToMeViewWidget::updateUnReadNum);
    m_view->startUnreadTimer();
    QVERIFY(m_view->unreadTimer()->isActive());
    QCOMPARE(m_view->unreadTimer()->interval(), 20000);
    // The interval is 20 seconds and QTRY_COMPARE gives up well before that, so this count can
    // only come from a poll made on starting the timer.
    QTRY_COMPARE(badges.count(), 1);
    QCOMPARE(badges.first().first().toInt(), 2);

    // Calls the timer's slot directly instead of waiting for the interval.
    m_view->onUpdateTimeout();
    if (badge < 0) {
        // A failed poll leaves the badge as it was: no count, and no 0 either.
        QTRY_COMPARE(requestsTo("pages/shares/status"), 2);
        // The request has arrived but its answer may still be on the way; only after settling does
        // an unchanged signal count prove anything.
        QVERIFY(KXTestViews::settle(*m_view));
        QCOMPARE(badges.count(), 1);
    } else {
        QTRY_COMPARE(badges.count(), 2);
        QCOMPARE(badges.last().first().toInt(), badge);
    }
    // A hidden view polls with mode 1 and a visible one with mode 2, in the first poll as in the
    // second.
    for (const Srv::Request& r : m_server.requests()) {
        if (r.path() == "/pages/shares/status")
            QCOMPARE(r.queryItems().value("mode"), QString::fromLatin1(visible ? "2" : "1"));
    }
    m_view->stopUnreadTimer();
    QVERIFY(!m_view->unreadTimer()->isActive());
}

void tst_KXShareToMeViewWidget::badgeDropsWhenAnUnreadShareOpens_data()
{
    QTest::addColumn<QString>("id");
    // The whole run of badge values, not just the last. For S3 it is 2 from the poll, 1 when S1
    // opens by itself and 0 when S3 is clicked.
    QTest::addColumn<QList<int>>("badge");
    // S1 (unread) opens by itself after the listing; S3 is unread, S2 read.
    QTest::newRow("unread row") << "S3" << QList<int>{2, 1, 0};
    // S2 has been read four times already, so opening it signals nothing and the run ends at 1.
    QTest::newRow("read row") << "S2" << QList<int>{2, 1};
    QTest::newRow("the open row again") << "S1" << QList<int>{2, 1};
}

void tst_KXShareToMeViewWidget::badgeDropsWhenAnUnreadShareOpens()
{
    QFETCH(QString, id);
    QFETCH(QList<int>, badge);
    QSignalSpy badges(m_view.get(), &KXShareToMeViewWidget::updateUnReadNum);
    // Holds the spy by reference, so each call reads the signals received up to that moment.
    const auto shown = [&badges] {
        QList<int> counts;
        for (const QList<QVariant>& signal : badges)
            counts << signal.first().toInt();
        return counts;
    };
    // A visible poll tells two unread shares and lists; the list opens S1 by itself.
    m_server.addJson("GET", "pages/shares/status", unread(2), 200, 1);
    m_server.addJson("GET", "pages/shares", shares(standardShares()), 200, 1);
    m_view->onUpdateTimeout();
    QTRY_COMPARE(listIds(), (QStringList{"S1", "S2", "S3"}));
    // Waits for S1's automatic opening to be counted; a click made earlier would mix its value
    // into the run.
    QTRY_COMPARE(shown(), (QList<int>{2, 1}));

    m_view->handleClicked(m_view->proxy()->findRow("id", id));
    // Compared without waiting: the badge drops within the click itself, before the service is
    // asked.
    QCOMPARE(shown(), badge);

    // The service's count, once it has marked the pages read, matches the badge: the
    // visible poll does not take it for a new share and lists no more.
    m_server.addJson("GET", "pages/shares/status", unread(badge.last()), 200, 1);
    m_view->onUpdateTimeout();
    // A poll signals its count even when the number has not changed, so exactly one more signal is
    // due.
    QTRY_COMPARE(badges.count(), badge.size() + 1);
    QCOMPARE(badges.last().first().toInt(), badge.last());
    QVERIFY(KXTestViews::settle(*m_view));
    // The one listing is that of the first poll; the second poll adds only a status request.
    QCOMPARE(requestsTo("pages/shares"), 1);
    QCOMPARE(requestsTo("pages/shares/status"), 2);
}

void tst_KXShareToMeViewWidget::visiblePollListsAgainOnANewCount()
{
    listStandardShares();
    // Removes the first listing from the record, so the counts below start with the polls.
    m_server.clearRequests();
    QSignalSpy badges(m_view.get(), &KXShareToMeViewWidget::updateUnReadNum);
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);

    // A new share arrived: the count changes and the list comes again from the service.
    QJsonArray more = standardShares();
    // S1 was opened: the service has marked it read since.
    more[0] = share("S1", "Shared plan", 1, 1, 9);
    // Day 20 makes S4 the newest, so it sorts to the top. With S1 read, S4 and S3 are the two
    // unread shares that the poll reports.
    more.prepend(share("S4", "Brand new", 1, 0, 20));
    // Rules match by path prefix: the status rules go first.
    m_server.addJson("GET", "pages/shares/status", unread(2), 200, 1);
    m_server.addJson("GET", "pages/shares", shares(more), 200, 1);
    m_view->onUpdateTimeout();
    QTRY_COMPARE(listIds(), (QStringList{"S4", "S1", "S2", "S3"}));
    // Reopening S1 adds no signal, since the new listing already has it as read.
    QCOMPARE(badges.count(), 1);
    // This is the count the next poll is measured against.
    QCOMPARE(m_view->lastUnreadCount(), 2);
    // The share that was open stays open.
    QCOMPARE(clicked.last().first().toString(), QStringLiteral("P-S1"));

    // The same count again: no new listing.
    m_server.addJson("GET", "pages/shares/status", unread(2), 200, 1);
    m_view->onUpdateTimeout();
    // The signal shows that the second poll was answered; the listing count must still be one.
    QTRY_COMPARE(badges.count(), 2);
    QCOMPARE(requestsTo("pages/shares"), 1);

    // While a search is shown, a new count only moves the badge.
    m_view->search("plan");
    m_server.addJson("GET", "pages/shares/status", unread(5), 200, 1);
    m_view->onUpdateTimeout();
    QTRY_COMPARE(badges.count(), 3);
    QCOMPARE(badges.last().first().toInt(), 5);
    // A listing would start only after the poll's answer, so the view has to settle before its
    // absence can be checked.
    QVERIFY(KXTestViews::settle(*m_view));
    QCOMPARE(requestsTo("pages/shares"), 1);
    // The search result stands: only "Shared plan" matches.
    QCOMPARE(listIds(), QStringList{"S1"});
}

void tst_KXShareToMeViewWidget::saveFromTheMenu_data()
{
    // The row to save, the folder the picker returns, the service's answer to the copy, the shares
    // it lists afterwards and the tip that ends it.
    QTest::addColumn<QString>("rowId");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("listedAfter"); // the service's shares when the view asks again
    QTest::addColumn<QString>("tip"); // empty: nothing sent
    const QStringList all{"S1", "S2", "S3"};
    QTest::newRow("editable note") << "S1" << "F1" << Srv::envelope("{\"id\":\"N9\",\"title\":\"Shared plan\"}")
                                   << all << "Save successfully";
    // A folder id full of characters with a meaning in addresses and forms must arrive unchanged.
    // The note is read-only: the menu saves it, whereas dropping it on a folder is refused in
    // dropOnAFolder().
    QTest::newRow("read-only note from the menu") << "S3" << "F/1?&#%" << Srv::envelope("{\"id\":\"N8\"}")
                                                  << all << "Save successfully";
    // "Not found" is the folder or the share gone: the service's list tells which.
    QTest::newRow("folder gone") << "S1" << "F1" << Srv::failed(40004) << all << "Data not exist";
    // The same 40004 as above, but S1 is missing from the next listing, so the tip names the share
    // and not the folder.
    QTest::newRow("share stopped meanwhile") << "S1" << "F1" << Srv::failed(40004) << QStringList{"S2", "S3"}
                                             << "This note is no longer shared with you, so it has left Shared To Me.";
    // An empty folder id is how the picker reports that nothing was chosen.
    QTest::newRow("picker cancelled") << "S1" << "" << QByteArray() << all << "";
}

void tst_KXShareToMeViewWidget::saveFromTheMenu()
{
    QFETCH(QString, rowId);
    QFETCH(QString, chosen);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, listedAfter);
    QFETCH(QString, tip);
    listStandardShares();
    // The menu action works on the current row, which after the listing would be S1.
    m_view->listView()->setCurrentIndex(m_view->proxy()->findRow("id", rowId));
    QString tokenSeen;
    // Stands in for the folder dialog and returns at once, so no window waits for input. It also
    // records the token it was given.
    KXShareToMeViewWidget::setFolderChooser([&](QWidget*, const QString& sToken) {
        tokenSeen = sToken;
        return chosen;
    });
    if (!answer.isEmpty())
        m_server.addJson("POST", "documents/copy-to", answer, 200, 1);
    QJsonArray later;
    for (const QJsonValue& row : standardShares()) {
        if (listedAfter.contains(row.toObject().value("id").toString()))
            later.append(row);
    }
    // Ready before the action runs, in case the view lists again after the answer.
    m_server.addJson("GET", "pages/shares", shares(later), 200, 1);
    KXQOperationTip::clearLastText();
    m_view->saveAction()->trigger();
    // The event is recorded even when the picker is cancelled, as that row passes here too.
    QCOMPARE(IKXSingleton<KxMeridian>::getInstance()->recentEvents().last().name, QStringLiteral("rightSave"));
    QCOMPARE(tokenSeen, QString::fromLatin1(kToken));
    if (tip.isEmpty()) {
        QVERIFY(KXTestViews::settle(*m_view));
        QCOMPARE(requestsTo("documents/copy-to"), 0);
        QCOMPARE(KXQOperationTip::lastText(), QString());
        return;
    }
    QTRY_COMPARE(KXQOperationTip::lastText(), tip);
    QVERIFY(KXTestViews::settle(*m_view));
    QCOMPARE(requestsTo("documents/copy-to"), 1);
    // Keeps the form of the copy request; a listing may have followed it, so it need not be the
    // last request.
    QMap<QString, QString> form;
    for (const Srv::Request& r : m_server.requests()) {
        if (r.path() == QLatin1String("/documents/copy-to"))
            form = r.form();
    }
    // The note is named by its page id, P-S1 for the row S1, not by the share's id.
    QCOMPARE(form.value("pageId"), QStringLiteral("P-") + rowId);
    QCOMPARE(form.value("folderId"), chosen);
    // The copy belongs to the user's tree, not to the shared list; a share that went
    // leaves it.
    QCOMPARE(listIds(), listedAfter);
    QCOMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
}

void tst_KXShareToMeViewWidget::dropOnAFolder_data()
{
    QTest::addColumn<QString>("rowId");
    QTest::addColumn<QString>("destId");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("tip");
    // Two tips follow each other: this one while the copy is under way, and "Save successfully"
    // once the answer is in.
    QTest::newRow("editable") << "S1" << "F2" << true << "Please wait later...";
    QTest::newRow("read-only") << "S3" << "F2" << false << "Read-only documents cannot be saved";
    // An id that is not in the list, like an empty folder id below, sends nothing and shows no
    // tip.
    QTest::newRow("unknown id") << "S404" << "F2" << false << "";
    QTest::newRow("no folder") << "S1" << "" << false << "";
}

void tst_KXShareToMeViewWidget::dropOnAFolder()
{
    QFETCH(QString, rowId);
    QFETCH(QString, destId);
    QFETCH(bool, sent);
    QFETCH(QString, tip);
    listStandardShares();
    // Scripted for the refused rows too, though they must leave it unused.
    m_server.addJson("POST", "documents/copy-to", Srv::envelope("{\"id\":\"N9\"}"), 200, 1);
    KXQOperationTip::clearLastText();
    m_view->saveSharedToFolder(rowId, destId);
    // Read before the event loop runs again, so the waiting tip cannot have been replaced yet.
    QCOMPARE(KXQOperationTip::lastText(), tip);
    if (sent) {
        QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Save successfully"));
        QCOMPARE(m_server.lastRequest().form().value("folderId"), destId);
    } else {
        QVERIFY(KXTestViews::settle(*m_view));
        QCOMPARE(requestsTo("documents/copy-to"), 0);
    }
}

void tst_KXShareToMeViewWidget::search_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("plain word, any case") << "PLAN" << QStringList{"S1"};
    // As an SQL wildcard the percent sign would also find "Read me 2020"; as a character it finds
    // only "100% done".
    QTest::newRow("percent is a character") << "0%" << QStringList{"P1"};
    QTest::newRow("lone percent") << "%" << QStringList{"P1"};
    // As a wildcard the underscore would match any letter and bring in "Old axb notes".
    QTest::newRow("underscore is a character") << "a_b" << QStringList{"U1"};
    QTest::newRow("quote") << "it's" << QStringList{"Q1"};
    // Put unescaped into a quoted condition, this key would make it true for every row; as plain
    // text no title contains it.
    QTest::newRow("quote that would end the literal") << "' OR '1'='1" << QStringList{};
    // One backslash after C++ escaping, as in the title of B1.
    QTest::newRow("backslash") << "\\" << QStringList{"B1"};
    QTest::newRow("no hits") << "zzz" << QStringList{};
    // All seven rows by day, 9 down to 2, although the added ones come last in the answer.
    QTest::newRow("empty key shows all") << "" << QStringList{"S1", "P1", "U1", "Q1", "S2", "B1", "S3"};
}

void tst_KXShareToMeViewWidget::search()
{
    QFETCH(QString, key);
    QFETCH(QStringList, ids);
    QJsonArray rows = standardShares();
    rows.append(share("P1", "100% done", 1, 1, 8));
    rows.append(share("U1", "a_b notes", 1, 1, 7));
    rows.append(share("Q1", "it's mine", 1, 1, 6));
    rows.append(share("B1", "back\\slash", 1, 1, 4));
    m_server.addJson("GET", "pages/shares", shares(rows), 200, 1);
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(m_view->proxy()->rowCount(), 7);
    const int requests = m_server.requestCount();

    m_view->search(key);
    QCOMPARE(listIds(), ids);
    // A search without hits is still a search; only an empty key ends it.
    QCOMPARE(m_view->isSearching(), !key.isEmpty());
    if (ids.isEmpty()) {
        QCOMPARE(m_view->pageStack()->currentWidget(), m_view->emptyPage());
        // The empty page is shared with an empty listing, so its text has to tell the two apart.
        QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Search Data.."));
    } else {
        QCOMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
    }
    // The search runs over the local rows only.
    QCOMPARE(m_server.requestCount(), requests);

    // Clearing the key shows every row again.
    m_view->search(QString());
    // Three standard shares and the four added ones, from the local rows again.
    QCOMPARE(m_view->proxy()->rowCount(), 7);
    QVERIFY(!m_view->isSearching());
}

// The view is a widget, so this test needs a full QApplication.
QTEST_MAIN(tst_KXShareToMeViewWidget)
#include "tst_kxsharetomeviewwidget.moc"
