// Managing shares: the people a note can be shared with, who a note is shared with,
// changing and stopping a share, and who may do any of it.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Accounts whose names would break a path, a query or a quoted SQL text if any of
// them were put in unencoded.
const QStringList kHostileAccounts = {
    QStringLiteral("x/y"), QStringLiteral("q?r&s=t"), QStringLiteral("h#a%25sh%"),
    QStringLiteral("o'neil"), QStringLiteral("say \"hi\""), QStringLiteral("under_score"),
};

// A set ignores the order the service lists people in, and it would also hide a person listed
// twice. The caller therefore compares the reply's total with the expected number as well.
QSet<QString> accountsOf(const QJsonArray& users)
{
    QSet<QString> accounts;
    for (const QJsonValue& user : users)
        accounts.insert(user.toObject().value("username").toString());
    return accounts;
}

} // namespace

// One service and its data serve all the tests, which Qt runs in the order the slots are declared.
// Notes and shares left by one test are still there for the next, so each test makes its own note,
// looks it up by page id, and compares counts with an earlier reading rather than with a fixed
// number. Alice owns the notes made by newNote().
class TstKXNoteServerSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt calls a slot ending in _data before the slot of the same name and then runs that slot
    // once per row. The two names must match, and each QFETCH must use the name and type of a
    // column added there.
    void usersMatchAccountAndName_data();
    void usersMatchAccountAndName();
    void usersArePaged_data();
    void usersArePaged();
    void shareLifecycle();
    void sharingTwiceKeepsOneRecipient();
    void hostileAccountsAreOnePathSegment_data();
    void hostileAccountsAreOnePathSegment();
    void stopSharingClearsUnreadAtOnce();
    void refusals_data();
    void refusals();
    void othersLearnNothing_data();
    void othersLearnNothing();
    void myShareSummaryNamesRecipients();
    void keepTextOfAStoppedShare_data();
    void keepTextOfAStoppedShare();

private:
    // The helpers hold no QVERIFY or QCOMPARE, because those macros only return from the function
    // they stand in. A failure inside a helper would let the calling test run on, so helpers hand
    // back values and the tests check them.
    KXTestHttpClient client(const QString& sAccount);
    QString newNote(const QString& sTitle);
    QJsonArray recipients(const QString& sPageId);
    QJsonObject sharedToBob(const QString& sPageId);
    int bobUnread();
    static QString sharePath(const QString& sPageId, const QString& sAccount);

    // Declared before the clients so that it is destroyed after them: members go in reverse order
    // of declaration.
    KXLocalNoteService m_service;
    // Held by pointer because a client needs the base URL and a token, which are read only once
    // the service has been started in initTestCase().
    std::unique_ptr<KXTestHttpClient> m_alice;
    std::unique_ptr<KXTestHttpClient> m_bob;
    QString m_aliceRoot;
};

void TstKXNoteServerSharing::initTestCase()
{
    // A failed check in initTestCase() makes Qt skip all the test functions, so no test runs with
    // a null client or without a started service.
    QVERIFY2(m_service.start("demo"), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    m_aliceRoot = alice.value("app_folder_id").toString();
    m_alice = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), m_service.token("bob"));
    // Carol and the hostile accounts get a token here although most of them never send a request.
    // The user list tests compare against exactly bob, carol and these accounts, so an account
    // added to the setup has to be added to their expected rows and totals too.
    QVERIFY(!m_service.token("carol").isEmpty());
    for (const QString& sAccount : kHostileAccounts)
        QVERIFY2(!m_service.token(sAccount).isEmpty(), qPrintable(sAccount));
}

KXTestHttpClient TstKXNoteServerSharing::client(const QString& sAccount)
{
    // Makes a separate client for the account on each call, leaving the tokens held by m_alice and
    // m_bob alone.
    return KXTestHttpClient(m_service.baseUrl(), m_service.token(sAccount));
}

QString TstKXNoteServerSharing::newNote(const QString& sTitle)
{
    // The title goes through form() rather than being joined into the body by hand, since some
    // tests put hostile account names such as q?r&s=t in it. A reply without a page_id gives an
    // empty string.
    const QJsonObject note =
        m_alice->post("documents", KXTestHttpClient::form({{"folder_id", m_aliceRoot}, {"title", sTitle}})).data();
    return note.value("page_id").toString();
}

QString TstKXNoteServerSharing::sharePath(const QString& sPageId, const QString& sAccount)
{
    // Each part is encoded on its own and only then joined, so the slashes written here are the
    // only ones meant as separators. Encoding the joined path instead could not tell them from the
    // slash in x/y.
    return "pages/" + KXTestHttpClient::segment(sPageId) + "/shares/" + KXTestHttpClient::segment(sAccount);
}

QJsonArray TstKXNoteServerSharing::recipients(const QString& sPageId)
{
    // Asked as alice, the owner, because the service answers others with an error, as
    // othersLearnNothing() checks. A reply with no recipients field also comes out as an empty
    // array.
    return m_alice->get("pages/" + KXTestHttpClient::segment(sPageId) + "/shares").data().value("recipients").toArray();
}

QJsonObject TstKXNoteServerSharing::sharedToBob(const QString& sPageId)
{
    // The length of 1000 is there to get every share in one page, since earlier tests leave shares
    // to bob behind. With a short page the wanted note could be missing from the list although it
    // is shared.
    for (const QJsonValue& share : m_bob->get("pages/shares?start=0&length=1000").data().value("shares").toArray()) {
        if (share.toObject().value("page_id").toString() == sPageId)
            return share.toObject();
    }
    // An empty object means the page is not in bob's list; callers test for it with isEmpty().
    return QJsonObject();
}

int TstKXNoteServerSharing::bobUnread()
{
    // The default of -1 keeps a missing or non-numeric count apart from a real count of zero.
    return m_bob->get("pages/shares/status?mode=1").data().value("unread").toInt(-1);
}

void TstKXNoteServerSharing::usersMatchAccountAndName_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("accounts");
    // Eight accounts: bob, carol and the six hostile ones. Alice is the caller in this test and is
    // never among the results.
    QStringList everyoneButAlice = QStringList{"bob", "carol"} + kHostileAccounts;
    QTest::newRow("empty text: everyone but the caller") << QString() << everyoneButAlice;
    QTest::newRow("blank text: everyone but the caller") << QStringLiteral("   ") << everyoneButAlice;
    QTest::newRow("part of an account") << QStringLiteral("ar") << QStringList{"carol"};
    QTest::newRow("name, case folded") << QStringLiteral("BOB") << QStringList{"bob"};
    QTest::newRow("the caller is left out") << QStringLiteral("alice") << QStringList();
    QTest::newRow("slash") << QStringLiteral("/") << QStringList{"x/y"};
    QTest::newRow("query characters") << QStringLiteral("?r&s=") << QStringList{"q?r&s=t"};
    QTest::newRow("hash") << QStringLiteral("#") << QStringList{"h#a%25sh%"};
    // In an SQL LIKE pattern a bare % matches any text and _ any single character, so an unescaped
    // search would return all eight accounts here. Only the one account that contains the
    // character may come back.
    QTest::newRow("percent is literal") << QStringLiteral("%") << QStringList{"h#a%25sh%"};
    QTest::newRow("escaped-looking percent") << QStringLiteral("%25") << QStringList{"h#a%25sh%"};
    QTest::newRow("underscore is literal") << QStringLiteral("_") << QStringList{"under_score"};
    QTest::newRow("single quote") << QStringLiteral("'") << QStringList{"o'neil"};
    QTest::newRow("double quote") << QStringLiteral("\"hi\"") << QStringList{"say \"hi\""};
    // If the quote ended the SQL text, the rest would read as a condition that is true for every
    // row and people would be listed. Taken as plain text it occurs in no name, so the result is
    // empty.
    QTest::newRow("quote that would end an SQL text") << QStringLiteral("' OR '1'='1") << QStringList();
    QTest::newRow("nobody") << QStringLiteral("zzzz") << QStringList();
}

void TstKXNoteServerSharing::usersMatchAccountAndName()
{
    // The search is percent-encoded before it joins the query. The text ?r&s= travels as
    // %3Fr%26s%3D, as otherwise its & would start a second parameter, and %25 travels as %2525 so
    // that one decoding gives %25 back.
    QFETCH(QString, search);
    QFETCH(QStringList, accounts);
    const KXTestHttpReply reply =
        m_alice->get("users?search=" + QString::fromLatin1(QUrl::toPercentEncoding(search)) + "&length=100");
    QCOMPARE(reply.errCode(), 0);
    const QJsonArray users = reply.data().value("users").toArray();
    QCOMPARE(accountsOf(users), QSet<QString>(accounts.begin(), accounts.end()));
    // The total comes from the service and is not the size of the array, so this checks its own
    // count against the filtered list.
    QCOMPARE(reply.data().value("total").toInt(), accounts.size());
    for (const QJsonValue& user : users) {
        QStringList keys = user.toObject().keys();
        keys.sort();
        // The exact list of keys is compared, so a field added to what the service tells about a
        // person fails here. The extra parentheses keep the commas inside the braces from being
        // read as separate macro arguments.
        QCOMPARE(keys, (QStringList{"avatar_url", "id", "name", "username"}));
    }
}

void TstKXNoteServerSharing::usersArePaged_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows");
    // This is 8. The row starting at 7 with length 3 therefore has one person left to return, and
    // the row starting at 8 has none but still succeeds.
    const int nOthers = 2 + kHostileAccounts.size();
    QTest::newRow("first page") << "start=0&length=3" << 0 << 3;
    QTest::newRow("last page") << QStringLiteral("start=%1&length=3").arg(nOthers - 1) << 0 << 1;
    QTest::newRow("past the end") << QStringLiteral("start=%1&length=3").arg(nOthers) << 0 << 0;
    QTest::newRow("default length") << QString() << 0 << nOthers;
    // Rows that expect an error give -1 for the row count; the test returns before it looks at
    // that value.
    QTest::newRow("negative start") << "start=-1" << 40002 << -1;
    QTest::newRow("zero length") << "length=0" << 40002 << -1;
    QTest::newRow("not a number") << "start=two" << 40002 << -1;
    QTest::newRow("search over the service's limit") << "search=" + QString(2000, QLatin1Char('a')) << 40002 << -1;
    // A long request address still reaches the handler, which refuses the text.
    QTest::newRow("10,000 characters") << "search=" + QString(10000, QLatin1Char('a')) << 40002 << -1;
}

void TstKXNoteServerSharing::usersArePaged()
{
    QFETCH(QString, query);
    QFETCH(int, code);
    QFETCH(int, rows);
    const KXTestHttpReply reply = m_alice->get("users?" + query);
    QCOMPARE(reply.errCode(), code);
    if (code != 0)
        return;
    QCOMPARE(reply.data().value("users").toArray().size(), rows);
    // The total counts everyone who matches, not just the page returned: it stays 8 for the page
    // past the end, which has no rows.
    QCOMPARE(reply.data().value("total").toInt(), 2 + kHostileAccounts.size());
}

void TstKXNoteServerSharing::shareLifecycle()
{
    const QString sPage = newNote("lifecycle");
    QCOMPARE(recipients(sPage).size(), 0);
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob&permission=read").errCode(), 0);

    QJsonArray list = recipients(sPage);
    QCOMPARE(list.size(), 1);
    QJsonObject bob = list.at(0).toObject();
    QCOMPARE(bob.value("user").toObject().value("username").toString(), QStringLiteral("bob"));
    QCOMPARE(bob.value("user").toObject().value("name").toString(), QStringLiteral("Bob"));
    QCOMPARE(bob.value("permission").toString(), QStringLiteral("read"));
    // This has to be checked before bob fetches the page below, because that fetch is what turns
    // the flag to true.
    QCOMPARE(bob.value("read").toBool(), false);
    QVERIFY(bob.value("created_at").toString().endsWith('Z'));

    // Bob opening the page is what makes it read.
    const KXTestHttpReply page = m_bob->get("page-api/" + sPage);
    QCOMPARE(page.errCode(), 0);
    QCOMPARE(page.data().value("editable").toBool(), false);
    QCOMPARE(recipients(sPage).at(0).toObject().value("read").toBool(), true);

    const KXTestHttpReply changed = m_alice->put(sharePath(sPage, "bob"), "permission=edit");
    QCOMPARE(changed.errCode(), 0);
    QCOMPARE(changed.data().value("permission").toString(), QStringLiteral("edit"));
    QCOMPARE(recipients(sPage).at(0).toObject().value("permission").toString(), QStringLiteral("edit"));
    // The same permission is reported in two forms: the owner's list gives the word edit, while
    // bob's own list gives a number, which is 1 after the change.
    QCOMPARE(sharedToBob(sPage).value("permission_type").toInt(), 1);
    // A save carries the version it is based on, so it is read right before saving. The save
    // succeeding shows that the change from read to edit really lets bob write, beyond what the
    // lists report.
    const int nVersion = m_bob->get("page-api/" + sPage).data().value("version").toInt();
    QJsonObject save{{"title", "lifecycle"}, {"body", "<p>bob was here</p>"}, {"version", nVersion}};
    QCOMPARE(m_bob->putJson("page-api/" + sPage, save).errCode(), 0);

    QCOMPARE(m_alice->del(sharePath(sPage, "bob")).errCode(), 0);
    QCOMPARE(recipients(sPage).size(), 0);
    QVERIFY(sharedToBob(sPage).isEmpty());
    // Once the share is stopped, bob is refused both the reading and the saving of a page he had
    // just edited.
    QCOMPARE(m_bob->get("page-api/" + sPage).errCode(), 40004);
    // Bob's save used nVersion, so the next one would be based on nVersion + 1. Moving the number
    // on keeps an outdated version from being the reason for the refusal that follows.
    save["version"] = nVersion + 1;
    QCOMPARE(m_bob->putJson("page-api/" + sPage, save).errCode(), 40004);
}

void TstKXNoteServerSharing::sharingTwiceKeepsOneRecipient()
{
    const QString sPage = newNote("twice");
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=carol&permission=read").errCode(), 0);
    // A second share with the same person succeeds and replaces the permission: carol goes from
    // read to edit in her one entry instead of getting another.
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=carol&permission=edit").errCode(), 0);
    const QJsonArray list = recipients(sPage);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("permission").toString(), QStringLiteral("edit"));
}

void TstKXNoteServerSharing::hostileAccountsAreOnePathSegment_data()
{
    QTest::addColumn<QString>("account");
    for (const QString& sAccount : kHostileAccounts)
        QTest::newRow(qPrintable(sAccount)) << sAccount;
}

void TstKXNoteServerSharing::hostileAccountsAreOnePathSegment()
{
    QFETCH(QString, account);
    const QString sPage = newNote("to " + account);
    // The account passes through each place it can appear in: a form value here, a JSON value in
    // the recipients list, and a path segment in the change and the stop below. It has to come out
    // the same in all of them.
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", KXTestHttpClient::form({{"user", account}})).errCode(), 0);
    QCOMPARE(recipients(sPage).at(0).toObject().value("user").toObject().value("username").toString(), account);
    QCOMPARE(m_alice->put(sharePath(sPage, account), "permission=edit").errCode(), 0);
    QCOMPARE(recipients(sPage).at(0).toObject().value("permission").toString(), QStringLiteral("edit"));
    QCOMPARE(m_alice->del(sharePath(sPage, account)).errCode(), 0);
    QCOMPARE(recipients(sPage).size(), 0);
}

void TstKXNoteServerSharing::stopSharingClearsUnreadAtOnce()
{
    const QString sPage = newNote("unread then stopped");
    // Taken as a starting point, since bob may have unread shares from other tests. The checks
    // below expect one more after sharing and exactly this number again after stopping.
    const int nBefore = bobUnread();
    QVERIFY(nBefore >= 0);
    // No permission is sent: sharing accepts that, while changing a share without one is refused,
    // as refusals_data() lists.
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob").errCode(), 0);
    QCOMPARE(bobUnread(), nBefore + 1);
    QCOMPARE(sharedToBob(sPage).value("read_amount").toInt(), 0);
    QCOMPARE(m_alice->del(sharePath(sPage, "bob")).errCode(), 0);
    QCOMPARE(bobUnread(), nBefore);
    QVERIFY(sharedToBob(sPage).isEmpty());
    // Mode 1 is read for the count and mode 2 for the unread shares themselves. Both are checked,
    // so the count cannot drop while the stopped share stays in the list.
    const QJsonArray unread = m_bob->get("pages/shares/status?mode=2&timestamp=0").data().value("shares").toArray();
    for (const QJsonValue& share : unread)
        QVERIFY(share.toObject().value("page_id").toString() != sPage);
}

void TstKXNoteServerSharing::refusals_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    // The byte arrays are written out because a bare string literal streamed into a row is stored
    // as a QString, which would not match the QByteArray columns. In the rows below, a missing or
    // bad permission for bob gives 40002.
    QTest::newRow("change without a permission") << QByteArray("PUT") << "bob" << QByteArray() << 40002;
    QTest::newRow("change to a bad permission") << QByteArray("PUT") << "bob" << QByteArray("permission=owner") << 40002;
    // Carol has an account but no share, nobody has no account, and alice is the owner. All three
    // give the same code, so the answer does not tell whether an account exists.
    QTest::newRow("change for someone not shared with") << QByteArray("PUT") << "carol" << QByteArray("permission=edit") << 40004;
    QTest::newRow("change for an unknown account") << QByteArray("PUT") << "nobody" << QByteArray("permission=edit") << 40004;
    QTest::newRow("change for oneself") << QByteArray("PUT") << "alice" << QByteArray("permission=edit") << 40004;
    QTest::newRow("stop for someone not shared with") << QByteArray("DELETE") << "carol" << QByteArray() << 40004;
    QTest::newRow("stop for an unknown account") << QByteArray("DELETE") << "nobody" << QByteArray() << 40004;
    QTest::newRow("stop for oneself") << QByteArray("DELETE") << "alice" << QByteArray() << 40004;
    QTest::newRow("wrong method") << QByteArray("POST") << "bob" << QByteArray("permission=edit") << 40004;
}

void TstKXNoteServerSharing::refusals()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, account);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    const QString sPage = newNote(QStringLiteral("refusal %1").arg(QTest::currentDataTag()));
    // Sharing with bob as read gives each row a known state. Any change that slipped through would
    // show as edit, as a second recipient or as an empty list.
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob&permission=read").errCode(), 0);
    QCOMPARE(m_alice->send(verb, sharePath(sPage, account), body).errCode(), code);
    // Nothing changed: bob still has his read-only share, and nobody else got one.
    const QJsonArray list = recipients(sPage);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("permission").toString(), QStringLiteral("read"));
}

void TstKXNoteServerSharing::othersLearnNothing_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QByteArray>("body");
    struct Endpoint {
        const char* name;
        const char* verb;
        const char* tail;
        const char* body;
    };
    // Each endpoint is tried by both callers, which makes eight rows. In the share row bob would
    // be passing the note on and carol would be letting herself in.
    static const Endpoint kEndpoints[] = {
        {"list", "GET", "/shares", ""},
        {"change", "PUT", "/shares/bob", "permission=edit"},
        {"stop", "DELETE", "/shares/bob", ""},
        {"share", "POST", "/share", "user=carol&permission=edit"},
    };
    // bob is a recipient of the page, carol a stranger to it; neither owns it.
    for (const char* caller : {"bob", "carol"}) {
        for (const Endpoint& e : kEndpoints)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(caller, e.name)))
                << QString::fromLatin1(caller) << QByteArray(e.verb) << QString::fromLatin1(e.tail)
                << QByteArray(e.body);
    }
}

void TstKXNoteServerSharing::othersLearnNothing()
{
    QFETCH(QString, caller);
    QFETCH(QByteArray, verb);
    QFETCH(QString, tail);
    QFETCH(QByteArray, body);
    const QString sPage = newNote(QStringLiteral("not yours %1").arg(QTest::currentDataTag()));
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob&permission=read").errCode(), 0);
    KXTestHttpClient other = client(caller);
    const KXTestHttpReply onPage = other.send(verb, "pages/" + sPage + tail, body);
    // The same request is sent for a page id that is not there, and the raw bodies are compared
    // rather than just the codes. A different message text would be enough to tell a caller that
    // the page exists.
    const KXTestHttpReply onMissing = other.send(verb, "pages/no-such-page" + tail, body);
    QCOMPARE(onPage.errCode(), 40004);
    // The same answer as for a page that does not exist: nothing about the page leaks.
    QCOMPARE(onPage.body, onMissing.body);
    // Asked as alice afterwards, to show that the refused change, stop and share requests had no
    // effect either.
    const QJsonArray list = recipients(sPage);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("permission").toString(), QStringLiteral("read"));
}

void TstKXNoteServerSharing::myShareSummaryNamesRecipients()
{
    const QString sPage = newNote("summary");
    // Carol is added first on purpose of the last check, which expects Bob before carol: the names
    // do not come in the order of sharing.
    for (const char* account : {"carol", "bob"})
        QCOMPARE(m_alice->post("pages/" + sPage + "/share", QByteArray("user=") + account).errCode(), 0);
    // Bob opens the page and carol does not, so of two recipients one is left unread.
    QVERIFY(m_bob->get("page-api/" + sPage).errCode() == 0);
    QJsonObject summary;
    for (const QJsonValue& v : m_alice->get("pages/share-by-self?length=1000").data().value("pages").toArray()) {
        if (v.toObject().value("id").toString() == sPage)
            summary = v.toObject();
    }
    QCOMPARE(summary.value("recipientCount").toInt(), 2);
    QCOMPARE(summary.value("unreadCount").toInt(), 1);
    QCOMPARE(summary.value("recipients").toArray(), (QJsonArray{"Bob", "carol"}));
}

void TstKXNoteServerSharing::keepTextOfAStoppedShare_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    // Builds a full page body with a fixed version of 3. The rows that leave the version out or
    // send it as text build their own object instead.
    const auto json = [](const QString& title, const QString& body) {
        return QJsonDocument(QJsonObject{{"title", title}, {"body", body}, {"version", 3}}).toJson();
    };
    // The blanks around the title are dropped, while the b element in the body is kept as it is.
    QTest::newRow("text becomes a note of bob's")
        << json("  Plan (bob's)  ", "<p>bob's <b>text</b></p>") << 0 << "Plan (bob's)" << "<p>bob's <b>text</b></p>";
    // The onclick attribute goes but its paragraph stays; the script element goes together with
    // its content.
    QTest::newRow("sanitised as a save is")
        << json("x", "<p onclick=\"steal()\">hi</p><script>steal()</script>") << 0 << "x" << "<p>hi</p>";
    // The literal is split because a hex escape takes in every hex digit after it: written as one
    // piece, \x07b would be the single character 0x7b, an opening brace, and not the control
    // character followed by b.
    QTest::newRow("a title a save would refuse") << json(QStringLiteral("a\x07" "b"), "<p>t</p>") << 40000 << QString() << QString();
    QTest::newRow("no version (it is not checked)")
        << QJsonDocument(QJsonObject{{"title", "v"}, {"body", "<p>v</p>"}}).toJson() << 0 << "v" << "<p>v</p>";
    // A version may be left out, but if it is there it has to be a JSON number: the text "3" is
    // refused.
    QTest::newRow("a version that is no number")
        << QJsonDocument(QJsonObject{{"title", "v"}, {"body", "<p>v</p>"}, {"version", "3"}}).toJson() << 40002
        << QString() << QString();
    QTest::newRow("not a page body") << QByteArray("{\"title\":1}") << 40002 << QString() << QString();
    QTest::newRow("not JSON") << QByteArray("title=x&body=y") << 40002 << QString() << QString();
}

// Bob typed into a note Alice then stopped sharing: the page can no longer save it, but
// it can keep it as a new note in Bob's own root folder, which only Bob sees.
void TstKXNoteServerSharing::keepTextOfAStoppedShare()
{
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, title);
    QFETCH(QString, stored);
    // Shared with edit and then stopped, so bob has no access left to the page whose id he sends
    // to keep.
    const QString sPage = newNote("shared then stopped");
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob&permission=edit").errCode(), 0);
    QCOMPARE(m_alice->del(sharePath(sPage, "bob")).errCode(), 0);

    // This logs bob in again to learn his root folder. The shared client is then given the token
    // the service now holds for him, so that its requests go on under the current one.
    const QString sBobRoot = m_service.login("bob").value("app_folder_id").toString();
    m_bob->setToken(m_service.token("bob"));
    const KXTestHttpReply kept = m_bob->send("POST", "page-api/" + KXTestHttpClient::segment(sPage) + "/keep", body,
                                             "application/json");
    QCOMPARE(kept.errCode(), code);
    if (code != 0)
        return;
    const QJsonObject note = kept.data();
    QCOMPARE(note.value("title").toString(), title);
    QCOMPARE(note.value("folder_id").toString(), sBobRoot);
    const QString sNewPage = note.value("page_id").toString();
    // The kept text has to land in a page of its own. Getting sPage back would mean that alice's
    // note had been written to.
    QVERIFY(!sNewPage.isEmpty() && sNewPage != sPage);
    const KXTestHttpReply page = m_bob->get("page-api/" + KXTestHttpClient::segment(sNewPage));
    QCOMPARE(page.errCode(), 0);
    QCOMPARE(page.data().value("body").toString(), stored);
    // Bob owns the new note, so he can edit it, although his share of the first one is gone.
    QCOMPARE(page.data().value("editable").toBool(), true);
    // Alice's note is untouched, and she cannot see Bob's copy.
    QCOMPARE(m_alice->get("page-api/" + KXTestHttpClient::segment(sPage)).data().value("body").toString(), QString());
    QCOMPARE(m_alice->get("page-api/" + KXTestHttpClient::segment(sNewPage)).errCode(), 40004);
}

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstKXNoteServerSharing)
#include "tst_kxnoteserver_sharing.moc"
