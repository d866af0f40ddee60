/*
 * Checks the access-token request from three sides: the signing function alone, the form as the
 * server received it, and the record made from the answer. The request takes its address,
 * application code and signing value from the shared application info, which init() fills before
 * each row because nothingSentWithout() overwrites two of them. The sign is compared with fixed
 * results and also recomputed from the time stamp that was really sent. The answer test
 * additionally searches the log for the token and the signing value.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "service/kxnotetoken.h"
#include "tests/support/kxscriptedhttpserver.h"

#include <QtTest>

using Srv = KXScriptedHttpServer;

// The signed access-token request and the user record made from its answer.
class tst_KXNoteToken : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signIsStable_data();
    void signIsStable();
    void signChangesWithAnyCharacter_data();
    void signChangesWithAnyCharacter();
    void bodyOnTheWire_data();
    void bodyOnTheWire();
    void nothingSentWithout_data();
    void nothingSentWithout();
    void answers_data();
    void answers();

private:
    Srv m_server;
    // Used both to set up the request and to search the body and the log for it, so it must be a
    // text that would not turn up there by chance.
    const QString m_key = QStringLiteral("test-signing-value");
};

void tst_KXNoteToken::initTestCase()
{
    QVERIFY(m_server.start());
}

void tst_KXNoteToken::init()
{
    m_server.clearRules();
    m_server.clearRequests();
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    // Has to be set again for each row: an earlier row may have left the code or the signing value
    // empty.
    info->setAppInfo(kxAppInfo::AppCode, "app-1");
    info->setAppInfo(kxAppInfo::SignKey, m_key);
}

void tst_KXNoteToken::signIsStable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sign");
    // Fixed results for the arguments written in signIsStable(). A change in how the sign is built
    // shows here even though bodyOnTheWire() would still pass, since that test computes its
    // expectation with the same function.
    QTest::newRow("ascii") << "alice" << "aba1af9cfddf15663bdd9acd72d988ca";
    QTest::newRow("utf-8") << QString::fromUtf8("Zoë 李") << "4f24ad308d8f63eafa6ea8908ad50bf8";
}

void tst_KXNoteToken::signIsStable()
{
    QFETCH(QString, user);
    QFETCH(QString, sign);
    QCOMPARE(KXNoteRequest::accessTokenSign("app-1", "1700000000000", "k3y", user), sign);
    // The second call shows that neither the clock nor an earlier call enters the sign.
    QCOMPARE(KXNoteRequest::accessTokenSign("app-1", "1700000000000", "k3y", user), sign);
}

void tst_KXNoteToken::signChangesWithAnyCharacter_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("last letter") << "alicf";
    QTest::newRow("case") << "Alice";
    // The name must be signed as given: trimming it would make this row equal to "alice", and
    // ignoring case would do the same to the row above.
    QTest::newRow("trailing blank") << "alice ";
    QTest::newRow("shorter") << "alic";
}

void tst_KXNoteToken::signChangesWithAnyCharacter()
{
    QFETCH(QString, user);
    const QString base = KXNoteRequest::accessTokenSign("app-1", "1700000000000", "k3y", "alice");
    QVERIFY(KXNoteRequest::accessTokenSign("app-1", "1700000000000", "k3y", user) != base);
    // Next, just the last digit of the time stamp changes, and after that one character of the
    // signing value.
    QVERIFY(KXNoteRequest::accessTokenSign("app-1", "1700000000001", "k3y", "alice") != base);
    QVERIFY(KXNoteRequest::accessTokenSign("app-1", "1700000000000", "k3z", "alice") != base);
}

void tst_KXNoteToken::bodyOnTheWire_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("force");
    QTest::newRow("plain, no force") << "alice" << false;
    QTest::newRow("force") << "alice" << true;
    // An unencoded "&" would end the name after "a" and start a new field, and a bare plus sign
    // would be read as a blank.
    QTest::newRow("hostile name") << "a&b=c%d e+f#g/h?" << true;
}

void tst_KXNoteToken::bodyOnTheWire()
{
    QFETCH(QString, user);
    QFETCH(bool, force);
    m_server.addJson("POST", "velSpace/getAccessTokenV2",
                     R"({"status":"SUCCESS","id":"u1","name":"Alice","token":"tok-1","expired_time":1900000000000,)"
                     R"("avatar_url":"http://x/a.png","app_folder_id":"root-1","org_name":"Org","username":"alice"})");
    // Taken before the call, so that the time stamp can be held between two clock readings.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(KXNoteRequest::requestAccessToken(nullptr, user, force));
    QCOMPARE(m_server.requestCount(), 1);
    const Srv::Request r = m_server.lastRequest();
    QCOMPARE(r.target, QString("/velSpace/getAccessTokenV2"));
    // This is the request that fetches the token, so there is none to send along yet.
    QVERIFY(!r.hasHeader("token"));
    QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Looks at the raw body, because the map below sorts its keys and no longer shows which field
    // came first.
    QCOMPARE(QString::fromUtf8(r.body).section('&', 0, 0).section('=', 0, 0), QString("appCode"));
    const QMap<QString, QString> form = r.form();
    // QMap returns its keys in sorted order, so the list is alphabetical and exact: a missing or
    // an additional field fails.
    QCOMPARE(form.keys(), QStringList({"appCode", "forceRefresh", "sign", "timeStamp", "userErp"}));
    QCOMPARE(form.value("appCode"), QString("app-1"));
    QCOMPARE(form.value("forceRefresh"), QString(force ? "TRUE" : "FALSE"));
    QCOMPARE(form.value("userErp"), user);
    // A stamp that is not a number becomes 0 and fails the lower bound.
    const qint64 stamp = form.value("timeStamp").toLongLong();
    QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
    // The sign is made from the plain name, before form encoding; signing the encoded text would
    // fail in the row with the hostile name.
    QCOMPARE(form.value("sign"), KXNoteRequest::accessTokenSign("app-1", form.value("timeStamp"), m_key, user));
    QVERIFY(!r.body.contains(m_key.toUtf8()));
}

void tst_KXNoteToken::nothingSentWithout_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("appCode");
    QTest::addColumn<QString>("signKey");
    // Each row is named after the one value it leaves empty.
    QTest::newRow("user name") << "" << "app-1" << "k";
    QTest::newRow("application code") << "alice" << "" << "k";
    QTest::newRow("signing value") << "alice" << "app-1" << "";
}

void tst_KXNoteToken::nothingSentWithout()
{
    QFETCH(QString, user);
    QFETCH(QString, appCode);
    QFETCH(QString, signKey);
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    // Replaces what init() has just set; init() puts the usual values back before the next row.
    info->setAppInfo(kxAppInfo::AppCode, appCode);
    info->setAppInfo(kxAppInfo::SignKey, signKey);
    m_server.addJson("POST", "", R"({"status":"SUCCESS","token":"t"})");
    QVERIFY(!KXNoteRequest::requestAccessToken(nullptr, user, false));
    QCOMPARE(m_server.requestCount(), 0);
}

void tst_KXNoteToken::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasRecord");
    // The expiry time does not fit into 32 bits and ends in 123, so a narrowed or rounded value
    // would be noticed.
    const QByteArray user = R"({"status":"SUCCESS","id":"u1","name":"Alice","token":"tok-1","expired_time":1900000000123,)"
                            R"("avatar_url":"http://x/a.png","app_folder_id":"root-1","org_name":"Org","username":"alice"})";
    QTest::newRow("user") << 200 << user << true;
    // A missing status is accepted. The "no token" row shows that a SUCCESS status alone is not
    // enough.
    QTest::newRow("flat object without status") << 200 << QByteArray(R"({"id":"u1","token":"tok-1"})") << true;
    // The same failure envelope comes with 403 and with 200: the body can refuse even when the
    // HTTP status is good.
    QTest::newRow("403 failed envelope") << 403 << Srv::failed(40001, "bad sign") << false;
    QTest::newRow("200 failed envelope") << 200 << Srv::failed(40001, "bad sign") << false;
    QTest::newRow("no token") << 200 << QByteArray(R"({"status":"SUCCESS","id":"u1"})") << false;
    QTest::newRow("array") << 200 << QByteArray("[]") << false;
    QTest::newRow("garbage") << 200 << QByteArray("<html>") << false;
    // The reverse case: a complete user record is not used when the HTTP status is 500.
    QTest::newRow("500") << 500 << user << false;
}

void tst_KXNoteToken::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hasRecord);
    m_server.addJson("POST", "velSpace/", body, status);
    // Limits the search below to the lines logged by this one request.
    KXLog::clearRecent();
    const std::shared_ptr<IKXRecord> rec = KXNoteRequest::requestAccessToken(nullptr, "alice", false);
    QCOMPARE(bool(rec), hasRecord);
    // Comes before the early return, so the log is also checked in the rows that yield no record.
    for (const QString& line : KXLog::recentLines()) {
        QVERIFY2(!line.contains("tok-1") && !line.contains(m_key), qPrintable(line));
    }
    // The flat object does give a record but has no username or other details, so it stops here
    // together with the failures.
    if (!rec || status != 200 || !body.contains("username"))
        return;
    QCOMPARE(rec->stringValue("token"), QString("tok-1"));
    QCOMPARE(rec->stringValue("app_folder_id"), QString("root-1"));
    QCOMPARE(rec->value("expired_time").toLongLong(), 1900000000123LL);
    // Read as text, the number must keep all its digits and not turn into a form such as 1.9e+12.
    QCOMPARE(rec->stringValue("expired_time"), QString("1900000000123"));
    QCOMPARE(rec->stringValue("org_name"), QString("Org"));
    QCOMPARE(rec->stringValue("username"), QString("alice"));
    QCOMPARE(rec->stringValue("avatar_url"), QString("http://x/a.png"));
}

QTEST_GUILESS_MAIN(tst_KXNoteToken)
#include "tst_kxnotetoken.moc"
