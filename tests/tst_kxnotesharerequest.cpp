/*
 * Runs the five share requests against a scripted HTTP server and compares both what arrives there
 * and what the caller gets back with literal expectations. The table-driven tests pick a request
 * by number, run() turns it into the matching call, and the server's record then shows what was
 * sent. The two reading tests call the request functions directly and look at the lists they fill.
 * Request counts are exact only because init() empties the server's rules and record before each
 * test row and points the shared application info at this server.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "service/kxnotesharerequest.h"
#include "tests/support/kxscriptedhttpserver.h"

#include <QUrl>
#include <QtTest>

using Srv = KXScriptedHttpServer;
using namespace KXNoteShareRequest;

namespace {

// The order matters: nothingSent_data() counts from OpSearch up to OpStop, so a new request
// belongs between these two and needs its own case in run().
enum Op { OpSearch, OpRecipients, OpShare, OpSetPermission, OpStop };

// A page id and an account that would change the address or the body unencoded.
const QString kHostileId = QStringLiteral("a/b?c&d#e%f g");
// Written out by hand, so a mistake in the encoding under test cannot cancel itself out. A slash
// must become %2F or it would add a path level, and the blank is %20, not a plus sign.
const QString kHostileIdEnc = QStringLiteral("a%2Fb%3Fc%26d%23e%25f%20g");
const QString kHostileAccount = QString::fromUtf8("o'neil \"x\"/%2F&ü");
// The account already contains "%2F". Its percent sign has to be encoded again, giving %252F, or
// the service would decode it to a slash. The ü becomes its two UTF-8 bytes, %C3%BC.
const QString kHostileAccountEnc = QStringLiteral("o%27neil%20%22x%22%2F%252F%26%C3%BC");

// Calls the request chosen by op and returns its result. Arguments that a request does not take
// are dropped: the search ignores page, and the recipients request ignores account. An unknown op
// leaves -100, which differs from success (0), from "not sent" (-1) and from the service codes
// used here.
int run(int op, const QString& token, const QString& page, const QString& account, QVariantList* pList = nullptr)
{
    QVariantList list;
    int total = 0;
    int res = -100;
    switch (op) {
    // The account doubles as the search text; 5 and 10 must show up as start=5&length=10.
    case OpSearch: res = searchUsers(token, account, 5, 10, list, total); break;
    case OpRecipients: res = listRecipients(token, page, list); break;
    // The false here is expected on the wire as permission=read, while the true passed to
    // setPermission() is expected as permission=edit.
    case OpShare: res = sharePage(token, page, account, false); break;
    case OpSetPermission: res = setPermission(token, page, account, true); break;
    case OpStop: res = stopSharing(token, page, account); break;
    }
    if (pList)
        *pList = list;
    return res;
}

} // namespace

// The share requests: what reaches the service, what is made of its answers, and
// that nothing is sent without what a request needs.
class tst_KXNoteShareRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void wire_data();
    void wire();
    void answersAreRead();
    void recipientsOfEveryPage();
    void nothingSent_data();
    void nothingSent();

private:
    Srv m_server;
};

void tst_KXNoteShareRequest::initTestCase()
{
    QVERIFY(m_server.start());
}

void tst_KXNoteShareRequest::init()
{
    // A rule left from an earlier row would still match, as the rules in wire() and nothingSent()
    // have no method or path.
    m_server.clearRules();
    m_server.clearRequests();
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
}

void tst_KXNoteShareRequest::wire_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("expected");
    const QString page = kHostileIdEnc, account = kHostileAccountEnc;
    QTest::newRow("search people") << int(OpSearch) << Srv::envelope(R"({"users":[],"total":0})")
        << "GET" << "/users?search=" + account + "&start=5&length=10" << "" << 0;
    // The caller names no range, so start=0&length=100 comes from listRecipients() itself. A total
    // of 0 ends the paging after one request, which wire() counts on.
    QTest::newRow("recipients") << int(OpRecipients) << Srv::envelope(R"({"recipients":[],"total":0})")
        << "GET" << "/pages/" + page + "/shares?start=0&length=100" << "" << 0;
    QTest::newRow("share") << int(OpShare) << Srv::envelope("{}")
        << "POST" << "/pages/" + page + "/share" << "user=" + account + "&permission=read" << 0;
    // The code inside the failure envelope must come back as the function's result, here 40004.
    QTest::newRow("change permission") << int(OpSetPermission) << Srv::failed(40004)
        << "PUT" << "/pages/" + page + "/shares/" + account << "permission=edit" << 40004;
    QTest::newRow("stop sharing") << int(OpStop) << Srv::envelope("{}")
        << "DELETE" << "/pages/" + page + "/shares/" + account << "" << 0;
    QTest::newRow("refusal is passed on") << int(OpStop) << Srv::failed(40002)
        << "DELETE" << "/pages/" + page + "/shares/" + account << "" << 40002;
}

void tst_KXNoteShareRequest::wire()
{
    QFETCH(int, op);
    QFETCH(QByteArray, answer);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(int, expected);
    // Empty method and path match whatever arrives, so a wrong address fails in the comparisons
    // below with both values printed instead of going unanswered.
    m_server.addJson("", "", answer);
    QCOMPARE(run(op, "tok", kHostileId, kHostileAccount), expected);
    QCOMPARE(m_server.requestCount(), 1);
    const Srv::Request r = m_server.lastRequest();
    QCOMPARE(QString::fromLatin1(r.method), method);
    // The target is compared still encoded; a decoded comparison would not tell %2F from a real
    // slash.
    QCOMPARE(r.target, target);
    QCOMPARE(QString::fromUtf8(r.body), body);
    QCOMPARE(r.header("token"), QByteArray("tok"));
}

void tst_KXNoteShareRequest::answersAreRead()
{
    // The second person has no username. The total stays at the service's 7 although one entry is
    // kept, so it is not the size of the list.
    m_server.addJson("GET", "users", Srv::envelope(
        R"({"users":[{"id":"u2","name":"Bob","username":"bob","avatar_url":""},{"id":"u3","name":"No account"}],"total":7})"));
    QVariantList people;
    int total = 0;
    QCOMPARE(searchUsers("tok", "b", 0, 20, people, total), 0);
    // A person without an account cannot be shared with and is left out.
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().toMap().value("username").toString(), QStringLiteral("bob"));
    QCOMPARE(people.first().toMap().value("name").toString(), QStringLiteral("Bob"));
    QCOMPARE(total, 7);

    // Carol's entry has the permission "owner" and no created_at, which must not stop it from
    // being read.
    m_server.addJson("GET", "pages/", Srv::envelope(
        R"({"recipients":[{"user":{"id":"u2","name":"Bob","username":"bob"},"permission":"edit","read":true,)"
        R"("created_at":"2020-12-14T00:26:11.000Z"},{"user":{"id":"u3","name":"Carol","username":"carol"},)"
        R"("permission":"owner","read":false}],"total":2})"));
    QVariantList recipients;
    QCOMPARE(listRecipients("tok", "P1", recipients), 0);
    QCOMPARE(recipients.size(), 2);
    const QVariantMap bob = recipients.at(0).toMap();
    QCOMPARE(bob.value("permission").toString(), QStringLiteral("edit"));
    QCOMPARE(bob.value("read").toBool(), true);
    QVERIFY(!bob.value("created_at").toString().isEmpty());
    // Anything but "edit" is read-only.
    QCOMPARE(recipients.at(1).toMap().value("permission").toString(), QStringLiteral("read"));
    QCOMPARE(recipients.at(1).toMap().value("read").toBool(), false);
}

void tst_KXNoteShareRequest::recipientsOfEveryPage()
{
    // Builds a full page of 100 entries that announces 101, so exactly one is left for a second
    // request. The comma goes before each entry except the first, and %2 is replaced at all three
    // of its places by the same number.
    QByteArray first = R"({"recipients":[)";
    for (int i = 0; i < 100; ++i)
        first += QStringLiteral(R"(%1{"user":{"id":"u%2","name":"N%2","username":"a%2"},"permission":"read","read":false})")
                     .arg(i ? "," : "").arg(i).toUtf8();
    first += R"(],"total":101})";
    // The last argument lets this rule answer once. The second request then falls through to the
    // next rule, which holds the final entry.
    m_server.addJson("GET", "pages/", Srv::envelope(first), 200, 1);
    m_server.addJson("GET", "pages/", Srv::envelope(
        R"({"recipients":[{"user":{"id":"last","name":"Last","username":"last"},"permission":"read","read":true}],"total":101})"));
    QVariantList recipients;
    QCOMPARE(listRecipients("tok", "P1", recipients), 0);
    QCOMPARE(recipients.size(), 101);
    QCOMPARE(m_server.requestCount(), 2);
    // The second page starts at 100, the number of entries already received.
    QCOMPARE(m_server.lastRequest().target, QStringLiteral("/pages/P1/shares?start=100&length=100"));
}

void tst_KXNoteShareRequest::nothingSent_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("account");
    // Without a token all five requests are refused, although page and account are filled in.
    for (int op = OpSearch; op <= OpStop; ++op)
        QTest::addRow("op %d, no token", op) << op << "" << "P" << "a";
    // The search is left out because run() gives it no page; for the same reason the recipients
    // request is missing from the account rows below.
    for (int op : {OpRecipients, OpShare, OpSetPermission, OpStop})
        QTest::addRow("op %d, no page", op) << op << "t" << "" << "a";
    for (int op : {OpShare, OpSetPermission, OpStop})
        QTest::addRow("op %d, no account", op) << op << "t" << "P" << "";
}

void tst_KXNoteShareRequest::nothingSent()
{
    QFETCH(int, op);
    QFETCH(QString, token);
    QFETCH(QString, page);
    QFETCH(QString, account);
    // A success answer is ready, so a request sent by mistake would be counted and would not pass
    // for a connection failure.
    m_server.addJson("", "", Srv::envelope("{}"));
    QCOMPARE(run(op, token, page, account), -1);
    QCOMPARE(m_server.requestCount(), 0);
}

QTEST_GUILESS_MAIN(tst_KXNoteShareRequest)
#include "tst_kxnotesharerequest.moc"
