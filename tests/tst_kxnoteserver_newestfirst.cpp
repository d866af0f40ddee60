// Every list of the service that puts the newest first (a folder's notes, the bin, the
// shares of and to a user, the unread shares, the sessions kept of an account) orders
// entries of one millisecond by the order they were made, the last made first, whole
// and page by page. The ties are made on purpose: the entries are made through the
// service, then given one time in the storage.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxteststorage.h"

#include "server/kxnoteservicedb.h"
#include "server/kxnoteuserstore.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// There is no WHERE clause, so the rows of a table end up with equal times and a sort by time
// alone leaves their order open. Tokens are not among these tables; the session test sets their
// times itself.
const char* const OneTime[] = {
    "UPDATE documents SET created_at = 1700000000000, updated_at = 1700000000000",
    "UPDATE pages SET created_at = 1700000000000, updated_at = 1700000000000",
    "UPDATE shares SET created_at = 1700000000000, updated_at = 1700000000000",
    "UPDATE trash SET created_at = 1700000000000, updated_at = 1700000000000",
};

} // namespace

// The lists share one set of entries, made once in initTestCase(); their test sends nothing but
// GET requests for them, so its rows do not depend on each other. The session test comes last: it
// stops and restarts the shared service and gives the stored tokens one time, and it works with an
// account of its own, dave.
class TstKXNoteServerNewestFirst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entriesOfOneTimeLastMadeFirst_data();
    void entriesOfOneTimeLastMadeFirst();
    void sessionsOfOneTimeEndFirstMadeFirst();

private:
    QString makeNote(KXTestHttpClient& http, const QString& sTitle);

    KXLocalNoteService m_service;
    // Id of alice's root folder. Set in initTestCase() and needed from then on by makeNote() and
    // by the paths of the test rows.
    QString m_root;
};

QString TstKXNoteServerNewestFirst::makeNote(KXTestHttpClient& http, const QString& sTitle)
{
    const KXTestHttpReply reply = http.post(QStringLiteral("documents"),
        KXTestHttpClient::form({{QStringLiteral("folder_id"), m_root}, {QStringLiteral("title"), sTitle}}));
    return reply.data().value(QStringLiteral("id")).toString() + QLatin1Char(' ')
           + reply.data().value(QStringLiteral("page_id")).toString();
}

void TstKXNoteServerNewestFirst::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_root.isEmpty());
    // Bob and carol log in before anything is shared with them, so the shares below name accounts
    // the service has already seen.
    QVERIFY(!m_service.token(QStringLiteral("bob")).isEmpty());
    QVERIFY(!m_service.token(QStringLiteral("carol")).isEmpty());
    KXTestHttpClient http(m_service.baseUrl(), alice.value(QStringLiteral("token")).toString());
    // N0..N4 stay; N0..N2 go to bob and N3 to carol, in that order; D0..D3 go to the bin.
    for (int i = 0; i < 5; ++i) {
        // Field 1 is the page id. The notes are made one after another, and that order is what the
        // lists have to show reversed.
        const QString sPage = makeNote(http, QStringLiteral("N%1").arg(i)).section(QLatin1Char(' '), 1);
        // N4 is left unshared, so the folder listing has five notes and the list of alice's shares
        // four.
        if (i > 3)
            continue;
        const QString sTo = i < 3 ? QStringLiteral("bob") : QStringLiteral("carol");
        QCOMPARE(http.post(QStringLiteral("pages/%1/share").arg(sPage),
                           KXTestHttpClient::form({{QStringLiteral("user"), sTo}})).errCode(), 0);
    }
    for (int i = 0; i < 4; ++i) {
        // With both start and end at 0, section() returns the document id alone; without the end
        // it would run on and include the page id.
        const QString sNote = makeNote(http, QStringLiteral("D%1").arg(i)).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(http.del(QStringLiteral("documents/") + sNote).errCode(), 0);
    }
    // The times are changed between stop and restart, so the service reads them afresh and is not
    // writing meanwhile.
    QVERIFY(m_service.stop());
    QString sError;
    QVERIFY2(KXTestStorage::run(m_service.storageLocation(), std::vector<const char*>(std::begin(OneTime), std::end(OneTime)),
                                sError),
             qPrintable(sError));
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
}

void TstKXNoteServerNewestFirst::entriesOfOneTimeLastMadeFirst_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<QStringList>("titles");
    // Qt Test calls this function after initTestCase(), so m_root is already filled in here.
    const QString sFolder = QStringLiteral("documents?folder=") + m_root;
    QTest::newRow("a folder's notes") << "alice" << sFolder << "documents" << QStringList{"N4", "N3", "N2", "N1", "N0"};
    // From N4, N3, N2, N1, N0 start=1 skips N4 and length=3 takes the next three. If ties were
    // broken differently for a window than for the whole list, notes would be repeated or lost
    // between pages.
    QTest::newRow("a window of them") << "alice" << sFolder + "&start=1&length=3" << "documents"
                                      << QStringList{"N3", "N2", "N1"};
    QTest::newRow("the bin") << "alice" << "trashes?start=0&length=20" << "trashes" << QStringList{"D3", "D2", "D1", "D0"};
    QTest::newRow("a page of the bin") << "alice" << "trashes?start=1&length=2" << "trashes" << QStringList{"D2", "D1"};
    QTest::newRow("shared with me") << "bob" << "pages/shares?start=0&length=20" << "shares"
                                    << QStringList{"N2", "N1", "N0"};
    QTest::newRow("a page of them") << "bob" << "pages/shares?start=1&length=1" << "shares" << QStringList{"N1"};
    QTest::newRow("unread shares") << "bob" << "pages/shares/status?mode=2&timestamp=0" << "shares"
                                   << QStringList{"N2", "N1", "N0"};
    // Takes in the shares to both receivers: N3 went to carol, N2 to N0 went to bob. This route
    // returns its entries under "pages", not "shares".
    QTest::newRow("my shares") << "alice" << "pages/share-by-self?start=0&length=20" << "pages"
                               << QStringList{"N3", "N2", "N1", "N0"};
    // The window reaches past the end: four shares, start=2 and length=5 leave two, and the reply
    // is simply shorter.
    QTest::newRow("a page of my shares") << "alice" << "pages/share-by-self?start=2&length=5" << "pages"
                                         << QStringList{"N1", "N0"};
}

void TstKXNoteServerNewestFirst::entriesOfOneTimeLastMadeFirst()
{
    QFETCH(QString, account);
    QFETCH(QString, path);
    QFETCH(QString, listKey);
    QFETCH(QStringList, titles);
    KXTestHttpClient http(m_service.baseUrl(), m_service.token(account));
    const KXTestHttpReply reply = http.get(path);
    QCOMPARE(reply.errCode(), 0);
    QStringList listed;
    for (const QJsonValue& entry : reply.data().value(listKey).toArray())
        listed << entry.toObject().value(QStringLiteral("title")).toString();
    // Compares the whole list, so a missing, extra or repeated entry fails as well as a wrong
    // order.
    QCOMPARE(listed, titles);
}

// An account keeps its newest sessions: of sessions begun in one millisecond the one
// begun first ends first when a new one needs the room.
void TstKXNoteServerNewestFirst::sessionsOfOneTimeEndFirstMadeFirst()
{
    // The test opens the database itself through the service's own classes, so the program must be
    // down first.
    QVERIFY(m_service.stop());
    QStringList tokens;
    {
        // The block closes this connection before the storage is changed and the service started
        // again. The store is declared after the database it uses, so it is destroyed first.
        KXNoteServiceDb database;
        std::string sError;
        QVERIFY2(database.open(m_service.databaseLocation().toStdString(), sError), sError.c_str());
        KXNoteUserStore users(database);
        // Fills the account exactly to its limit; tokens keeps the order of issue, with the first
        // one made at index 0.
        for (int i = 0; i < KXNoteUserStore::MaxTokensPerUser; ++i) {
            KXNoteUser user;
            std::string sToken;
            int64_t nExpiresAt = 0;
            QCOMPARE(users.issueToken("dave", false, 3600 * 1000, user, sToken, nExpiresAt), 0);
            tokens << QString::fromStdString(sToken);
        }
    }
    QString sError;
    QVERIFY2(KXTestStorage::run(m_service.storageLocation(), {"UPDATE tokens SET created_at = 1700000000000"}, sError),
             qPrintable(sError));
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    // One session more than the limit allows, so one of the old ones has to end.
    QVERIFY(!m_service.token(QStringLiteral("dave")).isEmpty());
    KXTestHttpClient first(m_service.baseUrl(), tokens.first());
    QCOMPARE(first.get(QStringLiteral("trashes")).status, 401);
    // The remaining sessions, from the second one made, must still serve: room for one newcomer
    // costs one session, not the whole group of equal times.
    for (int i = 1; i < tokens.size(); ++i) {
        KXTestHttpClient kept(m_service.baseUrl(), tokens.at(i));
        QVERIFY2(kept.get(QStringLiteral("trashes")).status == 200, qPrintable(QStringLiteral("session %1 ended").arg(i)));
    }
}

QTEST_GUILESS_MAIN(TstKXNoteServerNewestFirst)
#include "tst_kxnoteserver_newestfirst.moc"
