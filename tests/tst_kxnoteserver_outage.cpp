// The team set-up (two instances on one PostgreSQL database behind nginx) when the
// database goes away and when a signed token request is sent twice: an outage answers
// 503 with errCode 50000 and Retry-After on every route, the token request too, never a
// refused token; the same token serves again once the database is back; and a sign taken
// by one instance is refused by the other.
#include "tests/support/kxlocalnotecluster.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QtTest>

class TstKXNoteServerOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outageIsNoRefusedToken_data();
    void outageIsNoRefusedToken();
    void signIsTakenOnceOverAllInstances();

private:
    // nginx's address, then each instance's own.
    QStringList addresses() const { return QStringList{m_front} + m_cluster.instanceUrls(); }

    KXLocalNoteService m_database;   // the database and keys; its program never runs
    KXLocalNoteCluster m_cluster;
    QString m_front;
    QString m_token;
    QString m_root;
    QString m_note;
    QString m_page;
};

namespace {

// The smallest PNG there is: an attachment the service would store.
QByteArray png()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
}

} // namespace

void TstKXNoteServerOutage::initTestCase()
{
    if (!KXLocalNoteService::usesPostgres())
        QSKIP("the cluster needs PostgreSQL, which is not installed (scripts/setup-debian.sh installs it)");
    if (!KXLocalNoteCluster::nginxInstalled())
        QSKIP("the cluster needs nginx, which is not installed (scripts/setup-debian.sh installs it)");
    QVERIFY2(m_database.prepare(QStringLiteral("demo")), qPrintable(m_database.lastError()));
    QVERIFY2(m_cluster.start(m_database, 2), qPrintable(m_cluster.lastError()));
    QCOMPARE(m_cluster.instanceUrls().size(), 2);
    m_front = QStringLiteral("http://127.0.0.1:%1/").arg(m_cluster.port());
    KXTestHttpClient http(m_front);
    const KXTestHttpReply user = http.post(QStringLiteral("velSpace/getAccessTokenV2"),
                                           m_database.tokenRequestBody(QStringLiteral("alice")));
    QCOMPARE(user.status, 200);
    m_token = user.json.value("token").toString();
    m_root = user.json.value("app_folder_id").toString();
    http.setToken(m_token);
    const KXTestHttpReply note = http.post(QStringLiteral("documents"), "folder_id=" + m_root.toUtf8());
    QCOMPARE(note.errCode(), 0);
    m_note = note.data().value("id").toString();
    m_page = note.data().value("page_id").toString();
}

void TstKXNoteServerOutage::cleanupTestCase()
{
    if (!m_database.databaseAddress().isEmpty())
        QVERIFY2(m_database.setDatabaseOnline(true), qPrintable(m_database.lastError()));
    QVERIFY2(m_cluster.stop(), "run-cluster.sh left something running");
}

void TstKXNoteServerOutage::outageIsNoRefusedToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");      // @ROOT@, @NOTE@, @PAGE@ stand for the ids
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    const QByteArray form = "application/x-www-form-urlencoded";
    // The token request's body is signed anew for every address (a sign counts once).
    QTest::newRow("token request") << QByteArray("POST") << "velSpace/getAccessTokenV2" << QByteArray() << form;
    QTest::newRow("folder listing") << QByteArray("GET") << "documents?folder=@ROOT@" << QByteArray() << form;
    QTest::newRow("tree") << QByteArray("GET") << "folders/@ROOT@/tree" << QByteArray() << form;
    QTest::newRow("bin") << QByteArray("GET") << "trashes?start=0&length=20" << QByteArray() << form;
    QTest::newRow("new note") << QByteArray("POST") << "documents" << QByteArray("folder_id=@ROOT@") << form;
    QTest::newRow("new folder") << QByteArray("POST") << "folders" << QByteArray("name=x&parent=@ROOT@") << form;
    QTest::newRow("move") << QByteArray("PUT") << "documents/@NOTE@/moveTo" << QByteArray("folderId=@ROOT@") << form;
    QTest::newRow("delete") << QByteArray("DELETE") << "documents/@NOTE@" << QByteArray() << form;
    QTest::newRow("page") << QByteArray("GET") << "page-api/@PAGE@" << QByteArray() << form;
    QTest::newRow("page save") << QByteArray("PUT") << "page-api/@PAGE@"
                               << QByteArray(R"({"title":"t","body":"<p>b</p>","version":1})")
                               << QByteArray("application/json");
    QTest::newRow("image upload") << QByteArray("POST") << "page-api/@PAGE@/attachments" << png()
                                  << QByteArray("image/png");
    QTest::newRow("search") << QByteArray("POST") << "search/document" << QByteArray("search=x") << form;
}

void TstKXNoteServerOutage::outageIsNoRefusedToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    const auto filled = [this](QString s) {
        return s.replace(QLatin1String("@ROOT@"), m_root).replace(QLatin1String("@NOTE@"), m_note)
            .replace(QLatin1String("@PAGE@"), m_page);
    };
    const bool bToken = path.startsWith(QLatin1String("velSpace"));
    QVERIFY2(m_database.setDatabaseOnline(false), qPrintable(m_database.lastError()));
    for (const QString& sAddress : addresses()) {
        KXTestHttpClient http(sAddress, bToken ? QString() : m_token);
        const QByteArray sent = bToken ? m_database.tokenRequestBody(QStringLiteral("alice"))
                                       : filled(QString::fromUtf8(body)).toUtf8();
        const KXTestHttpReply reply = http.send(method, filled(path), sent, type);
        QVERIFY2(reply.status == 503, qPrintable(QStringLiteral("%1: HTTP %2 %3").arg(sAddress).arg(reply.status)
                                                     .arg(QString::fromUtf8(reply.body.left(200)))));
        QCOMPARE(reply.errCode(), 50000);
        QVERIFY(reply.header("Retry-After").toInt() > 0);
    }
    QVERIFY2(m_database.setDatabaseOnline(true), qPrintable(m_database.lastError()));
    // The token was never refused: it serves on every address once the database is back
    // (the instances open new connections for the ones the outage ended).
    for (const QString& sAddress : addresses()) {
        KXTestHttpClient http(sAddress, m_token);
        QTRY_COMPARE_WITH_TIMEOUT(http.get("documents?folder=" + m_root).errCode(), 0, 10000);
    }
}

// Instance 1 takes a sign; instance 2 and instance 1 again refuse it, so a request caught
// on its way cannot be used on another instance.
void TstKXNoteServerOutage::signIsTakenOnceOverAllInstances()
{
    const QStringList instances = m_cluster.instanceUrls();
    const QByteArray body = m_database.tokenRequestBody(QStringLiteral("bob"));
    const QList<QPair<QString, int>> sends = {{instances.at(0), 200}, {instances.at(1), 403}, {instances.at(0), 403},
                                              {m_front, 403}};
    for (const auto& send : sends) {
        KXTestHttpClient http(send.first);
        const KXTestHttpReply reply = http.post(QStringLiteral("velSpace/getAccessTokenV2"), body);
        QVERIFY2(reply.status == send.second, qPrintable(QStringLiteral("%1: HTTP %2").arg(send.first).arg(reply.status)));
        if (send.second == 403)
            QCOMPARE(reply.errCode(), 40001);
    }
    // A fresh sign is good on the other instance.
    KXTestHttpClient second(instances.at(1));
    QCOMPARE(second.post(QStringLiteral("velSpace/getAccessTokenV2"),
                         m_database.tokenRequestBody(QStringLiteral("bob"))).status, 200);
}

QTEST_GUILESS_MAIN(TstKXNoteServerOutage)
#include "tst_kxnoteserver_outage.moc"
