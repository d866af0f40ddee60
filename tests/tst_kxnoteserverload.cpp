// Load on the local note service: client threads of several users create, rename, move,
// list, delete and restore folders and notes at once for a bounded time, each in a
// subtree of its own. Every answer must be a success and every listing must match what
// the thread did; afterwards each user's whole tree and bin are read back: every live
// item exists exactly once, every deleted one is in the bin exactly once, no item of
// another user is visible or reachable.
//
// KX_LOAD_CLIENTS (default 4) and KX_LOAD_SECONDS (default 3) size the run; the
// operations per second and the error count are printed.
#include "tests/support/kxlocalnoteservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

// One folder as the thread believes it to be: the ids that a listing of it must return, no more
// and no less.
struct Folder {
    // Empty for the thread's top folder, because the account's root is not part of the model.
    std::string parent;
    std::set<std::string> folders;
    std::set<std::string> notes;
};

struct Account {
    std::string name;
    std::string token;
    std::string root;
};

// What one client thread did, and the checks it made while running.
struct Client {
    // Points into m_accounts. The final check compares this address to decide whose items these
    // are, so that vector must not grow once clients exist.
    const Account* account = nullptr;
    // Selects the account and the random seed, and goes into every name the client makes.
    int index = 0;
    std::string top;                         // the thread's own folder under the root
    std::map<std::string, Folder> folders;   // live folders of the subtree, by id
    std::map<std::string, std::string> notes;    // live note -> folder
    std::map<std::string, std::string> deletedNotes;  // note -> the folder it was in
    std::set<std::string> deletedFolders;
    std::vector<std::string> errors;
    // Counts turns of the worker's loop, including those where the chosen operation found nothing
    // to act on.
    long nOps = 0;
    int nSerial = 0;
    int nRestored = 0;
};

// Escapes everything but letters, digits and "-._~", so one function serves for path segments,
// query values and form bodies.
std::string enc(const std::string& s)
{
    return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString();
}

// One request; the envelope's data on success, an error line otherwise.
class Session
{
public:
    // Each session has one connection and is used by one thread. The connection is kept open
    // between requests, and TCP_NODELAY stops small requests from being held back. The time-outs
    // bound how long a thread can hang in a request, and so how long the join at the end can take.
    Session(int nPort, const std::string& sToken) : m_http("127.0.0.1", nPort), m_token(sToken)
    {
        m_http.set_keep_alive(true);
        m_http.set_tcp_nodelay(true);
        m_http.set_read_timeout(20, 0);
        m_http.set_write_timeout(20, 0);
        m_http.set_connection_timeout(5, 0);
    }

    // Success needs three things: an answer at all, HTTP status 200 and "SUCCESS" in the envelope.
    // On failure data is left as it was, on success sError is.
    bool call(const char* sMethod, const std::string& sPath, const std::string& sBody, QJsonValue& data,
              std::string& sError)
    {
        const httplib::Headers headers{{"token", m_token}};
        const char* form = "application/x-www-form-urlencoded";
        // Any method other than GET, POST and PUT is sent as DELETE. sBody is used by POST and PUT
        // only.
        httplib::Result result = std::string(sMethod) == "GET" ? m_http.Get(sPath.c_str(), headers)
                               : std::string(sMethod) == "POST" ? m_http.Post(sPath.c_str(), headers, sBody, form)
                               : std::string(sMethod) == "PUT" ? m_http.Put(sPath.c_str(), headers, sBody, form)
                                                               : m_http.Delete(sPath.c_str(), headers);
        // This has to come first: without an answer there is no status or body to read through
        // result.
        if (!result) {
            sError = std::string(sMethod) + " " + sPath + ": transport error " + httplib::to_string(result.error());
            return false;
        }
        // A body that is not JSON parses to an empty object, which has no "SUCCESS" and so ends in
        // the error branch below.
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        if (result->status != 200 || answer.value("status").toString() != QLatin1String("SUCCESS")) {
            // The body goes into the error text as a whole; the check on foreign folders later
            // looks for the code 40004 in it.
            sError = std::string(sMethod) + " " + sPath + ": " + std::to_string(result->status) + " " + result->body;
            return false;
        }
        data = answer.value("data");
        return true;
    }

private:
    httplib::Client m_http;
    std::string m_token;
};

// Ids arrive as strings or as numbers. A number passes through qint64 so that 42 becomes "42";
// std::to_string on the double would give "42.000000".
std::string idOf(const QJsonValue& v)
{
    return v.isDouble() ? std::to_string(qint64(v.toDouble())) : v.toString().toStdString();
}

// A set makes comparisons independent of the listing's order. An id repeated within one listing
// counts once.
std::set<std::string> idsOf(const QJsonArray& items)
{
    std::set<std::string> ids;
    for (const QJsonValue& item : items)
        ids.insert(idOf(item.toObject().value("id")));
    return ids;
}

// Every trash entry of the account (origin id -> how often).
bool readBin(Session& session, std::map<std::string, int>& bin, std::string& sError)
{
    // A page with fewer than 1000 entries is the last one. With exactly 1000 entries a second
    // request is made, which returns none and ends the loop.
    for (int nStart = 0;; nStart += 1000) {
        QJsonValue data;
        if (!session.call("GET", "/trashes?start=" + std::to_string(nStart) + "&length=1000", "", data, sError))
            return false;
        const QJsonArray page = data.toObject().value("trashes").toArray();
        // The counts add up across pages, so an entry that appears on two pages ends up as 2 and
        // fails the final check.
        for (const QJsonValue& entry : page)
            ++bin[entry.toObject().value("origin_id").toString().toStdString()];
        if (page.size() < 1000)
            return true;
    }
}

// Runs one client's random operations and keeps its Client as a model of what the service should
// hold. The model changes only after the service has reported success, so it can be compared with
// listings at any time. The Client is held by reference without a lock: it must outlive the
// worker, and nobody else may touch it until the thread is joined.
class Worker
{
public:
    Worker(Client& client, int nPort, unsigned nSeed) : m_c(client), m_session(nPort, client.account->token), m_random(nSeed) {}

    void run(const std::atomic<bool>& stop)
    {
        // Every later operation picks from the client's folders, so nothing can run without the
        // top folder. The error is already recorded by call().
        if (!createFolder(m_c.account->root, true))
            return;
        // The flag is read between operations only, so a request under way is finished and entered
        // in the model. After 20 errors the thread gives up early.
        while (!stop.load() && m_c.errors.size() < 20) {
            // The bounds are cumulative percentages: 0-14 creates a folder (15 %), 15-39 a note
            // (25 %), and so on to 98-99, which restores (2 %). Creating at 40 % outweighs
            // deleting at 15 %, so the tree tends to grow during the run. A new operation has to
            // take its share from the others.
            const int nPick = int(m_random() % 100);
            if (nPick < 15) createFolder(anyFolder(), false);
            else if (nPick < 40) createNote();
            else if (nPick < 50) renameFolder();
            else if (nPick < 60) moveNote();
            else if (nPick < 65) moveFolder();
            else if (nPick < 75) deleteNote();
            else if (nPick < 80) deleteFolder();
            else if (nPick < 95) listFolder();
            else if (nPick < 98) listBin();
            else restoreNote();
            ++m_c.nOps;
        }
    }

private:
    // Failures are collected rather than asserted, because this runs on a worker thread; the test
    // reports them after the join.
    bool call(const char* sMethod, const std::string& sPath, const std::string& sBody, QJsonValue& data)
    {
        std::string sError;
        if (m_session.call(sMethod, sPath, sBody, data, sError))
            return true;
        m_c.errors.push_back(sError);
        return false;
    }

    template <typename Map>
    std::string pick(const Map& map)
    {
        // An empty id tells the caller there is nothing to pick. It also avoids taking the
        // remainder by zero below.
        if (map.empty())
            return std::string();
        auto it = map.begin();
        std::advance(it, m_random() % map.size());
        return it->first;
    }

    // Never empty once run() has made the top folder, since deleteFolder() spares that one.
    std::string anyFolder() { return pick(m_c.folders); }

    std::string name(const char* sKind)
    {
        // Client 2 might make "note-2-17". The serial number is shared by all kinds and the index
        // differs per client, so names do not repeat even when two clients use the same account.
        return std::string(sKind) + "-" + std::to_string(m_c.index) + "-" + std::to_string(++m_c.nSerial);
    }

    bool createFolder(const std::string& sParent, bool bTop)
    {
        QJsonValue data;
        if (!call("POST", "/folders", "name=" + enc(name("folder")) + "&parent=" + enc(sParent), data))
            return false;
        const std::string sId = idOf(data.toObject().value("id"));
        // The root must stay out of the model: m_c.folders[sParent] with the root's id would add
        // it as if it were a folder of this client. So the top folder gets an empty parent and is
        // not entered anywhere as a child.
        m_c.folders[sId].parent = bTop ? std::string() : sParent;
        if (bTop)
            m_c.top = sId;
        else
            m_c.folders[sParent].folders.insert(sId);
        return true;
    }

    void createNote()
    {
        const std::string sFolder = anyFolder();
        QJsonValue data;
        if (!call("POST", "/documents", "folder_id=" + enc(sFolder) + "&title=" + enc(name("note")), data))
            return;
        const std::string sId = idOf(data.toObject().value("id"));
        // Each note is recorded twice, by note and by folder. listFolder() compares the folder's
        // set, the final check uses the note map, so every change must update both.
        m_c.notes[sId] = sFolder;
        m_c.folders[sFolder].notes.insert(sId);
    }

    void renameFolder()
    {
        QJsonValue data;
        // Names are not part of the model, so only the answer matters. The top folder can be
        // renamed as well.
        call("PUT", "/folders/" + enc(anyFolder()) + "/rename", "name=" + enc(name("renamed")), data);
    }

    void moveNote()
    {
        const std::string sNote = pick(m_c.notes);
        const std::string sTarget = anyFolder();
        QJsonValue data;
        if (sNote.empty() || !call("PUT", "/documents/" + enc(sNote) + "/moveTo", "folderId=" + enc(sTarget), data))
            return;
        // The old folder is read from m_c.notes, so that entry may only be changed last. If the
        // target is the folder the note is already in, erase and insert cancel out.
        m_c.folders[m_c.notes[sNote]].notes.erase(sNote);
        m_c.folders[sTarget].notes.insert(sNote);
        m_c.notes[sNote] = sTarget;
    }

    // Below the thread's own folder only, so no move can form a cycle.
    void moveFolder()
    {
        const std::string sFolder = anyFolder();
        QJsonValue data;
        // The top folder cannot be moved into itself. Every other folder ends up directly under
        // it, even one that is already there.
        if (sFolder == m_c.top || !call("PUT", "/folders/" + enc(sFolder) + "/moveTo", "folderId=" + enc(m_c.top), data))
            return;
        // Only the link to the parent changes; the contents keep their entries, because they refer
        // to the folder by id.
        Folder& folder = m_c.folders[sFolder];
        m_c.folders[folder.parent].folders.erase(sFolder);
        m_c.folders[m_c.top].folders.insert(sFolder);
        folder.parent = m_c.top;
    }

    void deleteNote()
    {
        const std::string sNote = pick(m_c.notes);
        QJsonValue data;
        if (sNote.empty() || !call("DELETE", "/documents/" + enc(sNote), "", data))
            return;
        // Both this line and the next still need the note's folder, so the live entry is erased
        // last.
        m_c.folders[m_c.notes[sNote]].notes.erase(sNote);
        m_c.deletedNotes[sNote] = m_c.notes[sNote];
        m_c.notes.erase(sNote);
    }

    // Only empty folders that no deleted note came from (a restore goes back to its folder).
    void deleteFolder()
    {
        const std::string sFolder = anyFolder();
        const Folder& folder = m_c.folders[sFolder];
        if (sFolder == m_c.top || !folder.folders.empty() || !folder.notes.empty())
            return;
        // Without this check restoreNote() would enter the note under an id that is no longer
        // live, and so bring the deleted folder back into the model.
        for (const auto& deleted : m_c.deletedNotes)
            if (deleted.second == sFolder)
                return;
        QJsonValue data;
        if (!call("DELETE", "/folders/" + enc(sFolder), "", data))
            return;
        // folder refers to the map entry that the next line erases, so its parent has to be used
        // first.
        m_c.folders[folder.parent].folders.erase(sFolder);
        m_c.folders.erase(sFolder);
        m_c.deletedFolders.insert(sFolder);
    }

    // Nobody else writes this subtree: a listing is exactly what the thread made.
    void listFolder()
    {
        const std::string sFolder = anyFolder();
        QJsonValue data;
        if (!call("GET", "/documents?folder=" + enc(sFolder), "", data))
            return;
        const Folder& folder = m_c.folders[sFolder];
        // Compares whole sets, so a missing item is noticed as well as one too many.
        if (idsOf(data.toObject().value("folders").toArray()) != folder.folders
            || idsOf(data.toObject().value("documents").toArray()) != folder.notes)
            m_c.errors.push_back("listing of " + sFolder + " differs from what was made");
    }

    void listBin()
    {
        QJsonValue data;
        // Only success is checked. Clients of the same account share one bin, so its content
        // changes under this thread at any moment.
        call("GET", "/trashes?start=0&length=50", "", data);
    }

    void restoreNote()
    {
        QJsonValue data;
        // Looks at one page of 100 entries only. If none of them is a note of this client, the
        // turn ends without a restore.
        if (m_c.deletedNotes.empty() || !call("GET", "/trashes?start=0&length=100", "", data))
            return;
        for (const QJsonValue& entry : data.toObject().value("trashes").toArray()) {
            const std::string sOrigin = entry.toObject().value("origin_id").toString().toStdString();
            const auto it = m_c.deletedNotes.find(sOrigin);
            // Skips what other clients of the account deleted, and folders, which are not in
            // deletedNotes.
            if (it == m_c.deletedNotes.end())
                continue;
            QJsonValue restored;
            if (!call("PUT", "/trashes/" + idOf(entry.toObject().value("id")) + "/restore", "", restored))
                return;
            // The note is expected back in the folder it was deleted from, which deleteFolder()
            // keeps alive for this. The iterator is invalid after the erase, so both uses of it
            // come before.
            m_c.notes[sOrigin] = it->second;
            m_c.folders[it->second].notes.insert(sOrigin);
            m_c.deletedNotes.erase(it);
            ++m_c.nRestored;
            return;
        }
    }

    Client& m_c;
    Session m_session;
    std::mt19937 m_random;
};

int envInt(const char* sName, int nDefault)
{
    bool bOk = false;
    const int n = qEnvironmentVariableIntValue(sName, &bOk);
    // Unset, not a number, zero or negative: all of these fall back to the default.
    return bOk && n > 0 ? n : nDefault;
}

} // namespace

class tst_KXNoteServerLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mixedOperationsStayConsistent();

private:
    // Walks the account's whole tree: how often each folder and note id was listed.
    void readTree(Session& session, const std::string& sRoot, std::map<std::string, int>& seen);

    KXLocalNoteService m_service;
    std::vector<Account> m_accounts;
};

void tst_KXNoteServerLoad::initTestCase()
{
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    // With the default of 4 clients, 0 and 3 work as alice, 1 as bob and 2 as carol. That gives
    // concurrent writes both within one account and across accounts.
    for (const char* sName : {"alice", "bob", "carol"}) {
        const QJsonObject user = m_service.login(QLatin1String(sName));
        QVERIFY(user.contains("token"));
        m_accounts.push_back({sName, user.value("token").toString().toStdString(),
                              user.value("app_folder_id").toString().toStdString()});
    }
}

void tst_KXNoteServerLoad::readTree(Session& session, const std::string& sRoot, std::map<std::string, int>& seen)
{
    // An explicit stack instead of recursion. The root itself is never counted, only what is
    // listed below it.
    std::vector<std::string> pending{sRoot};
    while (!pending.empty()) {
        const std::string sFolder = pending.back();
        pending.pop_back();
        QJsonValue data;
        std::string sError;
        QVERIFY2(session.call("GET", "/documents?folder=" + enc(sFolder), "", data, sError), sError.c_str());
        for (const std::string& sId : idsOf(data.toObject().value("folders").toArray())) {
            // Descends only on the first sighting. A folder listed under two parents counts as 2
            // but is walked once, and a cycle could not keep the loop going.
            if (++seen[sId] == 1)
                pending.push_back(sId);
        }
        for (const std::string& sId : idsOf(data.toObject().value("documents").toArray()))
            ++seen[sId];
    }
}

void tst_KXNoteServerLoad::mixedOperationsStayConsistent()
{
    const int nClients = envInt("KX_LOAD_CLIENTS", 4);
    const int nSeconds = envInt("KX_LOAD_SECONDS", 3);
    QVERIFY2(nClients <= 14, "the service has 16 request threads; keep two for the checks");
    // Sized in full before the first thread starts: the workers hold references to the elements,
    // which a reallocation would leave dangling.
    std::vector<Client> clients(static_cast<size_t>(nClients));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < nClients; ++i) {
        clients[size_t(i)].account = &m_accounts[size_t(i) % m_accounts.size()];
        clients[size_t(i)].index = i;
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because all threads are joined before those variables go away.
        // The Worker, and with it the connection, is created on its own thread.
        threads.emplace_back([&, i] { Worker(clients[size_t(i)], m_service.port(), unsigned(1000 + i)).run(stop); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
    stop = true;
    // From here on the clients can be read without locking.
    for (std::thread& t : threads)
        t.join();
    // Includes the time the last requests took after the stop flag was set, so it is a little more
    // than nSeconds.
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    long nOps = 0;
    size_t nErrors = 0, nLive = 0, nDeleted = 0;
    int nRestored = 0;
    for (const Client& c : clients) {
        nOps += c.nOps;
        nErrors += c.errors.size();
        nLive += c.folders.size() + c.notes.size();
        nDeleted += c.deletedFolders.size() + c.deletedNotes.size();
        nRestored += c.nRestored;
        for (const std::string& sError : c.errors)
            qWarning("%s", sError.c_str());
    }
    qInfo("%d clients, %.1f s: %ld operations, %.0f ops/s, %zu errors; %zu items live, %zu in the bin, %d restored",
          nClients, dSeconds, nOps, nOps / dSeconds, nErrors, nLive, nDeleted, nRestored);
    // Checked before the trees are read: after a failed request the model may no longer match the
    // service, and the comparisons below would mean nothing.
    QCOMPARE(nErrors, size_t(0));
    QVERIFY(nOps > nClients);

    for (const Account& account : m_accounts) {
        Session session(m_service.port(), account.token);
        std::map<std::string, int> seen;
        readTree(session, account.root, seen);
        std::map<std::string, int> bin;
        std::string sError;
        QVERIFY2(readBin(session, bin, sError), sError.c_str());
        for (const Client& c : clients) {
            // Compared by address, not by name: clients point at the very elements this loop walks
            // through.
            const bool bMine = c.account == &account;
            // Asks count() before using operator[], which would insert a missing id. The checks on
            // deleted items below rely on seen holding only ids that were really listed.
            for (const auto& folder : c.folders)
                QCOMPARE(seen.count(folder.first) ? seen[folder.first] : 0, bMine ? 1 : 0);
            for (const auto& note : c.notes)
                QCOMPARE(seen.count(note.first) ? seen[note.first] : 0, bMine ? 1 : 0);
            for (const auto& note : c.deletedNotes) {
                // A deleted item must be gone from every account's tree, and be in the bin once
                // for its owner and not at all for the others.
                QVERIFY(!seen.count(note.first));
                QCOMPARE(bin.count(note.first) ? bin[note.first] : 0, bMine ? 1 : 0);
            }
            for (const std::string& sFolder : c.deletedFolders) {
                QVERIFY(!seen.count(sFolder));
                QCOMPARE(bin.count(sFolder) ? bin[sFolder] : 0, bMine ? 1 : 0);
            }
            // Another user's rows cannot even be addressed.
            if (!bMine && !c.folders.empty()) {
                // A client without folders has no top id to try. The refusal has to be the
                // service's own 40004, because a transport error would make call() fail as well.
                QJsonValue data;
                QVERIFY(!session.call("GET", "/documents?folder=" + enc(c.top), "", data, sError));
                QVERIFY2(sError.find("40004") != std::string::npos, sError.c_str());
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_KXNoteServerLoad)
#include "tst_kxnoteserverload.moc"
