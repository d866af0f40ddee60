// The team deployment of scripts/run-cluster.sh — two instances on one PostgreSQL
// database behind nginx — under load from several clients, one instance killed with
// SIGKILL half-way: every acknowledged write is there exactly once, nobody sees another
// user's notes, and the clients carry on through the other instance. Listings that
// leave the instances in parts keep nginx's kept upstream connections sound for every
// client. The runs are bounded by the number of operations, not by time.
#include "tests/support/kxlocalnotecluster.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestlongfolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>

class TstKXNoteServerCluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Before the instance is killed: both instances serve.
    void longListingsKeepUpstreamConnectionsSound();
    void acknowledgedWritesSurviveLosingAnInstance();
    void limitsOfTheFrontAddress_data();
    void limitsOfTheFrontAddress();

private:
    KXLocalNoteService m_database;   // the database and keys; its program never runs
    KXLocalNoteCluster m_cluster;
    KXTestLongFolder m_big;          // alice's folder of notes, a listing of about 1.4 MB
    int m_port = 0;
    QList<qint64> m_instances;
};

namespace {

const int opsPerClient = 120;
const int clientCount = 4;
const int longFolderNotes = 3200;
const int listingRounds = 12;

struct Client {
    std::string token;
    std::string root;
    std::set<std::string> acknowledged;
    int unknown = 0;          // writes whose answer never came (the killed instance had them)
    int afterKill = 0;        // acknowledged after the kill
    int failedListings = 0;
    std::vector<std::string> errors;
};

// A note create through nginx; true when acknowledged. bKnown: false when the outcome
// is unknown (no answer, or nginx's 502 for a request the killed instance held).
bool createNote(httplib::Client& http, Client& client, int nSerial, std::string& sId, bool& bKnown)
{
    const httplib::Headers headers{{"token", client.token}};
    const std::string sBody = "folder_id=" + client.root + "&title=note-" + std::to_string(nSerial);
    const httplib::Result result = http.Post("/documents", headers, sBody, "application/x-www-form-urlencoded");
    bKnown = result && result->status != 502 && result->status != 504;
    if (!result || result->status != 200)
        return false;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    sId = answer.value("data").toObject().value("id").toString().toStdString();
    return answer.value("errCode").toInt(-1) == 0 && !sId.empty();
}

std::map<std::string, int> listedNotes(httplib::Client& http, const Client& client, bool& bOk)
{
    std::map<std::string, int> seen;
    const httplib::Result result = http.Get(("/documents?folder=" + client.root).c_str(), {{"token", client.token}});
    bOk = result && result->status == 200;
    if (!bOk)
        return seen;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    for (const QJsonValue& note : answer.value("data").toObject().value("documents").toArray())
        ++seen[note.toObject().value("id").toString().toStdString()];
    return seen;
}

} // namespace

void TstKXNoteServerCluster::initTestCase()
{
    if (!KXLocalNoteService::usesPostgres())
        QSKIP("the cluster needs PostgreSQL, which is not installed (scripts/setup-debian.sh installs it)");
    if (!KXLocalNoteCluster::nginxInstalled())
        QSKIP("the cluster needs nginx, which is not installed (scripts/setup-debian.sh installs it)");
    QVERIFY2(m_database.prepare(), qPrintable(m_database.lastError()));
    QVERIFY(m_big.write(m_database, longFolderNotes));
    QVERIFY2(m_cluster.start(m_database, 2), qPrintable(m_cluster.lastError()));
    m_port = m_cluster.port();
    m_instances = m_cluster.instancePids();
}

void TstKXNoteServerCluster::cleanupTestCase()
{
    QVERIFY2(m_cluster.stop(), "run-cluster.sh left something running");
}

void TstKXNoteServerCluster::longListingsKeepUpstreamConnectionsSound()
{
    // Each client keeps its connection to nginx and alternates the long listing with
    // short answers; nginx keeps its connections to the instances and hands them from
    // one client's request to another's, so an answer broken by the one before it on an
    // upstream connection would reach some client as a 502 or as a wrong body.
    std::vector<std::vector<std::string>> errors(clientCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http("127.0.0.1", m_port);
            http.set_keep_alive(true);
            http.set_read_timeout(30, 0);
            const httplib::Headers headers{{"token", m_big.token.toStdString()}};
            const std::string paths[] = {"/documents?folder=" + m_big.folder.toStdString(),
                                         "/folders/" + m_big.root.toStdString() + "/children",
                                         "/documents?folder=" + m_big.root.toStdString(),
                                         "/trashes?start=0&length=20"};
            for (int n = 0; n < listingRounds * 4; ++n) {
                const std::string& sPath = paths[(n + i) % 4];
                const httplib::Result result = http.Get(sPath.c_str(), headers);
                const QJsonObject answer = result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                                                  : QJsonObject();
                const QJsonValue data = answer.value("data");
                const bool bLong = sPath == paths[0];
                const bool bRight = result && result->status == 200 && answer.value("errCode").toInt(-1) == 0
                                    && (!bLong || data.toObject().value("documents").toArray().size() == longFolderNotes);
                if (!bRight)
                    errors[size_t(i)].push_back(sPath.substr(0, 12) + ": "
                                                + (result ? std::to_string(result->status) : std::string("no answer")));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    int nErrors = 0;
    for (const auto& clientErrors : errors) {
        for (const std::string& sError : clientErrors)
            qWarning("%s", sError.c_str());
        nErrors += int(clientErrors.size());
    }
    QCOMPARE(nErrors, 0);
}

void TstKXNoteServerCluster::acknowledgedWritesSurviveLosingAnInstance()
{
    std::vector<Client> clients(clientCount);
    for (int i = 0; i < clientCount; ++i) {
        // Two accounts, two clients each: a listing shows both clients' notes of one account.
        httplib::Client http("127.0.0.1", m_port);
        const QByteArray body = m_database.tokenRequestBody(i % 2 ? "bob" : "alice");
        const httplib::Result result = http.Post("/velSpace/getAccessTokenV2", body.toStdString(),
                                                 "application/x-www-form-urlencoded");
        QVERIFY(result && result->status == 200);
        const QJsonObject user = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        clients[size_t(i)].token = user.value("token").toString().toStdString();
        clients[size_t(i)].root = user.value("app_folder_id").toString().toStdString();
    }

    std::atomic<int> nAcknowledged{0};
    std::atomic<bool> bKilled{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        threads.emplace_back([&, i] {
            Client& client = clients[size_t(i)];
            httplib::Client http("127.0.0.1", m_port);
            http.set_keep_alive(true);
            http.set_read_timeout(30, 0);
            for (int n = 0; n < opsPerClient; ++n) {
                std::string sId;
                bool bKnown = true;
                const bool bKilledBefore = bKilled.load();
                if (createNote(http, client, i * 1000 + n, sId, bKnown)) {
                    client.acknowledged.insert(sId);
                    ++nAcknowledged;
                    if (bKilledBefore)
                        ++client.afterKill;
                } else if (!bKnown) {
                    ++client.unknown;
                } else {
                    client.errors.push_back("a create was refused");
                }
                if (n % 10 == 9) {
                    // What this client was told is stored is listed, whichever instance answers.
                    bool bOk = false;
                    const std::map<std::string, int> seen = listedNotes(http, client, bOk);
                    if (!bOk) {
                        ++client.failedListings;
                        continue;
                    }
                    for (const std::string& sAcked : client.acknowledged) {
                        if (!seen.count(sAcked))
                            client.errors.push_back("acknowledged note " + sAcked + " missing from a listing");
                    }
                }
            }
        });
    }
    // Half-way through, the first instance dies without a chance to clean up.
    QTRY_VERIFY_WITH_TIMEOUT(nAcknowledged.load() >= clientCount * opsPerClient / 2, 60000);
    QCOMPARE(::kill(pid_t(m_instances.first()), SIGKILL), 0);
    bKilled = true;
    for (std::thread& thread : threads)
        thread.join();

    for (const Client& client : clients)
        qInfo("client: %zu acknowledged, %d after the kill, %d without an answer, %d listings failed",
              client.acknowledged.size(), client.afterKill, client.unknown, client.failedListings);
    httplib::Client http("127.0.0.1", m_port);
    std::map<std::string, std::set<std::string>> ownNotes;  // root -> everything its clients may have made
    for (const Client& client : clients) {
        for (const std::string& sError : client.errors)
            qWarning("%s", sError.c_str());
        QVERIFY(client.errors.empty());
        // Only what was in flight at the kill may have gone unanswered.
        QVERIFY2(client.unknown + client.failedListings <= 3, qPrintable(QString::number(client.unknown)));
        QVERIFY2(client.afterKill > 0, "a client could not carry on through the other instance");
        ownNotes[client.root].insert(client.acknowledged.begin(), client.acknowledged.end());
    }
    for (const Client& client : clients) {
        bool bOk = false;
        const std::map<std::string, int> seen = listedNotes(http, client, bOk);
        QVERIFY(bOk);
        for (const std::string& sAcked : client.acknowledged)
            QCOMPARE(seen.count(sAcked) ? seen.at(sAcked) : 0, 1);
        int nUnacknowledged = 0;
        for (const auto& listed : seen) {
            // Nothing of the other account, and nothing made twice.
            QCOMPARE(listed.second, 1);
            if (!ownNotes[client.root].count(listed.first))
                ++nUnacknowledged;
        }
        int nUnknown = 0;
        for (const Client& other : clients)
            nUnknown += other.root == client.root ? other.unknown : 0;
        QVERIFY2(nUnacknowledged <= nUnknown, qPrintable(QString::number(nUnacknowledged)));
    }
}

void TstKXNoteServerCluster::limitsOfTheFrontAddress_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("headerBytes");
    QTest::addColumn<int>("status");

    // An ordinary request reaches the service, which wants a token.
    QTest::newRow("ordinary request") << 100 << 100 << 401;
    QTest::newRow("body over 1 MiB") << 1024 * 1024 + 1 << 100 << 413;
    QTest::newRow("header line over 16 KiB") << 100 << 17 * 1024 << 400;
}

void TstKXNoteServerCluster::limitsOfTheFrontAddress()
{
    QFETCH(int, bodyBytes);
    QFETCH(int, headerBytes);
    QFETCH(int, status);
    httplib::Client http("127.0.0.1", m_port);
    const httplib::Headers headers{{"X-Filler", std::string(size_t(headerBytes), 'a')}};
    const httplib::Result result = http.Post("/folders", headers, std::string(size_t(bodyBytes), 'b'),
                                             "application/x-www-form-urlencoded");
    QVERIFY(result);
    QCOMPARE(result->status, status);
}

QTEST_GUILESS_MAIN(TstKXNoteServerCluster)
#include "tst_kxnoteserver_cluster.moc"
