#include "views/kxmyshareviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestviews.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

const char kToken[] = "tok-myshare-1";

// The day is zero-padded to two digits, so 9 gives 2024-03-09T08:00:00.000Z; only 1 to 31 make a
// real date.
QJsonObject summary(const QString& id, const QString& title, int day)
{
    return {{"id", id}, {"title", title}, {"isCollected", false}, {"isFollowed", false}, {"followCount", 0},
            {"unreadCount", 1},
            {"created_at", QStringLiteral("2024-03-%1T08:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))}};
}

// A negative total means the number of rows; passing 900 with three rows makes the reply promise
// more than it holds.
QByteArray pages(const QJsonArray& rows, int total = -1)
{
    const QJsonObject data{{"pages", rows}, {"total", total < 0 ? rows.size() : total}};
    return Srv::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// Dates run from newest to oldest, which the expected P1, P2, P3 order relies on. The percent sign
// and the apostrophe in the titles serve the search rows.
QJsonArray standardPages()
{
    return {summary("P1", "Meeting notes", 9), summary("P2", "100% plan", 5), summary("P3", "Alice's list", 3)};
}

} // namespace

// The My Share view against a scripted note service: the list of the user's shares,
// opening them, and search.
class tst_KXMyShareViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void shortPageGoesOnAfterItsRows();
    void reopensTheShareThatWasOpen();
    void search_data();
    void search();

private:
    QStringList listIds() const { return KXTestViews::listIds(*m_view); }

    Srv m_server;
    std::unique_ptr<KXMyShareViewWidget> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_KXMyShareViewWidget::initTestCase()
{
    QVERIFY(KXTestViews::setUp(m_server, kToken));
}

void tst_KXMyShareViewWidget::init()
{
    KXTestViews::reset(m_server, "myshare");
    QVERIFY(KXTestViews::openView(m_view, &m_tester));
}

void tst_KXMyShareViewWidget::cleanup()
{
    // The tester goes first so that it does not outlive the view it was opened with.
    m_tester.reset();
    m_view.reset();
}

void tst_KXMyShareViewWidget::listing_data()
{
    QTest::addColumn<QList<QByteArray>>("answers"); // page after page, the last one repeats
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("requests");
    QTest::newRow("shares, newest first") << QList<QByteArray>{pages(standardPages())} << "list"
                                         << QStringList{"P1", "P2", "P3"} << 1;
    QTest::newRow("a total that promises more ends at the empty page")
        << QList<QByteArray>{pages(standardPages(), 900), pages({}, 900)} << "list" << QStringList{"P1", "P2", "P3"}
        << 2;
    QTest::newRow("nothing shared") << QList<QByteArray>{pages({})} << "empty" << QStringList{} << 1;
    QTest::newRow("service refuses") << QList<QByteArray>{Srv::failed(40001)} << "error" << QStringList{} << 1;
}

void tst_KXMyShareViewWidget::listing()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, page);
    QFETCH(QStringList, ids);
    QFETCH(int, requests);
    // Pages in the order they are asked for: the next one starts after the rows that came
    // (a page may be shorter than asked for), not 20 further on.
    auto nAsked = std::make_shared<int>(0);
    m_server.setHandler([answers, nAsked](const Srv::Request& r, Srv::Reply& reply) {
        if (r.path() != "/pages/share-by-self")
            return false;
        reply.body = answers.value(qMin((*nAsked)++, answers.size() - 1));
        return true;
    });
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->loadArea(nullptr, QStringLiteral("ignored"));
    QCOMPARE(m_view->pageStack()->currentWidget(), m_view->loadingPage());
    QWidget* expected = page == "list" ? static_cast<QWidget*>(m_view->listView())
                      : page == "empty" ? m_view->emptyPage() : m_view->errorPage();
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), expected);
    QCOMPARE(listIds(), ids);
    QCOMPARE(m_server.requestCount(), requests);
    if (page == "error") {
        // A failed listing says nothing about the note shown.
        QCOMPARE(clicked.count(), 0);
    } else if (ids.isEmpty()) {
        // Nothing shared: the note pane is told to show no note, not left on another list's page.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first(), (QVariantList{QString(), QString(), false}));
    } else {
        // The first share opens as the user's own page (not shared with the user).
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first(), (QVariantList{ids.first(), QString::fromLatin1(kToken), false}));
    }
    if (page == "empty")
        QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Content"));
    m_server.setHandler(nullptr);
}

// A service ends a page early when its records are large: the next page starts after
// the rows that came, so none is skipped.
void tst_KXMyShareViewWidget::shortPageGoesOnAfterItsRows()
{
    const QJsonArray all = standardPages();
    // The handler runs on the server's thread.
    auto starts = std::make_shared<QList<int>>();
    auto mutex = std::make_shared<QMutex>();
    m_server.setHandler([all, starts, mutex](const Srv::Request& r, Srv::Reply& reply) {
        if (r.path() != "/pages/share-by-self")
            return false;
        const int nStart = r.queryItems().value("start").toInt();
        {
            QMutexLocker lock(mutex.get());
            *starts << nStart;
        }
        QJsonArray rows;
        for (int i = nStart; i < qMin(nStart + 2, all.size()); ++i)
            rows.append(all.at(i));
        reply.body = pages(rows, all.size());
        return true;
    });
    m_view->loadArea(nullptr, QStringLiteral("ignored"));
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
    QCOMPARE(listIds(), (QStringList{"P1", "P2", "P3"}));
    QMutexLocker lock(mutex.get());
    QCOMPARE(*starts, (QList<int>{0, 2}));
}

void tst_KXMyShareViewWidget::reopensTheShareThatWasOpen()
{
    m_server.addJson("GET", "pages/share-by-self", pages(standardPages()));
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(listIds().size(), 3);
    // Created after the first load has filled the list, so the two signals expected below are the
    // click on P3 and the reopening after the reload.
    QSignalSpy clicked(m_view.get(), &KXNoteViewWidget::nodeClicked);
    m_view->onNodeClicked(m_view->proxy()->findRow("id", "P3"));
    QCOMPARE(m_view->lastOpenedId(), QStringLiteral("P3"));

    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(clicked.count(), 2);
    // A fresh view opens the first row, P1, as listing checks, so P3 here shows that the earlier
    // choice survived the reload.
    QCOMPARE(clicked.last().first().toString(), QStringLiteral("P3"));
    QCOMPARE(m_view->proxy()->fieldText(m_view->listView()->currentIndex(), "id"), QStringLiteral("P3"));
}

void tst_KXMyShareViewWidget::search_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("word") << "notes" << QStringList{"P1"};
    // As a wildcard, the percent sign would also let "Budget 2024" match, since it contains a 0;
    // only "100% plan" has the literal text.
    QTest::newRow("percent") << "0%" << QStringList{"P2"};
    QTest::newRow("quote") << "'s" << QStringList{"P3"};
    // If the quote closed a literal, the always-true 'a'='a' part would match every row; as plain
    // text it matches none.
    QTest::newRow("quote that would end the literal") << "') OR ('a'='a" << QStringList{};
    QTest::newRow("no hits") << "zzz" << QStringList{};
}

void tst_KXMyShareViewWidget::search()
{
    QFETCH(QString, key);
    QFETCH(QStringList, ids);
    QJsonArray rows = standardPages();
    rows.append(summary("P4", "Budget 2024", 2));
    m_server.addJson("GET", "pages/share-by-self", pages(rows), 200, 1);
    m_view->loadArea(nullptr, QString());
    QTRY_COMPARE(listIds().size(), 4);

    m_view->search(key);
    // A plain compare is enough here: the rows must already be filtered when search returns.
    QCOMPARE(listIds(), ids);
    QVERIFY(m_view->isSearching());
    QCOMPARE(m_view->pageStack()->currentWidget(), ids.isEmpty() ? m_view->emptyPage()
                                                                 : static_cast<QWidget*>(m_view->listView()));
    QCOMPARE(m_view->emptyLabel()->text(), QStringLiteral("No Content"));
    // Still only the request made by loadArea, so the search worked on the rows already loaded.
    QCOMPARE(m_server.requestCount(), 1);

    // An empty key ends the search and must bring back all four rows in their former order.
    m_view->search(QString());
    QVERIFY(!m_view->isSearching());
    QCOMPARE(listIds(), (QStringList{"P1", "P2", "P3", "P4"}));
}

QTEST_MAIN(tst_KXMyShareViewWidget)
#include "tst_kxmyshareviewwidget.moc"
