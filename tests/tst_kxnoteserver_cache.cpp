// Repeated listings come from the answer cache until a write; a field the listing does
// not read shares the answer, a field it reads or another caller does not.
#include "server/kxnoteserver.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxnoteuserstore.h"
#include "server/kxsqltransaction.h"

#include <httplib.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

// Checks when the note server reuses an answer, by watching its hit counter and not by timing.
// initTestCase() opens one server on a temporary directory and keeps tokens for two accounts. Each
// row then sends a request to warm the cache, may commit a note outside the request path, and
// sends a second request whose effect on cacheHits() decides the row. Server and cache live
// through all rows, so a row can meet answers that an earlier one left.
class TstKXNoteServerCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void repeatedListingIsServedFromCache_data();
    void repeatedListingIsServedFromCache();

private:
    httplib::Response get(const std::string& sTarget, const std::string& sToken);
    std::string issueToken(const std::string& sAccount, KXNoteUser& user);

    // Declared before m_server and so destroyed after it: the server is gone by the time the
    // directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<KXNoteServer> m_server;
    std::string m_token;
    std::string m_otherToken;
    KXNoteUser m_user;
    std::string m_root;
};

std::string TstKXNoteServerCache::issueToken(const std::string& sAccount, KXNoteUser& user)
{
    KXNoteUserStore users(m_server->database());
    std::string sToken;
    int64_t nExpires = 0;
    if (users.issueToken(sAccount, false, 3600 * 1000, user, sToken, nExpires) != 0)
        return std::string();
    return sToken;
}

httplib::Response TstKXNoteServerCache::get(const std::string& sTarget, const std::string& sToken)
{
    httplib::Request request;
    request.method = "GET";
    request.target = sTarget;
    // handle() is called directly, so the path is cut out by hand: "/trashes?start=0" gives
    // "/trashes", and without a '?' find() returns npos, which keeps the whole target.
    request.path = sTarget.substr(0, sTarget.find('?'));
    request.headers.emplace("token", sToken);
    httplib::Response response;
    m_server->handle(request, response);
    return response;
}

void TstKXNoteServerCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    KXNoteServerConfig config;
    config.dataDir = m_dir.path().toStdString();
    config.appCode = "cache-app";
    config.signKey = "cache-sign-value";
    m_server = std::make_unique<KXNoteServer>(config);
    std::string sError;
    QVERIFY2(m_server->open(sError), sError.c_str());
    m_token = issueToken("alice", m_user);
    m_root = m_user.rootFolderId;
    KXNoteUser other;
    m_otherToken = issueToken("bob", other);
    QVERIFY(!m_token.empty() && !m_otherToken.empty());
    QCOMPARE(m_server->cacheHits(), uint64_t(0));
}

void TstKXNoteServerCache::repeatedListingIsServedFromCache_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("otherCaller");
    QTest::addColumn<bool>("writeBetween");
    QTest::addColumn<bool>("hit");
    const QString sListing = "/documents?folder=ROOT";
    QTest::newRow("same listing") << sListing << sListing << false << false << true;
    QTest::newRow("field the listing does not read") << sListing << sListing + "&v=2" << false << false << true;
    // The same three fields in a different sequence, so the raw query text cannot serve as the
    // cache key.
    QTest::newRow("fields in another order") << sListing + "&start=0&length=5" << "/documents?length=5&folder=ROOT&start=0"
                                             << false << false << true;
    // This window must be new to the cache: had an earlier row asked for it, the expected miss
    // could become a hit.
    QTest::newRow("another window") << sListing << sListing + "&start=0&length=1" << false << false << false;
    QTest::newRow("after a write") << sListing << sListing << false << true << false;
    QTest::newRow("another caller") << sListing << sListing << true << false << false;
    QTest::newRow("same bin page") << "/trashes?start=0&length=20" << "/trashes?start=0&length=20" << false << false << true;
    // The write adds a note, which a listing of folders would not show, yet the answer must not be
    // reused.
    QTest::newRow("children after a write") << "/folders/ROOT/children" << "/folders/ROOT/children" << false << true << false;
}

void TstKXNoteServerCache::repeatedListingIsServedFromCache()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, otherCaller);
    QFETCH(bool, writeBetween);
    QFETCH(bool, hit);
    const std::string sFirst = first.replace("ROOT", QString::fromStdString(m_root)).toStdString();
    const std::string sSecond = second.replace("ROOT", QString::fromStdString(m_root)).toStdString();
    const httplib::Response warm = get(sFirst, m_token);
    QCOMPARE(warm.status, 200);
    QVERIFY(warm.body.find("\"SUCCESS\"") != std::string::npos);
    if (writeBetween) {
        // Committed through the server's database and not through handle(), so the cache has to
        // notice a write that no request announced. The block ends the lease before the second
        // listing.
        KXNoteServiceDb::Lease connection = m_server->database().acquire();
        KXSqlTransaction transaction(*connection, KXSqlTransaction::Write);
        KXNoteRow row;
        QVERIFY(KXNoteDocumentStore::insertNote(*connection, m_user.id, m_root, "Written between", "<p>x</p>", row));
        QVERIFY(transaction.commit());
    }
    // Read after the warming request, which may itself be a hit when an earlier row asked for the
    // same listing.
    const uint64_t nBefore = m_server->cacheHits();
    const httplib::Response again = get(sSecond, otherCaller ? m_otherToken : m_token);
    QCOMPARE(m_server->cacheHits() - nBefore, uint64_t(hit ? 1 : 0));
    if (hit)
        QCOMPARE(again.body, warm.body);
}

QTEST_GUILESS_MAIN(TstKXNoteServerCache)
#include "tst_kxnoteserver_cache.moc"
