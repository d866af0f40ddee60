// Shares between users, the unread state, copies of shared notes, and the page editor.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// Drives a running KXLocalNoteService over HTTP as alice, bob and carol, and checks share lists,
// unread counts, copies, version-checked saves, body sanitizing and the editor's page and assets.
// initTestCase starts one service with the "demo" data; the test slots then reuse it, so notes,
// shares and read marks carry over from one to the next. Qt Test runs the slots in declaration
// order, and some depend on it: read marks are checked before the pages are opened, and "Project
// plan" is looked up by title before a save renames it.
class TstKXNoteServerShares : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedToMeListsDemoShares();
    void sharedListPages();
    void readingSharedPageMarksItRead();
    void unreadStateSinceTimestamp();
    void myShareSummaries();
    void shareEndpoint_data();
    void shareEndpoint();
    void copySharedNote_data();
    void copySharedNote();
    void pageSaveChecksVersionAndPermission_data();
    void pageSaveChecksVersionAndPermission();
    void pageBodiesAreSanitized();
    void trashedNoteLeavesSharedList();
    void editorShellIsSelfContained();
    void editorAssetsAreServed_data();
    void editorAssetsAreServed();

private:
    // The helpers return values, so they can't hold QVERIFY or QCOMPARE, which leave a function
    // with a bare return. A field missing from a reply comes back as an empty array, object or
    // string, and the calling test has to catch that.
    QJsonArray shares(KXTestHttpClient& http);
    QJsonObject shareByTitle(KXTestHttpClient& http, const QString& sTitle);
    QString newNote(KXTestHttpClient& http, const QString& sFolder, const QString& sTitle, QString* pPage);

    // Declared ahead of the clients, so it is destroyed after them: members go in reverse order of
    // declaration.
    KXLocalNoteService m_service;
    // Pointers, because the base URL and the tokens are known only once initTestCase has started
    // the service. There is no member for carol; tests that act as her build a client from
    // m_service.token().
    std::unique_ptr<KXTestHttpClient> m_alice;
    std::unique_ptr<KXTestHttpClient> m_bob;
    QString m_aliceRoot;
    QString m_bobRoot;
};

void TstKXNoteServerShares::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip all the test functions, so none of them has to
    // check again that the service is up.
    QVERIFY2(m_service.start("demo"), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    const QJsonObject bob = m_service.login("bob");
    m_aliceRoot = alice.value("app_folder_id").toString();
    m_bobRoot = bob.value("app_folder_id").toString();
    m_alice = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), bob.value("token").toString());
    QVERIFY(m_service.login("carol").contains("token"));
}

// Asks for up to 100 entries in one request. Tests that take the size of this array as the full
// count rely on the list staying within that.
QJsonArray TstKXNoteServerShares::shares(KXTestHttpClient& http)
{
    return http.get("pages/shares?start=0&length=100").data().value("shares").toArray();
}

// Fetches the list anew on each call, so two calls around a request show its effect. The first
// entry with the title wins, which is why tests that look up their own notes give them distinct
// titles. No match gives an empty object.
QJsonObject TstKXNoteServerShares::shareByTitle(KXTestHttpClient& http, const QString& sTitle)
{
    for (const QJsonValue& share : shares(http)) {
        if (share.toObject().value("title").toString() == sTitle)
            return share.toObject();
    }
    return QJsonObject();
}

// Returns the note's id and, through pPage if it isn't null, its page id. The two aren't
// interchangeable: documents/ takes the note id, while page-api/, pages/ and the copy request take
// the page id.
QString TstKXNoteServerShares::newNote(KXTestHttpClient& http, const QString& sFolder, const QString& sTitle,
                                       QString* pPage)
{
    const QJsonObject note = http.post("documents", KXTestHttpClient::form({{"folder_id", sFolder}, {"title", sTitle}})).data();
    if (pPage)
        *pPage = note.value("page_id").toString();
    return note.value("id").toString();
}

void TstKXNoteServerShares::sharedToMeListsDemoShares()
{
    const QJsonObject plan = shareByTitle(*m_bob, "Project plan");
    const QJsonObject pancakes = shareByTitle(*m_bob, "Pancakes");
    const QJsonObject lisbon = shareByTitle(*m_bob, "Trip to Lisbon");
    // In these lists permission_type 1 means the share may be edited and 0 that it is read-only.
    QCOMPARE(plan.value("permission_type").toInt(), 1);
    QCOMPARE(pancakes.value("permission_type").toInt(), 0);
    QCOMPARE(plan.value("read_amount").toInt(), 0);
    // This share starts out read while the other two are unread, so both states are covered before
    // any test opens a page.
    QCOMPARE(lisbon.value("read_amount").toInt(), 1);
    QCOMPARE(plan.value("share").toObject().value("name").toString(), QStringLiteral("Alice"));
    QCOMPARE(plan.value("share").toObject().value("id"), plan.value("share_by"));
    QCOMPARE(plan.value("page").toObject().value("id"), plan.value("page_id"));
    QCOMPARE(plan.value("page").toObject().value("title").toString(), QStringLiteral("Project plan"));
    QVERIFY(!plan.value("document_id").toString().isEmpty());
    // Alice sees what bob shared with her, not her own shares.
    QVERIFY(shareByTitle(*m_alice, "Project plan").isEmpty());
    QVERIFY(!shareByTitle(*m_alice, "Quarterly report").isEmpty());
}

void TstKXNoteServerShares::sharedListPages()
{
    const KXTestHttpReply first = m_bob->get("pages/shares?start=0&length=2");
    const KXTestHttpReply rest = m_bob->get("pages/shares?start=2&length=2");
    // The total counts the whole list, not the two entries returned with it.
    QCOMPARE(first.data().value("total").toInt(), shares(*m_bob).size());
    QCOMPARE(first.data().value("shares").toArray().size(), 2);
    // The second request also asks for two entries, so this holds while bob has two to four
    // shares: with three, the first page has 2 and the rest 1. Adding more demo shares for bob
    // means changing the lengths here.
    QCOMPARE(rest.data().value("shares").toArray().size(), shares(*m_bob).size() - 2);
}

void TstKXNoteServerShares::readingSharedPageMarksItRead()
{
    // Taken as a baseline rather than a fixed number, so the test depends only on this one share
    // being unread.
    const int nBefore = m_bob->get("pages/shares/status?mode=1").data().value("unread").toInt();
    const QJsonObject pancakes = shareByTitle(*m_bob, "Pancakes");
    QCOMPARE(pancakes.value("read_amount").toInt(), 0);
    // The GET itself sets the read mark; no separate request does it. It also shows that a
    // read-only share can be opened but comes back as not editable.
    const KXTestHttpReply page = m_bob->get("page-api/" + pancakes.value("page_id").toString());
    QCOMPARE(page.errCode(), 0);
    QCOMPARE(page.data().value("editable").toBool(), false);
    QVERIFY(page.data().value("body").toString().contains("flour"));
    QCOMPARE(shareByTitle(*m_bob, "Pancakes").value("read_amount").toInt(), 1);
    QCOMPARE(m_bob->get("pages/shares/status?mode=1").data().value("unread").toInt(), nBefore - 1);
}

void TstKXNoteServerShares::unreadStateSinceTimestamp()
{
    const KXTestHttpReply state = m_alice->get("pages/shares/status?mode=1");
    QCOMPARE(state.errCode(), 0);
    // JSON numbers are doubles, which hold a millisecond timestamp exactly, so the cast loses
    // nothing.
    const qint64 nStamp = qint64(state.data().value("timestamp").toDouble());
    QVERIFY(nStamp > 0);
    const int nUnread = state.data().value("unread").toInt();
    QCOMPARE(state.data().value("shares").toArray().size(), nUnread);
    // The share below must be newer than the stamp: the clock moves past it first.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > nStamp);
    QString sPage;
    newNote(*m_bob, m_bobRoot, "Fresh from bob", &sPage);
    QCOMPARE(m_bob->post("pages/" + sPage + "/share", "user=alice&permission=read").errCode(), 0);
    const KXTestHttpReply since = m_alice->get("pages/shares/status?mode=2&timestamp=" + QString::number(nStamp));
    // With mode=2 the count still covers all unread shares, while the array holds just those newer
    // than the timestamp. If alice had 1 unread before, this reply says 2 but lists 1.
    QCOMPARE(since.data().value("unread").toInt(), nUnread + 1);
    const QJsonArray fresh = since.data().value("shares").toArray();
    QCOMPARE(fresh.size(), 1);
    QCOMPARE(fresh.first().toObject().value("title").toString(), QStringLiteral("Fresh from bob"));
    // An unknown mode and a timestamp that isn't a number are both refused as bad parameters, not
    // treated as a default.
    QCOMPARE(m_alice->get("pages/shares/status?mode=3").errCode(), 40002);
    QCOMPARE(m_alice->get("pages/shares/status?mode=2&timestamp=yesterday").errCode(), 40002);
}

void TstKXNoteServerShares::myShareSummaries()
{
    const KXTestHttpReply reply = m_alice->get("pages/share-by-self?start=0&length=20");
    QCOMPARE(reply.errCode(), 0);
    const QJsonArray pages = reply.data().value("pages").toArray();
    // Holds as long as alice's shared pages fit into the 20 asked for.
    QCOMPARE(reply.data().value("total").toInt(), pages.size());
    QStringList titles;
    for (const QJsonValue& page : pages) {
        const QJsonObject summary = page.toObject();
        titles << summary.value("title").toString();
        // A missing key yields an undefined value, for which isBool() and isDouble() are false, so
        // these checks prove the keys are present as well as their type.
        for (const char* sKey : {"isCollected", "isFollowed"})
            QVERIFY(summary.value(sKey).isBool());
        QVERIFY(summary.value("followCount").isDouble());
        QVERIFY(summary.value("unreadCount").isDouble());
        // The summary's id is the page: opening it must work for the owner.
        QCOMPARE(m_alice->get("page-api/" + summary.value("id").toString()).errCode(), 0);
    }
    for (const char* sTitle : {"Project plan", "Pancakes", "Trip to Lisbon"})
        QVERIFY2(titles.contains(sTitle), sTitle);
}

void TstKXNoteServerShares::shareEndpoint_data()
{
    QTest::addColumn<QString>("sharer");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("permission");
    QTest::newRow("read") << "alice" << "user=carol&permission=read" << 0 << 0;
    QTest::newRow("edit") << "alice" << "user=carol&permission=edit" << 0 << 1;
    QTest::newRow("default is read") << "alice" << "user=carol" << 0 << 0;
    // Rows that expect an error carry -1 as permission; it is never compared, since no share comes
    // into being.
    QTest::newRow("unknown account") << "alice" << "user=nobody&permission=read" << 40004 << -1;
    QTest::newRow("bad permission") << "alice" << "user=carol&permission=admin" << 40002 << -1;
    QTest::newRow("with oneself") << "alice" << "user=alice&permission=read" << 40002 << -1;
    // The page is always alice's, so bob is sharing a page he can't reach. He gets the same 40004
    // as for an unknown account, not a permission error.
    QTest::newRow("someone else's page") << "bob" << "user=carol&permission=read" << 40004 << -1;
}

void TstKXNoteServerShares::shareEndpoint()
{
    QFETCH(QString, sharer);
    QFETCH(QString, body);
    QFETCH(int, code);
    QFETCH(int, permission);
    QString sPage;
    // The row's tag goes into the title because carol's list keeps the shares of earlier rows;
    // with one common title the lookup could find an older share and hide a failure.
    const QString sTitle = QStringLiteral("share case %1").arg(QTest::currentDataTag());
    newNote(*m_alice, m_aliceRoot, sTitle, &sPage);
    KXTestHttpClient& http = sharer == "alice" ? *m_alice : *m_bob;
    const KXTestHttpReply reply = http.post("pages/" + sPage + "/share", body.toUtf8());
    QCOMPARE(reply.errCode(), code);
    KXTestHttpClient carol(m_service.baseUrl(), m_service.token("carol"));
    const QJsonObject share = shareByTitle(carol, sTitle);
    // Checked ahead of the fields below: on an empty object toInt() gives 0, which would pass for
    // a read-only, unread share.
    QCOMPARE(share.isEmpty(), code != 0);
    if (code == 0) {
        QCOMPARE(share.value("permission_type").toInt(), permission);
        QCOMPARE(share.value("read_amount").toInt(), 0);
        // The id in the sharer's reply is the one the recipient sees in the list.
        QCOMPARE(reply.data().value("id"), share.value("id"));
    }
}

void TstKXNoteServerShares::copySharedNote_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("code");
    QTest::newRow("editable share") << "Project plan" << "root" << 0;
    QTest::newRow("read-only share") << "Trip to Lisbon" << "root" << 0;
    QTest::newRow("own note") << "own" << "root" << 0;
    // Pages bob can't see, pages that don't exist and folders that aren't his all answer 40004.
    QTest::newRow("not shared") << "unshared" << "root" << 40004;
    QTest::newRow("into someone else's folder") << "Project plan" << "alice" << 40004;
    QTest::newRow("unknown page") << "missing" << "root" << 40004;
}

void TstKXNoteServerShares::copySharedNote()
{
    QFETCH(QString, page);
    QFETCH(QString, folder);
    QFETCH(int, code);
    // The "missing" row keeps this text as its page id; the other rows replace it with a real one.
    QString sPage = "missing";
    if (page == "own")
        newNote(*m_bob, m_bobRoot, "bob's own", &sPage);
    else if (page == "unshared")
        newNote(*m_alice, m_aliceRoot, "alice private", &sPage);
    else if (page != "missing")
        sPage = shareByTitle(*m_bob, page).value("page_id").toString();
    const QString sFolder = folder == "root" ? m_bobRoot : m_aliceRoot;
    // Counted after the note for the "own" row is made in this same folder; counted earlier, that
    // note would add one more to the difference.
    const int nBefore = m_bob->get("documents?folder=" + m_bobRoot).data().value("documents").toArray().size();
    const KXTestHttpReply reply = m_bob->post("documents/copy-to", KXTestHttpClient::form({{"pageId", sPage}, {"folderId", sFolder}}));
    QCOMPARE(reply.errCode(), code);
    const int nAfter = m_bob->get("documents?folder=" + m_bobRoot).data().value("documents").toArray().size();
    QCOMPARE(nAfter, nBefore + (code == 0 ? 1 : 0));
    if (code == 0) {
        const QJsonObject copy = reply.data();
        QCOMPARE(copy.value("folder_id").toString(), m_bobRoot);
        // A new page id shows that the copy is a page of its own and not another reference to the
        // shared one.
        QVERIFY(copy.value("page_id").toString() != sPage);
        // The copy is bob's own: editable, with the same content.
        const KXTestHttpReply copied = m_bob->get("page-api/" + copy.value("page_id").toString());
        QCOMPARE(copied.data().value("editable").toBool(), true);
        QCOMPARE(copied.data().value("title").toString(), copy.value("title").toString());
    }
}

void TstKXNoteServerShares::pageSaveChecksVersionAndPermission_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("versionDelta");
    QTest::addColumn<int>("code");
    QTest::newRow("owner") << "alice" << "own" << 0 << 0;
    // Both directions are refused, so the version must match exactly. A new note has version 1, so
    // these two rows send 0 and 2.
    QTest::newRow("owner, stale version") << "alice" << "own" << -1 << 40010;
    QTest::newRow("owner, future version") << "alice" << "own" << 1 << 40010;
    // This row succeeds and changes the title to "Edited by bob", so from here on the share can't
    // be found as "Project plan".
    QTest::newRow("editable share") << "bob" << "Project plan" << 0 << 0;
    QTest::newRow("read-only share") << "bob" << "Trip to Lisbon" << 0 << 40007;
    QTest::newRow("not shared") << "carol" << "own" << 0 << 40004;
}

void TstKXNoteServerShares::pageSaveChecksVersionAndPermission()
{
    QFETCH(QString, who);
    QFETCH(QString, page);
    QFETCH(int, versionDelta);
    QFETCH(int, code);
    QString sPage;
    if (page == "own")
        newNote(*m_alice, m_aliceRoot, "versioned", &sPage);
    else
        sPage = shareByTitle(*m_bob, page).value("page_id").toString();
    // Read as alice, who owns every page used here, so the state is visible even in rows where the
    // saving user has no access.
    const QJsonObject before = m_alice->get("page-api/" + sPage).data();
    KXTestHttpClient http(m_service.baseUrl(), m_service.token(who));
    const KXTestHttpReply saved = http.putJson("page-api/" + sPage, QJsonObject{
        {"title", "Edited by " + who}, {"body", "<p>new</p>"},
        {"version", before.value("version").toInt() + versionDelta}});
    QCOMPARE(saved.errCode(), code);
    const QJsonObject after = m_alice->get("page-api/" + sPage).data();
    if (code == 0) {
        QCOMPARE(after.value("version").toInt(), before.value("version").toInt() + 1);
        QCOMPARE(saved.data().value("version"), after.value("version"));
        QCOMPARE(after.value("title").toString(), "Edited by " + who);
    } else {
        // Compares the whole reply, so a refused save must leave title, body and version as they
        // were.
        QCOMPARE(after, before);
    }
}

void TstKXNoteServerShares::pageBodiesAreSanitized()
{
    QString sPage;
    newNote(*m_alice, m_aliceRoot, "hostile", &sPage);
    const QString sBody = "<p onclick=\"steal()\">Hi<script>alert(1)</script></p><img src=x onerror=alert(2)>"
                          "<a href=\"javascript:alert(3)\">link</a><iframe src=\"https://evil\"></iframe>"
                          "<style>body{display:none}</style><b>kept</b>";
    // A new note is at version 1, so the save goes through without reading the page first.
    const KXTestHttpReply saved = m_alice->putJson("page-api/" + sPage, QJsonObject{{"title", "t"}, {"body", sBody}, {"version", 1}});
    QCOMPARE(saved.errCode(), 0);
    const QString sStored = m_alice->get("page-api/" + sPage).data().value("body").toString();
    // Script, style and iframe vanish together with their content, and the image goes entirely.
    // The paragraph and the link stay but lose the onclick and the javascript: href, and the
    // harmless bold text is untouched.
    QCOMPARE(sStored, QStringLiteral("<p>Hi</p><a>link</a><b>kept</b>"));
}

void TstKXNoteServerShares::trashedNoteLeavesSharedList()
{
    QString sPage;
    const QString sNote = newNote(*m_alice, m_aliceRoot, "soon deleted", &sPage);
    QCOMPARE(m_alice->post("pages/" + sPage + "/share", "user=bob&permission=edit").errCode(), 0);
    QVERIFY(!shareByTitle(*m_bob, "soon deleted").isEmpty());
    // Deletes by note id, whereas the share was made on the page id; the share has to go along
    // with the note. After this bob can neither list, open nor copy it.
    QCOMPARE(m_alice->del("documents/" + sNote).errCode(), 0);
    QVERIFY(shareByTitle(*m_bob, "soon deleted").isEmpty());
    QCOMPARE(m_bob->get("page-api/" + sPage).errCode(), 40004);
    QCOMPARE(m_bob->post("documents/copy-to", KXTestHttpClient::form({{"pageId", sPage}, {"folderId", m_bobRoot}})).errCode(), 40004);
}

void TstKXNoteServerShares::editorShellIsSelfContained()
{
    const QString sPage = shareByTitle(*m_bob, "Trip to Lisbon").value("page_id").toString();
    QVERIFY(!sPage.isEmpty());
    // Built without a token: the shell is served to anyone, which is why it must not contain the
    // note's title or text.
    KXTestHttpClient anonymous(m_service.baseUrl());
    const KXTestHttpReply shell = anonymous.get("page/" + sPage);
    QCOMPARE(shell.status, 200);
    QVERIFY(shell.header("Content-Type").startsWith("text/html"));
    const QString sHtml = QString::fromUtf8(shell.body);
    // Nothing from elsewhere, and none of the note's data: the editor comes from the service.
    QVERIFY(!sHtml.contains("http://") && !sHtml.contains("https://") && !sHtml.contains("//"));
    QVERIFY(!sHtml.contains("Lisbon") && !sHtml.contains("Tram 28"));
    QVERIFY(sHtml.contains("<link rel=\"stylesheet\" href=\"../page-assets/editor.css\">"));
    // Only the shell's own script may run, and no inline style.
    const QRegularExpressionMatch nonce
        = QRegularExpression("<script nonce=\"([0-9a-f]{32})\" src=\"../page-assets/editor.js\"></script>").match(sHtml);
    QVERIFY(nonce.hasMatch());
    const QByteArray policy = shell.header("Content-Security-Policy");
    // The header must carry the same nonce as the script tag, or the browser would refuse to run
    // the editor.
    QVERIFY(policy.contains("script-src 'nonce-" + nonce.captured(1).toLatin1() + "';"));
    QVERIFY(policy.contains("style-src 'self';"));
    QVERIFY(!policy.contains("unsafe-inline") && !policy.contains("unsafe-eval"));
    QCOMPARE(sHtml.count("<script"), 1);
    QVERIFY(!sHtml.contains("<style") && !sHtml.contains("style="));
    // Fetching the same page again must give a different body, since the nonce is part of it.
    QVERIFY(anonymous.get("page/" + sPage).body != shell.body);
    // Each shell has its own nonce, so none is kept.
    QCOMPARE(shell.header("Cache-Control"), QByteArray("no-store"));
}

void TstKXNoteServerShares::editorAssetsAreServed_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("mustHold");
    QTest::newRow("script") << "editor.js" << QByteArray("text/javascript") << QByteArray("kxNoteSetToken");
    QTest::newRow("style sheet") << "editor.css" << QByteArray("text/css") << QByteArray(".ProseMirror");
}

void TstKXNoteServerShares::editorAssetsAreServed()
{
    QFETCH(QString, asset);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, mustHold);
    KXTestHttpClient anonymous(m_service.baseUrl());
    const KXTestHttpReply reply = anonymous.get("page-assets/" + asset);
    QCOMPARE(reply.status, 200);
    // Compares the start only, so a charset may follow the type.
    QVERIFY(reply.header("Content-Type").startsWith(contentType));
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QVERIFY(reply.body.contains(mustHold));
    // Kept by the engine and asked again by its tag, so its compiled code is kept too.
    QCOMPARE(reply.header("Cache-Control"), QByteArray("no-cache"));
    const QByteArray tag = reply.header("ETag");
    QVERIFY(!tag.isEmpty());
    // Sends the tag back on the next request; as the asset hasn't changed, the answer is 304 with
    // no body.
    anonymous.setHeader("If-None-Match", tag);
    const KXTestHttpReply again = anonymous.get("page-assets/" + asset);
    QCOMPARE(again.status, 304);
    QVERIFY(again.body.isEmpty());
    QCOMPARE(again.header("Cache-Control"), QByteArray("no-cache"));
    // Names other than the known assets are not found, even under the same path.
    QCOMPARE(anonymous.get("page-assets/other.js").status, 404);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TstKXNoteServerShares)
#include "tst_kxnoteserver_shares.moc"
