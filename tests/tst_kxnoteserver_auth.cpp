// The token endpoint and the token header: signs, time stamps, refresh, expiry, settings.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

// Runs one local service for nearly the whole class and talks to it over HTTP, either through the
// login helpers of m_service or with a form built by hand for the token endpoint. Qt Test calls
// initTestCase() first and runs a slot once per row of the _data slot that shares its name.
// Accounts outlive a slot, so each test that logs in takes an account name of its own.
// tokenExpires() starts a second service and the last two tests launch the server binary
// themselves, because they need other options or another environment.
class TstKXNoteServerAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tokenAnswerHasUserRecord();
    void secondLoginKeepsUserAndRoot();
    void refusedTokenRequests_data();
    void refusedTokenRequests();
    void signedRequestCountsOnce_data();
    void signedRequestCountsOnce();
    void everyEndpointNeedsToken_data();
    void everyEndpointNeedsToken();
    void forceRefreshEndsEarlierTokens();
    void tokenInBodyMustMatchHeader();
    void tokenStoredOnlyAsHash();
    void tokenExpires();
    void refusesToStartWithoutSecrets();
    void readsSecretsFromSettingsFile();

private:
    // Started once in initTestCase(). What one slot leaves behind is still there for the next, so
    // a new test should take an unused account name, above all if it forces a refresh, which ends
    // the earlier tokens of that account.
    KXLocalNoteService m_service;
};

void TstKXNoteServerAuth::initTestCase()
{
    // When this check fails, Qt Test skips the remaining test functions, so they do not each
    // report the same failed start.
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
}

void TstKXNoteServerAuth::tokenAnswerHasUserRecord()
{
    // Read before the login, so the lower bound for the expiry holds however long the login takes.
    const qint64 nBefore = QDateTime::currentMSecsSinceEpoch();
    const QJsonObject user = m_service.login(QStringLiteral("carol"));
    QCOMPARE(user.value("status").toString(), QStringLiteral("SUCCESS"));
    // isString() is false for a missing key too, so one check covers both cases, and the key is
    // printed on failure. An empty string passes.
    for (const char* sKey : {"id", "name", "token", "avatar_url", "app_folder_id", "org_name", "username"})
        QVERIFY2(user.value(sKey).isString(), sKey);
    QCOMPARE(user.value("username").toString(), QStringLiteral("carol"));
    // The time is a JSON number in milliseconds. It is too large for toInt(), so it is read as a
    // double, which holds whole numbers of this size exactly, and then cast to 64 bits.
    QVERIFY(user.value("expired_time").isDouble());
    // 604,800,000 ms. The expiry may fall short of that by 1000 ms at most; a longer lifetime
    // passes as well.
    const qint64 nWeek = 7LL * 24 * 3600 * 1000;
    QVERIFY(qint64(user.value("expired_time").toDouble()) >= nBefore + nWeek - 1000);
    // At least 128 random bits, as hex.
    QVERIFY(user.value("token").toString().size() >= 32);
}

// Two plain logins must lead to the same user and root folder with two different tokens. The new
// token is tried on the root first, then the old one.
void TstKXNoteServerAuth::secondLoginKeepsUserAndRoot()
{
    const QJsonObject first = m_service.login(QStringLiteral("dave"));
    const QJsonObject second = m_service.login(QStringLiteral("dave"));
    QCOMPARE(second.value("id"), first.value("id"));
    QCOMPARE(second.value("app_folder_id"), first.value("app_folder_id"));
    // Were the tokens equal, the last request of this test would say nothing about an earlier
    // session staying alive.
    QVERIFY(second.value("token") != first.value("token"));

    KXTestHttpClient http(m_service.baseUrl(), second.value("token").toString());
    const QString sRoot = first.value("app_folder_id").toString();
    const KXTestHttpReply listing = http.get("documents?folder=" + KXTestHttpClient::segment(sRoot));
    QCOMPARE(listing.status, 200);
    QCOMPARE(listing.envelopeStatus(), QStringLiteral("SUCCESS"));
    // Holds because no other slot uses this account. A test that stores something for dave would
    // break both zero counts.
    QCOMPARE(listing.data().value("folders").toArray().size(), 0);
    QCOMPARE(listing.data().value("documents").toArray().size(), 0);
    QCOMPARE(listing.data().value("parent").toObject().value("id").toString(), sRoot);
    // toInt() gives 0 for a JSON boolean, so the answer has to carry the number 1, not true.
    QCOMPARE(listing.data().value("parent").toObject().value("is_root").toInt(), 1);
    // The first token is still good: a plain login does not end other sessions.
    http.setToken(first.value("token").toString());
    QCOMPARE(http.get("documents?folder=" + sRoot).status, 200);
}

// The field column names the form field to replace and value holds its new text. "sign:upper" and
// "sign:other" are not form fields: they tell refusedTokenRequests() to work out the new sign
// itself. The empty field of the first row matches no form item, so that row shows that the
// untouched form is accepted and the refusals come from the change.
void TstKXNoteServerAuth::refusedTokenRequests_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    // One reading serves the time stamp rows, which run a little later. The stamp that lies ahead
    // comes closer meanwhile, so a pause of minutes in a debugger can change the result of that
    // row.
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    QTest::newRow("correct") << QString() << QString() << 200;
    QTest::newRow("upper-case sign") << "sign:upper" << QString() << 200;
    QTest::newRow("wrong sign") << "sign" << QString(32, QLatin1Char('0')) << 403;
    QTest::newRow("sign of another account") << "sign:other" << QString() << 403;
    QTest::newRow("wrong app code") << "appCode" << "someone-else" << 403;
    QTest::newRow("time stamp 6 min old") << "timeStamp" << QString::number(nNow - 6 * 60 * 1000) << 403;
    QTest::newRow("time stamp 6 min ahead") << "timeStamp" << QString::number(nNow + 6 * 60 * 1000) << 403;
    // For example 1700000000000 becomes 1700000000, which read as milliseconds is a day in January
    // 1970 and so far too old.
    QTest::newRow("time stamp in seconds") << "timeStamp" << QString::number(nNow / 1000) << 403;
    QTest::newRow("time stamp not a number") << "timeStamp" << "soon" << 403;
    // The field stays in the form with an empty value; it is not left out. The same goes for the
    // account in the next row.
    QTest::newRow("no sign") << "sign" << QString() << 403;
    QTest::newRow("no account") << "userErp" << QString() << 403;
    // The form is signed again for this very name, so the refusal has to come from the line break
    // and not from a sign that does not fit.
    QTest::newRow("account with line break") << "userErp" << "eve\nadmin" << 403;
}

// Builds a correct request, changes one field, and re-signs where the row says so.
void TstKXNoteServerAuth::refusedTokenRequests()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, status);
    // Starts from the form the helper makes for a normal login, so a row differs from a valid
    // request in the named field alone.
    QUrlQuery query(QString::fromLatin1(m_service.tokenRequestBody(QStringLiteral("erin"))));
    QList<QPair<QString, QString>> fields;
    // FullyDecoded turns escapes back into characters, so the values compared and signed below are
    // plain text. The list keeps the order of the form and lets items be changed in place.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        fields.append(item);
    for (auto& item : fields) {
        // The two special names are tested first and equal no item name, so the last branch cannot
        // fire for them. For "sign:other" the stamp, code and key are those of the request and
        // only the account differs: the form says erin, the sign was made for mallory.
        if (field == "sign:upper" && item.first == "sign")
            item.second = item.second.toUpper();
        else if (field == "sign:other" && item.first == "sign")
            item.second = KXLocalNoteService::sign(m_service.appCode(), query.queryItemValue("timeStamp"),
                                                   m_service.signKey(), QStringLiteral("mallory"));
        else if (item.first == field)
            item.second = value;
    }
    // A changed time stamp or account is signed correctly, so only that change is judged.
    if (field == "timeStamp" || field == "userErp") {
        // Collects the values after the change. In the row with the old stamp, sStamp is therefore
        // the old one and the new sign fits it.
        QString sStamp, sAccount;
        for (const auto& item : fields) {
            if (item.first == "timeStamp")
                sStamp = item.second;
            if (item.first == "userErp")
                sAccount = item.second;
        }
        // A second pass, so it does not matter whether the sign stands before or after the fields
        // it covers.
        for (auto& item : fields) {
            if (item.first == "sign")
                item.second = KXLocalNoteService::sign(m_service.appCode(), sStamp, m_service.signKey(), sAccount);
        }
    }
    // No token is given to the client, since this endpoint is the one that hands it out.
    KXTestHttpClient http(m_service.baseUrl());
    const KXTestHttpReply reply = http.post("velSpace/getAccessTokenV2", KXTestHttpClient::form(fields));
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QVERIFY(!reply.json.value("token").toString().isEmpty());
    } else {
        // The exact code is left open here; signedRequestCountsOnce() pins one. A refusal must not
        // carry the token key at all, not even with an empty value.
        QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
        QVERIFY(reply.errCode() > 0);
        QVERIFY(!reply.json.contains("token"));
    }
}

// The ids x and 1 in the paths stand for nothing stored. That is fine, because the token has to be
// judged before an id is looked up. A new endpoint needs a row here to be covered.
void TstKXNoteServerAuth::everyEndpointNeedsToken_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    const struct {
        const char* verb;
        const char* path;
    } endpoints[] = {
        {"POST", "documents"}, {"GET", "documents?folder=x"}, {"PUT", "documents/x/moveTo"},
        {"DELETE", "documents/x"}, {"GET", "pages/shares?start=0&length=10"}, {"POST", "search/document"},
        {"POST", "folders"}, {"PUT", "folders/x/rename"}, {"PUT", "folders/x/moveTo"}, {"DELETE", "folders/x"},
        {"GET", "folders/x/children"}, {"GET", "pages/shares/status?mode=1"},
        {"GET", "pages/share-by-self?start=0&length=20"}, {"POST", "documents/copy-to"},
        {"GET", "trashes?start=0&length=20"}, {"DELETE", "trashes/1"}, {"PUT", "trashes/1/restore"},
        {"DELETE", "trashes/empty"}, {"GET", "page-api/x"}, {"PUT", "page-api/x"}, {"POST", "pages/x/share"},
        {"POST", "page-api/x/attachments"}, {"GET", "attachments/x"},
    };
    for (const auto& endpoint : endpoints) {
        // Verb and path together make the row name, since a path such as page-api/x occurs with
        // both GET and PUT.
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(endpoint.verb, endpoint.path)))
            << QByteArray(endpoint.verb) << QString::fromLatin1(endpoint.path);
    }
}

void TstKXNoteServerAuth::everyEndpointNeedsToken()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    // An empty token, one of plausible form that was not issued by a login (32 hex digits, the
    // shortest length tokenAnswerHasUserRecord() accepts), and one with quotes that would change a
    // query pasted together from text.
    for (const QString& sToken : {QString(), QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("' OR 1=1 --")}) {
        KXTestHttpClient http(m_service.baseUrl(), sToken);
        const KXTestHttpReply reply = http.send(verb, path, "name=x&parent=y");
        // A bad token gives 401 on these endpoints, while a refused request for a token gives 403.
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
    }
}

// The second row changes only the case of the sign. refusedTokenRequests() shows that an
// upper-case sign is accepted the first time, so a used sign must be recognised whatever its case.
void TstKXNoteServerAuth::signedRequestCountsOnce_data()
{
    QTest::addColumn<QString>("sign");
    QTest::newRow("same form again") << QString();
    QTest::newRow("sign in upper case") << QStringLiteral("upper");
}

void TstKXNoteServerAuth::signedRequestCountsOnce()
{
    QFETCH(QString, sign);
    // Kept in a variable because the second request must repeat the stamp and sign of the first.
    const QByteArray body = m_service.tokenRequestBody(QStringLiteral("alice"));
    KXTestHttpClient http(m_service.baseUrl());
    const KXTestHttpReply first = http.post(QStringLiteral("velSpace/getAccessTokenV2"), body);
    QCOMPARE(first.status, 200);
    QVERIFY(!first.json.value(QStringLiteral("token")).toString().isEmpty());
    QUrlQuery query(QString::fromLatin1(body));
    if (sign == QLatin1String("upper")) {
        const QString sUpper = query.queryItemValue(QStringLiteral("sign")).toUpper();
        // addQueryItem() would put a second sign beside the old one, so the old one goes first.
        // The new sign ends up last in the form, so the order of the fields changes too.
        query.removeQueryItem(QStringLiteral("sign"));
        query.addQueryItem(QStringLiteral("sign"), sUpper);
    }
    // Both rows send the form as QUrlQuery writes it out again, so what must be recognised is the
    // content and not the identical bytes.
    const KXTestHttpReply again = http.post(QStringLiteral("velSpace/getAccessTokenV2"),
                                            query.toString(QUrl::FullyEncoded).toLatin1());
    QCOMPARE(again.status, 403);
    QCOMPARE(again.errCode(), 40001);
    QVERIFY(again.json.value(QStringLiteral("token")).toString().isEmpty());
    // A fresh request of the same account still works.
    QVERIFY(!m_service.token(QStringLiteral("alice")).isEmpty());
}

// Two plain logins and then one with a forced refresh. Both earlier tokens must stop working, not
// just the latest, while the root folder stays the same.
void TstKXNoteServerAuth::forceRefreshEndsEarlierTokens()
{
    const QJsonObject first = m_service.login(QStringLiteral("frank"));
    const QJsonObject second = m_service.login(QStringLiteral("frank"));
    const QJsonObject fresh = m_service.login(QStringLiteral("frank"), true);
    // Built from the first login but used with the new token as well, so the final 200 also shows
    // that the account still reaches its old root.
    const QString sPath = "folders/" + first.value("app_folder_id").toString() + "/children";
    KXTestHttpClient http(m_service.baseUrl());
    for (const QJsonObject& old : {first, second}) {
        http.setToken(old.value("token").toString());
        QCOMPARE(http.get(sPath).status, 401);
    }
    http.setToken(fresh.value("token").toString());
    QCOMPARE(http.get(sPath).status, 200);
    QCOMPARE(fresh.value("app_folder_id"), first.value("app_folder_id"));
}

// The header token is valid and the parent exists, so the token in the form is the only thing
// wrong. The refusal comes as HTTP 200 with code 40001 in the envelope, unlike the 401 for a bad
// header.
void TstKXNoteServerAuth::tokenInBodyMustMatchHeader()
{
    const QJsonObject user = m_service.login(QStringLiteral("gina"));
    KXTestHttpClient http(m_service.baseUrl(), user.value("token").toString());
    const KXTestHttpReply reply = http.post("folders", KXTestHttpClient::form({
        {"name", "A"}, {"parent", user.value("app_folder_id").toString()}, {"token", "not-the-token"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), 40001);
    // The client still holds the good token, so an empty list means folder A was not created.
    const KXTestHttpReply children = http.get("folders/" + user.value("app_folder_id").toString() + "/children");
    QCOMPARE(children.json.value("data").toArray().size(), 0);
}

void TstKXNoteServerAuth::tokenStoredOnlyAsHash()
{
    const QString sToken = m_service.token(QStringLiteral("hank"));
    QVERIFY(!sToken.isEmpty());
    // The files of the data directory, or a dump of the PostgreSQL database.
    const QByteArray content = m_service.storedBytes();
    // Shows that the bytes really contain the data of this login. Without it the two checks below
    // would also pass on an empty result.
    QVERIFY(content.contains("hank"));
    QVERIFY(!content.contains(sToken.toLatin1()));
    QVERIFY(!content.contains(m_service.signKey().toLatin1()));
}

void TstKXNoteServerAuth::tokenExpires()
{
    // A service of its own, so the short lifetime does not reach the tokens of the other tests.
    KXLocalNoteService shortLived;
    QVERIFY2(shortLived.start(QString(), {"--token-ttl", "1"}), qPrintable(shortLived.lastError()));
    const QJsonObject user = shortLived.login(QStringLiteral("ivy"));
    const qint64 nExpires = qint64(user.value("expired_time").toDouble());
    // The option counts in seconds: with 1, the expiry lies at most 1000 ms ahead. The clock is
    // read after the answer, so a slow login only makes the difference smaller.
    QVERIFY(nExpires - QDateTime::currentMSecsSinceEpoch() <= 1000);
    KXTestHttpClient http(shortLived.baseUrl(), user.value("token").toString());
    const QString sPath = "folders/" + user.value("app_folder_id").toString() + "/children";
    // Sends a new request at each try until one gives 401 or five seconds are over. The first
    // tries may still succeed, as the token is valid for up to a second.
    QTRY_COMPARE_WITH_TIMEOUT(http.get(sPath).status, 401, 5000);
}

// Leaves out one of the two secrets per pass and expects the program to end by itself with an
// error.
void TstKXNoteServerAuth::refusesToStartWithoutSecrets()
{
    QTemporaryDir dataDir;
    for (const char* sMissing : {"KXNOTE_APP_CODE", "KXNOTE_SIGN_KEY"}) {
        // Built anew in each pass, otherwise the variable removed in the first pass could stay
        // missing in the second. KXNOTE_CONFIG is dropped so that a settings file of the machine
        // cannot supply the missing secret.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("KXNOTE_CONFIG");
        environment.insert("KXNOTE_APP_CODE", "code");
        environment.insert("KXNOTE_SIGN_KEY", "secret-value-123");
        // Must follow the inserts. In the first pass the signing value is still set, which gives
        // the check for "secret-value-123" below something to find.
        environment.remove(sMissing);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(KXLocalNoteService::serverBinary(), {"--port", "0", "--data", dataDir.path()});
        // False after ten seconds, so a service that starts after all fails the test and does not
        // block it.
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(process.exitCode() != 0);
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(errors.contains("no application code") || errors.contains("no signing value"), errors.constData());
        QVERIFY(!errors.contains("secret-value-123"));
        // Standard output is where a started service prints its address, as the next test reads
        // it, so it has to stay empty here.
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
}

void TstKXNoteServerAuth::readsSecretsFromSettingsFile()
{
    // Declared before the process, so it is destroyed after it and the directory is not removed
    // under a running service.
    QTemporaryDir dir;
    const QString sIni = dir.filePath("kxnote.ini");
    QFile file(sIni);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[service]\nappCode=ini-app\nsignKey=ini-secret\n");
    // Closing flushes the buffered text; the service must find the complete file when it starts.
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables gone, the settings file is the only source of the two secrets.
    for (const char* sName : {"KXNOTE_CONFIG", "KXNOTE_APP_CODE", "KXNOTE_SIGN_KEY"})
        environment.remove(sName);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(KXLocalNoteService::serverBinary(), {"--port", "0", "--data", dir.filePath("data"), "--config", sIni});
    QVERIFY(process.waitForStarted());
    // Waits for a complete line, so readLine() cannot return half an address.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    const QString sLine = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(sLine.startsWith("listening on http://127.0.0.1:"), qPrintable(sLine));
    const QString sBase = sLine.mid(QStringLiteral("listening on ").size());
    const QString sStamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    KXTestHttpClient http(sBase);
    // The code and the sign both rest on the values from the file, so a 200 proves that both were
    // read.
    const KXTestHttpReply reply = http.post("velSpace/getAccessTokenV2", KXTestHttpClient::form({
        {"appCode", "ini-app"}, {"timeStamp", sStamp},
        {"sign", KXLocalNoteService::sign("ini-app", sStamp, "ini-secret", "jack")},
        {"forceRefresh", "FALSE"}, {"userErp", "jack"}}));
    QCOMPARE(reply.status, 200);
    // Asks the process to quit, by SIGTERM on Unix. The exit code 0 below expects it to shut down
    // in order.
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

// Runs with a QCoreApplication, so no display is needed. The .moc file has to be included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstKXNoteServerAuth)
#include "tst_kxnoteserver_auth.moc"
