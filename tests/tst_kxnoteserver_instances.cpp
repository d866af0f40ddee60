// Two service instances on one PostgreSQL database: what one writes, the other answers
// at once (its answer cache included); a token of one is good on the other; two folder
// moves at the same moment on different instances never make a cycle; a write waits only
// for writes of the accounts it writes (or checks), never for other accounts'.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include "server/kxsqlconnection.h"
#include "server/kxsqltransaction.h"

#include <QJsonArray>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <thread>

// Starts two service instances on one database and drives them over HTTP, checking on one what was
// done through the other. The data-driven tests keep requests as text with placeholders, fill in
// ids created at run time and send them through one shared dispatcher. initTestCase must come
// first: it starts both instances, or skips the whole class when PostgreSQL is not in use. The
// tests share the services and their data, so each signs in under account names of its own. The
// last test also opens a database connection itself and holds an account's lock there, to see
// which writes wait for it.
class TstKXNoteServerInstances : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeOnOneSeenOnOther_data();
    void writeOnOneSeenOnOther();
    void tokenOfOneValidOnOther();
    void forcedRefreshOnOneEndsTokensOnOther();
    void concurrentMovesNeverFormCycle();
    void writeWaitsOnlyForItsAccounts_data();
    void writeWaitsOnlyForItsAccounts();

private:
    // Zero picks m_a, any other number m_b, so a data row can carry its instance in a plain int
    // column.
    KXLocalNoteService& instance(int n) { return n == 0 ? m_a : m_b; }
    QString createFolder(KXTestHttpClient& http, const QString& sName, const QString& sParent);

    // Declared in the order they are started. Members are destroyed in reverse, so m_b, which
    // joined m_a, goes first.
    KXLocalNoteService m_a;
    KXLocalNoteService m_b;
};

namespace {

// The values are what instance() takes. Rows write int(A) because QTest wants the streamed type to
// match the int column.
enum Instance { A = 0, B = 1 };

// The ids a case's paths and bodies name: {root}, {folder}, {note}, {page}.
struct Ids {
    QString root, folder, note, page;

    // Works on its own copy, since QString::replace changes the string in place. With note "n1",
    // "documents/{note}/moveTo" becomes "documents/n1/moveTo". An id not yet set leaves an empty
    // gap, and placeholders unknown here, such as {recipient}, stay for the caller to replace.
    QString fill(QString sText) const
    {
        return sText.replace("{root}", root).replace("{folder}", folder).replace("{note}", note).replace("{page}", page);
    }
};

// Sends one request described by a data row. A method name that matches none of the branches ends
// as a DELETE without its body, so a new kind of request needs a branch here.
KXTestHttpReply call(KXTestHttpClient& http, const QString& sMethod, const QString& sPath, const QByteArray& body)
{
    if (sMethod == "GET")
        return http.get(sPath);
    if (sMethod == "POST")
        return http.post(sPath, body);
    if (sMethod == "PUT")
        return http.put(sPath, body);
    // Not an HTTP method but the rows' mark for a JSON body. The text must be valid JSON by now:
    // anything else parses to an empty object.
    if (sMethod == "PUTJSON")
        return http.putJson(sPath, QJsonDocument::fromJson(body).object());
    return http.del(sPath);
}

// Collects the ids of all folders reachable below the root, level by level. With Y inside X inside
// the root, it visits the root, X, then Y and returns X and Y. The root itself is not in the set
// unless some folder lists it as a child.
QSet<QString> folderTree(KXTestHttpClient& http, const QString& sRoot)
{
    QSet<QString> seen;
    QStringList pending{sRoot};
    // Ids already seen are not queued again, which ends a walk through a cycle. The cap of 100 is
    // a second bound, checked between folders, so a single long listing may go past it.
    while (!pending.isEmpty() && seen.size() < 100) {
        // An answer without a "data" array counts as a folder with no children, so a failed
        // request shows up as missing ids in the caller's comparison.
        const QJsonArray children = http.get("folders/" + pending.takeFirst() + "/children").json.value("data").toArray();
        for (const QJsonValue& child : children) {
            const QString sId = child.toObject().value("id").toString();
            if (!seen.contains(sId)) {
                seen.insert(sId);
                pending << sId;
            }
        }
    }
    return seen;
}

} // namespace

void TstKXNoteServerInstances::initTestCase()
{
    // A skip in initTestCase makes Qt Test skip every test function of the class, so none of them
    // has to check for PostgreSQL itself.
    if (!KXLocalNoteService::usesPostgres())
        QSKIP("several instances share a PostgreSQL database, and PostgreSQL is not installed"
              " (scripts/setup-debian.sh installs it)");
    QVERIFY2(m_a.start(), qPrintable(m_a.lastError()));
    QVERIFY2(m_b.startAlongside(m_a), qPrintable(m_b.lastError()));
}

// Returns the new folder's id, or an empty string if the answer holds none. Callers check for
// empty before they build paths from it.
QString TstKXNoteServerInstances::createFolder(KXTestHttpClient& http, const QString& sName, const QString& sParent)
{
    return http.post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}})).data().value("id").toString();
}

void TstKXNoteServerInstances::writeOnOneSeenOnOther_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("writeMethod");
    QTest::addColumn<QString>("writePath");
    QTest::addColumn<QString>("writeBody");
    QTest::addColumn<int>("reader");
    QTest::addColumn<bool>("readAsRecipient");
    QTest::addColumn<QString>("readMethod");
    QTest::addColumn<QString>("readPath");
    QTest::addColumn<QString>("readBody");
    // Text that must be absent from the reader's answer before the write and present after it.
    // Markers with quotes around a name match only a whole JSON string, not a part of a longer
    // title.
    QTest::addColumn<QString>("marker");

    // Each case starts from an account with a folder "Box" and a note "Seed" in its root.
    QTest::newRow("create on A, list on B")
        << int(A) << "POST" << "documents" << "folder_id={folder}&title=Fresh"
        << int(B) << false << "GET" << "documents?folder={folder}" << "" << "\"Fresh\"";
    QTest::newRow("create folder on B, children on A")
        << int(B) << "POST" << "folders" << "name=Inner&parent={folder}"
        << int(A) << false << "GET" << "folders/{folder}/children" << "" << "\"Inner\"";
    // The closing tag in the marker ties it to a highlighted hit, so an answer that merely
    // repeated the search word would not pass. The save names version 1 because the note has just
    // been created.
    QTest::newRow("rename note on B, search on A")
        << int(B) << "PUTJSON" << "page-api/{page}" << R"({"title":"Renamed","body":"","version":1})"
        << int(A) << false << "POST" << "search/document" << "search=Renamed&start=0&length=20" << "Renamed</em>";
    QTest::newRow("rename folder on A, list on B")
        << int(A) << "PUT" << "folders/{folder}/rename" << "name=Crate"
        << int(B) << false << "GET" << "documents?folder={root}" << "" << "\"Crate\"";
    QTest::newRow("move on A, list on B")
        << int(A) << "PUT" << "documents/{note}/moveTo" << "folderId={folder}"
        << int(B) << false << "GET" << "documents?folder={folder}" << "" << "\"Seed\"";
    QTest::newRow("delete on B, bin on A")
        << int(B) << "DELETE" << "documents/{note}" << ""
        << int(A) << false << "GET" << "trashes" << "" << "\"Seed\"";
    QTest::newRow("share on A, list on B")
        << int(A) << "POST" << "pages/{page}/share" << "user={recipient}&permission=read"
        << int(B) << true << "GET" << "pages/shares" << "" << "\"Seed\"";
    // The recipient's account is new in each row, so one share takes the count from none to
    // exactly 1.
    QTest::newRow("share on A, unread on B")
        << int(A) << "POST" << "pages/{page}/share" << "user={recipient}&permission=edit"
        << int(B) << true << "GET" << "pages/shares/status?mode=1" << "" << "\"unread\":1";
    // Here the reader is the owner who shared the page, not the recipient: the summary covers what
    // the account itself has shared.
    QTest::newRow("share on A, summary on B")
        << int(A) << "POST" << "pages/{page}/share" << "user={recipient}&permission=read"
        << int(B) << false << "GET" << "pages/share-by-self" << "" << "\"unreadCount\":1";
}

void TstKXNoteServerInstances::writeOnOneSeenOnOther()
{
    QFETCH(int, writer);
    QFETCH(QString, writeMethod);
    QFETCH(QString, writePath);
    QFETCH(QString, writeBody);
    QFETCH(int, reader);
    QFETCH(bool, readAsRecipient);
    QFETCH(QString, readMethod);
    QFETCH(QString, readPath);
    QFETCH(QString, readBody);
    QFETCH(QString, marker);

    // Static, so it counts on from row to row: the first row uses owner1 and recipient1, the next
    // owner2 and recipient2. No row finds the folders, notes or shares of an earlier one.
    static int nCase = 0;
    const QString sOwner = QStringLiteral("owner%1").arg(++nCase);
    const QString sRecipient = QStringLiteral("recipient%1").arg(nCase);
    const QJsonObject owner = instance(writer).login(sOwner);
    KXTestHttpClient writing(instance(writer).baseUrl(), owner.value("token").toString());
    Ids ids;
    ids.root = owner.value("app_folder_id").toString();
    ids.folder = createFolder(writing, "Box", ids.root);
    const QJsonObject note = writing.post("documents", "title=Seed&folder_id=" + ids.root.toLatin1()).data();
    ids.note = note.value("id").toString();
    ids.page = note.value("page_id").toString();
    QVERIFY(!ids.folder.isEmpty() && !ids.note.isEmpty());

    // The recipient's account exists from its first sign-in (on the other instance).
    const QString sRecipientToken = instance(reader).token(sRecipient);
    QVERIFY(!sRecipientToken.isEmpty());
    // The reader signs in on its own instance and asks twice, so its answer is cached.
    const QString sReader = readAsRecipient ? sRecipient : sOwner;
    // For the owner this is a second sign-in, on the other instance. The writing client goes on
    // with its earlier token, so an ordinary sign-in must leave that one valid.
    KXTestHttpClient reading(instance(reader).baseUrl(), instance(reader).token(sReader));
    const QString sReadPath = ids.fill(readPath);
    const QByteArray readData = ids.fill(readBody).toUtf8();
    for (int n = 0; n < 2; ++n) {
        const KXTestHttpReply before = call(reading, readMethod, sReadPath, readData);
        QCOMPARE(before.errCode(), 0);
        // If the marker were there already, finding it after the write would prove nothing.
        QVERIFY2(!before.body.contains(marker.toUtf8()), before.body.constData());
    }

    // The recipient's name is not among the ids that fill() knows, so it is put in here.
    const QByteArray body = ids.fill(writeBody).replace("{recipient}", sRecipient).toUtf8();
    const KXTestHttpReply written = call(writing, writeMethod, ids.fill(writePath), body);
    QCOMPARE(written.errCode(), 0);

    // The very next answer of the other instance holds the change.
    const KXTestHttpReply after = call(reading, readMethod, sReadPath, readData);
    QCOMPARE(after.errCode(), 0);
    QVERIFY2(after.body.contains(marker.toUtf8()), after.body.constData());
}

void TstKXNoteServerInstances::tokenOfOneValidOnOther()
{
    const QJsonObject user = m_a.login("traveller");
    const QString sToken = user.value("token").toString();
    // This client has only the token from m_a. The account signs in on m_b only after the listing,
    // so the listing cannot profit from that.
    KXTestHttpClient onB(m_b.baseUrl(), sToken);
    const KXTestHttpReply listing = onB.get("documents?folder=" + user.value("app_folder_id").toString());
    QCOMPARE(listing.status, 200);
    QCOMPARE(listing.errCode(), 0);
    // Same account, same root, whichever instance answers the login.
    QCOMPARE(m_b.login("traveller").value("app_folder_id"), user.value("app_folder_id"));
}

// The old token is used on m_a before and after the forced login on m_b: 200, then 401. The first
// 200 matters, since a token that never worked would also give 401. Last, m_a must accept the
// token that m_b issued.
void TstKXNoteServerInstances::forcedRefreshOnOneEndsTokensOnOther()
{
    const QJsonObject first = m_a.login("refresher");
    const QString sPath = "folders/" + first.value("app_folder_id").toString() + "/children";
    KXTestHttpClient onA(m_a.baseUrl(), first.value("token").toString());
    QCOMPARE(onA.get(sPath).status, 200);
    const QJsonObject fresh = m_b.login("refresher", true);
    QVERIFY(!fresh.value("token").toString().isEmpty());
    QCOMPARE(onA.get(sPath).status, 401);
    onA.setToken(fresh.value("token").toString());
    QCOMPARE(onA.get(sPath).status, 200);
}

void TstKXNoteServerInstances::concurrentMovesNeverFormCycle()
{
    const QJsonObject user = m_a.login("cyclist");
    const QString sRoot = user.value("app_folder_id").toString();
    const std::string sToken = user.value("token").toString().toStdString();
    KXTestHttpClient http(m_a.baseUrl(), user.value("token").toString());
    const QString sX = createFolder(http, "X", sRoot);
    const QString sY = createFolder(http, "Y", sRoot);
    QVERIFY(!sX.isEmpty() && !sY.isEmpty());

    // Each round both instances get "X into Y" and "Y into X" at the same moment: one
    // must win, the other must see the cycle it would make.
    for (int nRound = 0; nRound < 25; ++nRound) {
        // Starting gate for the two threads: each adds one when it is prepared and goes on when
        // the count is 2.
        std::atomic<int> nReady{0};
        int codes[2] = {-1, -1};
        // Runs on both threads at once. Each writes only its own slot of codes, and the slots are
        // read after both joins, so they need no lock.
        const auto move = [&](int nSide, int nPort, const QString& sFolder, const QString& sInto) {
            httplib::Client client("127.0.0.1", nPort);
            client.set_read_timeout(20, 0);
            const std::string sPath = "/folders/" + sFolder.toStdString() + "/moveTo";
            const std::string sBody = "folderId=" + sInto.toStdString();
            const httplib::Headers headers{{"token", sToken}};
            // The result is ignored. The call makes the first contact with the instance happen
            // before the gate, outside the contested moment.
            client.Get("/page/warm-up");
            ++nReady;
            // Spins without sleeping, so that both requests leave as close together as possible.
            while (nReady.load() < 2) {
            }
            const httplib::Result result = client.Put(sPath.c_str(), headers, sBody, "application/x-www-form-urlencoded");
            // A failed connection, a status other than 200 or an answer without errCode leaves -1,
            // which fails the check after the joins.
            if (result && result->status == 200)
                codes[nSide] = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                                   .value("errCode").toInt(-1);
        };
        std::thread first(move, 0, m_a.port(), sX, sY);
        std::thread second(move, 1, m_b.port(), sY, sX);
        first.join();
        second.join();
        // Either side may win, but the pair must be one 0 and one 40009. Two zeros would mean both
        // moves were accepted, two refusals that neither folder moved.
        QVERIFY2((codes[0] == 0 && codes[1] == 40009) || (codes[0] == 40009 && codes[1] == 0),
                 qPrintable(QStringLiteral("round %1: %2 and %3").arg(nRound).arg(codes[0]).arg(codes[1])));
        // Both folders are still reachable from the root, on either instance.
        for (KXLocalNoteService* pService : {&m_a, &m_b}) {
            KXTestHttpClient reader(pService->baseUrl(), user.value("token").toString());
            // Folders moved into each other would hang below one another and no longer below the
            // root, so the walk would miss both.
            QCOMPARE(folderTree(reader, sRoot), (QSet<QString>{sX, sY}));
        }
        // Side 0 moved X into Y, so codes of 0 and 40009 mean X is the inner folder. Moving it
        // back to the root gives the next round the same start.
        const QString sInner = codes[0] == 0 ? sX : sY;
        QCOMPARE(http.put("folders/" + sInner + "/moveTo", "folderId=" + sRoot.toLatin1()).errCode(), 0);
    }
}

void TstKXNoteServerInstances::writeWaitsOnlyForItsAccounts_data()
{
    QTest::addColumn<QString>("held");      // whose account lock a test connection holds
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");      // alice's write; {alice} her root, {page} bob's shared page
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("waits");

    QTest::newRow("own folder, other account held")
        << "bob" << "POST" << "folders" << "name=Free&parent={alice}" << false;
    QTest::newRow("own folder, own account held")
        << "alice" << "POST" << "folders" << "name=Held&parent={alice}" << true;
    // Alice only sends this save. The page belongs to bob, so her own account's lock must not hold
    // it up.
    QTest::newRow("save through a share, caller held")
        << "alice" << "PUTJSON" << "page-api/{page}" << R"({"title":"By alice","body":"","version":{version}})" << false;
    QTest::newRow("save through a share, page owner held")
        << "bob" << "PUTJSON" << "page-api/{page}" << R"({"title":"Waited","body":"","version":{version}})" << true;
    // The copy lands in alice's folder and only reads bob's page, yet it has to wait for bob's
    // account too.
    QTest::newRow("copy of a shared note, page owner held")
        << "bob" << "POST" << "documents/copy-to" << "pageId={page}&folderId={alice}" << true;
}

void TstKXNoteServerInstances::writeWaitsOnlyForItsAccounts()
{
    QFETCH(QString, held);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, waits);

    // Bob shares a note with alice for editing.
    const QJsonObject alice = m_a.login("lock-alice");
    const QJsonObject bob = m_a.login("lock-bob");
    KXTestHttpClient asBob(m_a.baseUrl(), bob.value("token").toString());
    const QJsonObject note = asBob.post("documents", KXTestHttpClient::form({{"folder_id", bob.value("app_folder_id").toString()},
                                                                             {"title", "Shared"}})).data();
    const QString sPage = note.value("page_id").toString();
    QVERIFY(!sPage.isEmpty());
    QCOMPARE(asBob.post("pages/" + sPage + "/share", "user=lock-alice&permission=edit").errCode(), 0);
    KXTestHttpClient asAlice(m_b.baseUrl(), alice.value("token").toString());
    // Read through the share on the other instance, so this also shows that alice can reach the
    // page there. A missing version reads as 0 and stops the test below.
    const int nVersion = asAlice.get("page-api/" + sPage).data().value("version").toInt();
    QVERIFY(nVersion > 0);
    // The {version} placeholder stands unquoted in the JSON bodies, so they become valid JSON only
    // here, before call() parses them.
    const auto fill = [&](QString sText) {
        return sText.replace("{alice}", alice.value("app_folder_id").toString()).replace("{page}", sPage)
            .replace("{version}", QString::number(nVersion));
    };

    // A writer of that account holds its lock on a connection of the test's own.
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(m_a.databaseAddress().toStdString());
    std::string sError;
    QVERIFY2(connection->open(m_a.databaseAddress().toStdString(), sError), sError.c_str());
    const QJsonObject& heldUser = held == "alice" ? alice : bob;
    // Given account ids, the transaction takes the locks of those accounts. It sits in a
    // unique_ptr so that the test can end it at a chosen moment with reset().
    auto holder = std::make_unique<KXSqlTransaction>(*connection,
                                                     std::vector<std::string>{heldUser.value("id").toString().toStdString()});
    QVERIFY(holder->isActive());

    // Alice's write, on instance B, from a thread of its own.
    std::atomic<bool> bDone{false};
    // A plain int is enough: the writer sets it before bDone, and the test reads it only after it
    // has seen bDone true.
    int nCode = -1;
    std::thread writer([&] {
        KXTestHttpClient http(m_b.baseUrl(), alice.value("token").toString());
        nCode = call(http, method, fill(path), fill(body).toUtf8()).errCode();
        bDone = true;
    });
    // However the test ends, the lock ends and the writer is joined.
    struct Finish {
        std::unique_ptr<KXSqlTransaction>& holder;
        std::thread& writer;
        ~Finish()
        {
            // The lock must go before the join: a writer waiting for it could not finish, and the
            // join would block.
            holder.reset();
            if (writer.joinable())
                writer.join();
        }
    } finish{holder, writer};
    if (waits) {
        // It waits on the held lock (the database says so), and only the end of the
        // holder's transaction lets it on.
        const auto waitingWriters = [&] {
            // Counts advisory locks requested but not granted in this database. It can run on the
            // holder's own connection, inside the open transaction, because pg_locks shows the
            // current state. If there is no row, -1 can never pass for the expected 1.
            KXSqlStatement waiting = connection->prepare(
                "SELECT COUNT(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database"
                " WHERE l.locktype = 'advisory' AND NOT l.granted AND d.datname = current_database()");
            return waiting.next() ? waiting.integer(0) : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waitingWriters() == 1, 20000);
        QVERIFY(!bDone);
        // Meanwhile a write of another account goes through (not alice's: a waiting
        // write of two accounts may hold hers already).
        const QJsonObject carol = m_a.login("lock-carol");
        KXTestHttpClient other(m_a.baseUrl(), carol.value("token").toString());
        // Carol's account is used again by each waiting row, so the row's tag keeps the folder
        // names apart.
        const QString sName = QStringLiteral("Beside ") + QString::fromLatin1(QTest::currentDataTag());
        QCOMPARE(other.post("folders", KXTestHttpClient::form({{"name", sName},
                                                               {"parent", carol.value("app_folder_id").toString()}})).errCode(),
                 0);
        QVERIFY(!bDone);
    } else {
        // The holder's transaction is still open here, so finishing now shows that the write did
        // not need that lock.
        QTRY_VERIFY_WITH_TIMEOUT(bDone, 20000);
    }
    holder.reset();   // rolled back: the lock ends
    // After a waiting row this is the proof that releasing the lock was enough. In the other rows
    // bDone is already true and it passes at once.
    QTRY_VERIFY_WITH_TIMEOUT(bDone, 20000);
    // Waiting must only delay the write, not fail it, so every row expects code 0.
    QCOMPARE(nCode, 0);
}

QTEST_GUILESS_MAIN(TstKXNoteServerInstances)
#include "tst_kxnoteserver_instances.moc"
