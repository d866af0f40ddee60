// Note search over HTTP: what it finds (literally, in titles and bodies, Chinese and word
// parts), how it ranks, what a hit shows (path, snippet, escaped highlights), paging, the
// index following every write, and the upgrade of a database of the first schema.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

// Drives the note search through the HTTP API and compares its answers with lists written by hand,
// with a plain substring scan and, on SQLite, with a ranking read straight from the index. One
// service is shared by nearly all tests: initTestCase fills it with notes of alice, bob and carol,
// and later tests add more, so the order of the slots matters. Notes are made in two steps, a
// document first and then its page body, and the helpers keep the page id of each such note. The
// upgrade test runs a service of its own on an old database file.
class TstKXNoteServerSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots and skips them if it fails, so they can count
    // on the clients and ids it sets.
    void initTestCase();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void finds_data();
    void finds();
    void ranks_data();
    void ranks();
    void hitShowsPathAndSnippet_data();
    void hitShowsPathAndSnippet();
    void pagesThroughAllHits_data();
    void pagesThroughAllHits();
    void agreesWithSubstringScan_data();
    void agreesWithSubstringScan();
    void indexFollowsWrites();
    void upgradesFirstSchemaDatabase();
    // Declared last, so frank's 150 notes reach the shared service after the other slots have run.
    void agreesBesideManyNotesOfOthers_data();
    void agreesBesideManyNotesOfOthers();

private:
    QString folder(const QString& sName, const QString& sParent);
    // A note of alice with its body saved through the page editor's API.
    QString note(const QString& sFolder, const QString& sTitle, const QString& sBody,
                 KXTestHttpClient* pHttp = nullptr);
    // Takes the id of the page, as it goes into the page-api/ path; from a note id the way leads
    // through m_pages.
    void savePage(KXTestHttpClient& http, const QString& sNoteId, const QString& sTitle, const QString& sBody);
    // The id of the newest recycle-bin entry of the note; empty when there is none.
    QString binEntryOf(const QString& sNoteId);
    // The default length of 100 is more than the hand-made notes of one user, so a test that does
    // not page sees its hits in one reply.
    static KXTestHttpReply search(KXTestHttpClient& http, const QString& sText, int nStart = 0, int nLength = 100);
    // The plain titles of the hits, in the order given.
    static QStringList titles(const KXTestHttpReply& reply);
    // The user's hits of the text as one phrase of SQLite's index, read from the data
    // file and ranked with the index's own bm25.
    QStringList rankedByIndex(const QString& sText, const QString& sOwnerId) const;

    // Collects notes over the whole run. Text added for one test can become a hit in another:
    // pagesThroughAllHits expects 23 hits for the two letters of its short row, so none of alice's
    // other live notes may contain them by then.
    KXLocalNoteService m_service;
    // Alice's client, the one folder() and binEntryOf() use and note() falls back to. The clients
    // are pointers because address and token are known only once the service runs.
    std::unique_ptr<KXTestHttpClient> m_http;
    std::unique_ptr<KXTestHttpClient> m_bob;
    std::unique_ptr<KXTestHttpClient> m_carol;
    // The user ids serve rankedByIndex, which has to filter by owner itself.
    QString m_aliceId;
    QString m_carolId;
    QString m_root;
    // Filled by note(). Documents posted directly, such as the paging notes and those of frank,
    // are not in it.
    QHash<QString, QString> m_pages; // note id -> page id
};

namespace {

// The folder is a key that initTestCase maps to a real folder id, so the table can be written
// before any folder exists. The strings are UTF-8 and must be read with fromUtf8.
struct FixtureNote {
    const char* folder; // "" root, "projects", "website"
    const char* title;
    const char* body;
};

// Alice's notes of the search fixture.
const FixtureNote fixtureNotes[] = {
    {"website", "Website launch", "<p>Ship the redesign on Friday &amp; tell <b>everyone</b> now.</p>"},
    {"", "会议纪要 周一", "<p>讨论了项目计划和预算。</p>"},
    {"projects", "Budget", "<p>numbers only</p>"},
    {"projects", "Budget review", "<p>second look</p>"},
    {"", "Q3 plans", "<p>The budget for Q3 is tight: budget, budget and budget again.</p>"},
    {"", "Team budget", "<p>shared costs</p>"},
    {"", "a < b & c", "<p>x &lt;tag&gt; y &amp; z</p>"},
    {"", "Syntax corner",
     "<p>say \"hello world\" (in parens) a*b -minus ^caret NEAR(x y) cats AND dogs OR birds col:value</p>"},
    {"", "Percent", "<p>growth of 100% here and a_b there</p>"},
    {"", "Été à Paris", "<p>Straße und Größe</p>"},
    // Relevance against age: the title hit is the oldest, the single body hit the newest.
    {"", "Old ledger", "<p>kept by hand</p>"},
    {"", "Tally", "<p>ledger, ledger and ledger</p>"},
    {"", "Accounts", "<p>see the ledger</p>"},
};

// Carol's notes, for comparing the search with a plain scan: the body, and its text as
// the search sees it (tags as blanks, runs of white space as one). Repeated trigrams,
// trigrams of a text apart or split between title and body, text across paragraphs and
// punctuation, letters beyond ASCII in both cases.
struct ScanNote {
    const char* title;
    const char* body;
    // Kept in step with the body by hand: the expected hits are worked out from title and text,
    // and the body is what the service gets. Two paragraphs become two words, as in "line start".
    const char* text;
};
// Some rows hold the parts of a text without the text. The trigrams of xyzxyw are xyz, yzx, zxy
// and xyw; "xyzx zxyw" contains these four yet not the word, so it must not be a hit, while the
// Joined trigrams row must be.
const ScanNote scanNotes[] = {
    {"Runs of a", "<p>aaaa</p>", "aaaa"},
    {"Three a", "<p>aaa</p>", "aaa"},
    {"Split a", "<p>aa aa</p>", "aa aa"},
    {"Six a", "<p>aaaaaa and aaaa</p>", "aaaaaa and aaaa"},
    {"Repeat abc", "<p>abcabc</p>", "abcabc"},
    {"Spaced abc", "<p>abc abc abcxabc</p>", "abc abc abcxabc"},
    {"Scattered trigrams", "<p>xyzx zxyw</p>", "xyzx zxyw"},
    {"Joined trigrams", "<p>xyzxyw</p>", "xyzxyw"},
    {"Title then xyzx", "<p>yw follows in the body</p>", "yw follows in the body"},
    {"Across paragraphs", "<p>end of line</p><p>start here</p>", "end of line start here"},
    {"Across a newline", "<p>first\nsecond, third;fourth</p>", "first second, third;fourth"},
    {"ÉCOLE Normale", "<p>Привет мир, ΣΟΦΙΑ и σοφια</p>", "Привет мир, ΣΟΦΙΑ и σοφια"},
    {"Only in title: quokka", "<p>nothing here</p>", "nothing here"},
    {"Quotes", "<p>say \"a\"b\" now</p>", "say \"a\"b\" now"},
    {"Long line", "<p>the quick brown fox jumps over the lazy dog; the quick brown cat naps</p>",
     "the quick brown fox jumps over the lazy dog; the quick brown cat naps"},
};

} // namespace

// Creates a folder for alice and returns its id. A refused request yields an empty string, not a
// failed check, so the trouble shows up at the next use of the id.
QString TstKXNoteServerSearch::folder(const QString& sName, const QString& sParent)
{
    return m_http->post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}})).data()
        .value("id").toString();
}

// Reads the page first to learn its current version and sends that number back with the new title
// and body, so callers need not track versions. A failed QCOMPARE marks the test as failed but
// leaves only this helper; the caller carries on.
void TstKXNoteServerSearch::savePage(KXTestHttpClient& http, const QString& sPageId, const QString& sTitle,
                                     const QString& sBody)
{
    const KXTestHttpReply page = http.get("page-api/" + sPageId);
    QCOMPARE(page.errCode(), 0);
    const KXTestHttpReply saved = http.putJson("page-api/" + sPageId, QJsonObject{
        {"title", sTitle}, {"body", sBody}, {"version", page.data().value("version")}});
    QCOMPARE(saved.errCode(), 0);
}

// Posts the document, then saves title and body through its page, and remembers the page id. It
// returns the document id, the one the bin and the delete calls use; sharing needs the page id
// from m_pages. Without a client given, the note is alice's.
QString TstKXNoteServerSearch::note(const QString& sFolder, const QString& sTitle, const QString& sBody,
                                    KXTestHttpClient* pHttp)
{
    KXTestHttpClient& http = pHttp ? *pHttp : *m_http;
    const QJsonObject created = http.post("documents", KXTestHttpClient::form({
        {"folder_id", sFolder}, {"title", sTitle}})).data();
    const QString sPage = created.value("page_id").toString();
    savePage(http, sPage, sTitle, sBody);
    m_pages.insert(created.value("id").toString(), sPage);
    return created.value("id").toString();
}

QString TstKXNoteServerSearch::binEntryOf(const QString& sNoteId)
{
    // Newest first: the first entry of the note is its latest trip to the bin.
    for (const QJsonValue& entry : m_http->get("trashes?start=0&length=1000").data().value("trashes").toArray()) {
        // A note deleted, restored and deleted again gets a new entry, so matching by origin_id
        // and taking the first finds the one that is valid now.
        if (entry.toObject().value("origin_id").toString() == sNoteId)
            return QString::number(entry.toObject().value("id").toInt());
    }
    return QString();
}

// Sends the text form-encoded, so signs such as & and % and control characters arrive as typed. It
// checks nothing, which lets callers look at status, error code and hits themselves.
KXTestHttpReply TstKXNoteServerSearch::search(KXTestHttpClient& http, const QString& sText, int nStart, int nLength)
{
    return http.post("search/document", KXTestHttpClient::form({
        {"search", sText}, {"start", QString::number(nStart)}, {"length", QString::number(nLength)}}));
}

// Reads the title of the page inside the hit. The hit's own title field is the escaped one with
// highlight marks and would not match the plain strings of the tables.
QStringList TstKXNoteServerSearch::titles(const KXTestHttpReply& reply)
{
    QStringList result;
    for (const QJsonValue& hit : reply.data().value("pages").toArray())
        result << hit.toObject().value("page").toObject().value("title").toString();
    return result;
}

// Serves as a second opinion on the order: it asks the index directly and sorts in SQL, without
// the service's search code. It needs an SQLite data file and a text of at least three characters,
// since the index works on trigrams; callers check both.
QStringList TstKXNoteServerSearch::rankedByIndex(const QString& sText, const QString& sOwnerId) const
{
    // Exact title, titles that start with the text (ASCII case folded, shorter first),
    // then bm25 with titles weighing ten times the body, the latest change, the key.
    static const char* const sSql =
        "SELECT p.title FROM page_search JOIN pages p ON p.key = page_search.rowid JOIN documents d"
        " ON d.page_id = p.id WHERE page_search MATCH ?1 AND d.owner_id = ?2 AND d.trashed = 0"
        " ORDER BY CASE WHEN lower(p.title) = lower(?3) THEN 0 WHEN p.title LIKE ?4 ESCAPE '\\' THEN 1 ELSE 2 END,"
        " CASE WHEN p.title LIKE ?4 ESCAPE '\\' THEN length(p.title) END,"
        " CASE WHEN p.title LIKE ?4 ESCAPE '\\' THEN p.title END,"
        " CASE WHEN p.title LIKE ?4 ESCAPE '\\' THEN 0.0 ELSE bm25(page_search, 10.0, 1.0) END,"
        " p.updated_at DESC, p.key";
    QString sPrefix = sText;
    // The backslash goes first; done later it would double the ones just put before % and _. For
    // a_b the pattern becomes a\_b and then, with the wildcard added below, a\_b%.
    sPrefix.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");
    // Quotes make the text one phrase, so words such as OR and signs such as * lose their meaning
    // as query syntax. A quote inside is doubled: a"b is sent as "a""b".
    const QByteArray phrase = "\"" + sText.toUtf8().replace("\"", "\"\"") + "\"";
    const QByteArray text = sText.toUtf8();
    const QByteArray prefix = (sPrefix + "%").toUtf8();
    const QByteArray owner = sOwnerId.toUtf8();
    QStringList result;
    sqlite3* pDb = nullptr;
    sqlite3_stmt* pStmt = nullptr;
    // A second, read-only connection to the file the running service has open. If opening fails,
    // the prepare is skipped and pStmt stays null.
    if (sqlite3_open_v2(m_service.storageLocation().toUtf8().constData(), &pDb, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(pDb, sSql, -1, &pStmt, nullptr) == SQLITE_OK) {
        // Lengths are passed in bytes of the UTF-8 form, not in characters, and SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(pStmt, 1, phrase.constData(), phrase.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(pStmt, 2, owner.constData(), owner.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(pStmt, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(pStmt, 4, prefix.constData(), prefix.size(), SQLITE_TRANSIENT);
        while (sqlite3_step(pStmt) == SQLITE_ROW)
            result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 0)));
    }
    // A null statement means open or prepare failed. The message goes into the result, so the
    // caller's comparison fails and prints the reason instead of showing an empty list.
    if (!pStmt)
        result << QStringLiteral("(cannot read the data file: %1)").arg(QString::fromUtf8(sqlite3_errmsg(pDb)));
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is left. Both calls accept null, so the failure path needs no branch.
    sqlite3_finalize(pStmt);
    sqlite3_close(pDb);
    return result;
}

// Builds the notes the other tests search: alice's fixture, carol's scan notes, and for both of
// them one note in the bin and one shared by bob that must stay out of the hits.
void TstKXNoteServerSearch::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login("alice");
    m_aliceId = user.value("id").toString();
    m_root = user.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
    const QJsonObject bob = m_service.login("bob");
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), bob.value("token").toString());

    // Made before Website, which needs its id as parent; together they give the path "Projects /
    // Website" that the hits show.
    const QString sProjects = folder("Projects", m_root);
    const QHash<QString, QString> folders{{"", m_root}, {"projects", sProjects},
                                          {"website", folder("Website", sProjects)}};
    // Notes are made in table order, so the table order is also their age. The ledger rows rely on
    // it: the title hit is made first and the weakest body hit last.
    for (const FixtureNote& item : fixtureNotes)
        note(folders.value(item.folder), QString::fromUtf8(item.title), QString::fromUtf8(item.body));

    // Neither a note in the bin nor a note another user shares with alice is hers to find.
    const QString sBinned = note(m_root, "Budget binned", "<p>old budget</p>");
    QCOMPARE(m_http->del("documents/" + sBinned).errCode(), 0);
    // Bob's client makes it in bob's root, so he owns it, and alice just gets to read it.
    const QString sBobNote = note(bob.value("app_folder_id").toString(), "Budget of bob", "<p>budget</p>", m_bob.get());
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sBobNote) + "/share", "user=alice&permission=read").errCode(), 0);

    const QJsonObject carol = m_service.login("carol");
    m_carolId = carol.value("id").toString();
    m_carol = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), carol.value("token").toString());
    const QString sCarolRoot = carol.value("app_folder_id").toString();
    // These go to carol alone, so the scan comparison does not depend on notes alice gains in
    // other tests.
    for (const ScanNote& item : scanNotes)
        note(sCarolRoot, QString::fromUtf8(item.title), QString::fromUtf8(item.body), m_carol.get());
    // Hers in the bin, and one of another user shared with her: neither is found.
    const QString sCarolBinned = note(sCarolRoot, "Binned xyzxyw", "<p>aaaa quokka abcabc</p>", m_carol.get());
    QCOMPARE(m_carol->del("documents/" + sCarolBinned).errCode(), 0);
    // Posted through bob's client, so bob is the owner. Its body repeats several searched texts,
    // and a search that took shared pages in would show it in many rows.
    const QString sDaveNote = note(bob.value("app_folder_id").toString(), "Shared quokka",
                                   "<p>aaaa xyzxyw abcabc end of line start</p>", m_bob.get());
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sDaveNote) + "/share", "user=carol&permission=read").errCode(), 0);
}

// The expected lists need no order, as finds() sorts both sides; ranks_data() covers the order.
void TstKXNoteServerSearch::finds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Four of the six notes with this word: the one in the bin and the one of bob are left out.
    const QStringList budgets{"Budget", "Budget review", "Q3 plans", "Team budget"};
    QTest::newRow("word in titles and bodies") << "budget" << budgets;
    QTest::newRow("case folded") << "BUDGET" << budgets;
    QTest::newRow("case folded beyond ASCII") << "ÉTÉ À" << QStringList{"Été à Paris"};
    // Folding changes letter case but does not turn ß into ss, so "grösse" is not found in
    // "Größe". The next row keeps the ß and does find it.
    QTest::newRow("case folded beyond ASCII in body") << "GRÖSSE" << QStringList{};
    QTest::newRow("case folded beyond ASCII, letters kept") << "GRÖßE" << QStringList{"Été à Paris"};
    QTest::newRow("surrounding spaces trimmed") << "  budget  " << budgets;
    QTest::newRow("word part") << "design" << QStringList{"Website launch"};
    // Three characters are just one trigram, the shortest text the index can answer.
    QTest::newRow("Chinese in title") << "会议纪" << QStringList{"会议纪要 周一"};
    QTest::newRow("Chinese in body") << "项目计划" << QStringList{"会议纪要 周一"};
    QTest::newRow("two words as typed") << "budget review" << QStringList{"Budget review"};
    // The body has "Friday & tell everyone", so both words are there but not side by side, and the
    // text is matched as one piece.
    QTest::newRow("words apart are not a hit") << "Friday everyone" << QStringList{};
    // The body of Website launch does contain this tag, but tags are gone from the searched text.
    QTest::newRow("markup is not searched") << "<b>" << QStringList{};
    // The body is stored with entities; the search sees the characters they stand for.
    QTest::newRow("entities are text") << "x <tag> y" << QStringList{"a < b & c"};
    QTest::newRow("ampersand") << "b & c" << QStringList{"a < b & c"};
    QTest::newRow("double quotes") << "\"hello world\"" << QStringList{"Syntax corner"};
    QTest::newRow("unbalanced quote") << "say \"hel" << QStringList{"Syntax corner"};
    // Three quotes are long enough for the index and must arrive there as text. No note has three
    // in a row.
    QTest::newRow("lone quote run") << "\"\"\"" << QStringList{};
    QTest::newRow("parentheses") << "(in parens)" << QStringList{"Syntax corner"};
    QTest::newRow("star") << "a*b" << QStringList{"Syntax corner"};
    // As a prefix query this would find the four budget notes; taken as typed it finds nothing.
    QTest::newRow("star is not a prefix") << "budg*" << QStringList{};
    QTest::newRow("minus") << "-minus" << QStringList{"Syntax corner"};
    QTest::newRow("caret") << "^caret" << QStringList{"Syntax corner"};
    QTest::newRow("NEAR") << "NEAR(x y)" << QStringList{"Syntax corner"};
    QTest::newRow("AND") << "cats AND dogs" << QStringList{"Syntax corner"};
    QTest::newRow("OR as a word") << "dogs OR birds" << QStringList{"Syntax corner"};
    // With OR as an operator, the budget notes would all be hits.
    QTest::newRow("OR joins nothing") << "budget OR numbers" << QStringList{};
    QTest::newRow("column filter") << "col:value" << QStringList{"Syntax corner"};
    // Read as a column filter this would find the notes with the word in their title.
    QTest::newRow("column name is text") << "title:budget" << QStringList{};
    QTest::newRow("percent literal") << "100%" << QStringList{"Percent"};
    QTest::newRow("underscore literal") << "a_b" << QStringList{"Percent"};
    // Two characters make no trigram, so texts this short take another way than the index and need
    // rows of their own.
    QTest::newRow("short text scans") << "Q3" << QStringList{"Q3 plans"};
    QTest::newRow("short Chinese text scans") << "预算" << QStringList{"会议纪要 周一"};
    // One of the hits has the sign in its body, written as an entity, the other in its title.
    QTest::newRow("one character") << "&" << QStringList{"Website launch", "a < b & c"};
    // Used as a LIKE wildcard, the sign would match every note of alice.
    QTest::newRow("short text with percent") << "%" << QStringList{"Percent"};
    QTest::newRow("control characters around") << QStringLiteral("\x01budget\x1f") << budgets;
    // The trailing NUL goes the way of surrounding blanks, and the word before it is searched.
    QTest::newRow("NUL after the text") << QString(QStringLiteral("budget") + QChar(0)) << budgets;
    // Were the NUL dropped here, the halves would join to "budget" and find four notes.
    QTest::newRow("NUL inside splits the text") << QString(QStringLiteral("bud") + QChar(0) + QStringLiteral("get")) << QStringList{};
    // An empty text means no hits, not the whole collection.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("no hit") << "zebra" << QStringList{};
}

// Checks the set of hits and the total together. Both can be compared with the same list because
// the default length of 100 leaves no hit on a later page.
void TstKXNoteServerSearch::finds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const KXTestHttpReply reply = search(*m_http, text);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), 0);
    QStringList found = titles(reply);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
    QCOMPARE(reply.data().value("total").toInt(), expected.size());
}

void TstKXNoteServerSearch::ranks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The exact title, then titles that start with the text, then hits in titles above
    // hits in bodies.
    QTest::newRow("exact, prefix, title, body") << "budget"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    // No title equals this text, so the two that start with it lead, the shorter one first:
    // "Budget" with 6 characters before "Budget review" with 13.
    QTest::newRow("prefix of the exact title") << "budg"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    // Old ledger has the word in its title, Tally three times in the body, Accounts once. Sorting
    // by age alone would turn this around, as Accounts is the newest.
    QTest::newRow("title above body, more matches above fewer, before age") << "ledger"
        << QStringList{"Old ledger", "Tally", "Accounts"};
    QTest::newRow("relevance case folded") << "LEDGER" << QStringList{"Old ledger", "Tally", "Accounts"};
    // The note has the text in its title and its body and is still listed once.
    QTest::newRow("short text: title before body") << "Q3" << QStringList{"Q3 plans"};
}

// Compares the lists unsorted, so a change of order alone is enough to fail.
void TstKXNoteServerSearch::ranks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(search(*m_http, text)), expected);
}

void TstKXNoteServerSearch::hitShowsPathAndSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("snippet");
    // The match is in the body alone, so the title stays unmarked. The bold tags of the body are
    // dropped from the snippet, while the ampersand stays escaped.
    QTest::newRow("nested folder, body match") << "redesign" << "Website launch" << "Website launch"
        << "Projects / Website" << "Ship the <em>redesign</em> on Friday &amp; tell everyone now.";
    // With the match in the title alone, the snippet falls back to the start of the body and
    // carries no marks.
    QTest::newRow("title match, body start") << "launch" << "Website launch" << "Website <em>launch</em>"
        << "Projects / Website" << "Ship the redesign on Friday &amp; tell everyone now.";
    QTest::newRow("root folder has no path") << "tight" << "Q3 plans" << "Q3 plans" << ""
        << "The budget for Q3 is <em>tight</em>: budget, budget and budget again.";
    // The search is in capitals, but the marked words keep the spelling of the note.
    QTest::newRow("every match marked, case kept") << "BUDGET" << "Q3 plans" << "Q3 plans" << ""
        << "The <em>budget</em> for Q3 is tight: <em>budget</em>, <em>budget</em> and <em>budget</em> again.";
    // Escaping applies inside the marks and outside them, while the marks themselves stay real
    // tags. The match crosses an ampersand, so the mark has to enclose its escaped form.
    QTest::newRow("escaped around the marks") << "b & c" << "a < b & c" << "a &lt; <em>b &amp; c</em>" << ""
        << "x &lt;tag&gt; y &amp; z";
    QTest::newRow("quotes escaped") << "hello" << "Syntax corner" << "Syntax corner" << ""
        << "say &quot;<em>hello</em> world&quot; (in parens) a*b -minus ^caret NEAR(x y) cats AND dogs OR birds"
           " col:value";
    // Two characters take the scan for short texts, which has to mark its matches just as the
    // index does.
    QTest::newRow("Chinese") << "项目" << "会议纪要 周一" << "会议纪要 周一" << ""
        << "讨论了<em>项目</em>计划和预算。";
}

void TstKXNoteServerSearch::hitShowsPathAndSnippet()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, highlighted);
    QFETCH(QString, path);
    QFETCH(QString, snippet);
    const KXTestHttpReply reply = search(*m_http, text);
    // The text may hit several notes, so the one to check is picked by its plain title. If no hit
    // has that title the object stays empty and the check after the loop names it.
    QJsonObject hit;
    for (const QJsonValue& value : reply.data().value("pages").toArray()) {
        if (value.toObject().value("page").toObject().value("title").toString() == title)
            hit = value.toObject();
    }
    QVERIFY2(!hit.isEmpty(), qPrintable(title + " not found"));
    QCOMPARE(hit.value("title").toString(), highlighted);
    QCOMPARE(hit.value("path").toString(), path);
    QCOMPARE(hit.value("snippet").toString(), snippet);
    // The same document id is given under both names, and clients may read either.
    QCOMPARE(hit.value("document_id"), hit.value("id"));
}

void TstKXNoteServerSearch::pagesThroughAllHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageLength");
    QTest::addColumn<QString>("first");
    // Titles starting with the text come shortest first; other hits newest first.
    QTest::newRow("indexed, uneven pages") << "paging item" << 7 << "paging item 0";
    QTest::newRow("indexed, one page") << "paging item" << 100 << "paging item 0";
    // Inside the titles: ten equal scores (one-digit numbers), then thirteen, each run
    // by time and key, cut by the pages.
    QTest::newRow("indexed, equal scores cut by pages") << "aging item" << 4 << "";
    QTest::newRow("indexed, equal scores, one page") << "aging item" << 100 << "";
    // Two letters use the scan, which lists these titles newest first. The last note made has i =
    // 22, and 22 * 7 % 23 is 16.
    QTest::newRow("short text") << "em" << 10 << "paging item 16";
}

// Walks through the pages of one search and checks that the total holds still, that each page has
// the right length, and that the pages together give each note once.
void TstKXNoteServerSearch::pagesThroughAllHits()
{
    QFETCH(QString, text);
    QFETCH(int, pageLength);
    QFETCH(QString, first);
    static QString sFolder;
    // Seeds on the first row only; the static id keeps later rows from adding 23 more. As 7 and 23
    // have no common factor, i * 7 % 23 gives each number from 0 to 22 once.
    if (sFolder.isEmpty()) {
        sFolder = folder("Paging", m_root);
        // Made out of their titles' order (0, 7, 14, 21, 5, ..., 16 last).
        for (int i = 0; i < 23; ++i)
            m_http->post("documents", KXTestHttpClient::form({{"folder_id", sFolder},
                                                              {"title", QStringLiteral("paging item %1").arg(i * 7 % 23)}}));
    }
    QStringList all;
    int nTotal = -1;
    // 40 lies past the 23 hits, so rows with short pages also ask for pages beyond the end.
    for (int nStart = 0; nStart < 40; nStart += pageLength) {
        const KXTestHttpReply reply = search(*m_http, text, nStart, pageLength);
        QCOMPARE(reply.errCode(), 0);
        const int nPageTotal = reply.data().value("total").toInt();
        // nTotal is -1 before the first page, when there is nothing to compare with yet.
        QVERIFY(nTotal < 0 || nPageTotal == nTotal);
        nTotal = nPageTotal;
        const QStringList page = titles(reply);
        // What is left after nStart, cut to one page: at 21 of 23 with length 7 it is 2, and at 28
        // the negative rest becomes 0.
        QCOMPARE(page.size(), qBound(0, nTotal - nStart, pageLength));
        all << page;
    }
    QCOMPARE(nTotal, 23);
    QCOMPARE(all.size(), 23);
    // A hit repeated on two pages would also push another one out, which the count alone does not
    // show.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 23);
    if (!first.isEmpty())
        QCOMPARE(all.first(), first);
    // The comparison reads the SQLite file and its trigram index, so it is left out on PostgreSQL
    // and for the two-letter row.
    if (!KXLocalNoteService::usesPostgres() && text.size() >= 3)
        QCOMPARE(all, rankedByIndex(text, m_aliceId));
    // A start beyond any page: no hits, the same total.
    const KXTestHttpReply far = m_http->post("search/document", KXTestHttpClient::form({
        {"search", text}, {"start", "9223372036854775807"}, {"length", QString::number(pageLength)}}));
    // The start sent here is the largest signed 64-bit number, so adding the page length to it
    // would overflow. It is posted as text because search() takes an int.
    QCOMPARE(far.errCode(), 0);
    QCOMPARE(titles(far), QStringList());
    QCOMPARE(far.data().value("total").toInt(), 23);
}

// The table has no column for the expected hits, since the test works them out from scanNotes. A
// new text needs just its place in one of the two lists, by its length.
void TstKXNoteServerSearch::agreesWithSubstringScan_data()
{
    QTest::addColumn<QString>("text");
    // Texts the index finds through a few of their trigrams, each hit then checked.
    for (const char* sText : {"aaaa", "aaa", "aaaaa", "a a", "aa aa", "abcabc", "abc abc", "bcab", "cabcab",
                              "xyzxyw", "xyzx", "zxyw", "xyzx zxyw", "line start", "of line start here",
                              "first second", "second, third;fourth", "third;f", "écOLE", "ÉCOLE NORMALE",
                              "привет МИР", "ΣΟΦΙΑ", "σοφια и", "quokka", "only in title", "\"a\"b\"", "a\"b",
                              "yw follows", "title then xyzx", "the quick brown", "quick brown fox jumps",
                              "the lazy dog; the quick brown cat", "brown c", "  abcabc  ",
                              "the quick brown fox jumps over the lazy dog; the quick brown cat naps"})
        QTest::newRow(sText) << QString::fromUtf8(sText);
    // Shorter than a trigram: the scan of the newest notes.
    for (const char* sText : {"aa", "Ab", "x", ";"})
        QTest::newRow(sText) << QString::fromUtf8(sText);
}

// Takes the expected hits from a plain scan of scanNotes in memory and then checks total, paging,
// order and set. It does not seed, so agreesBesideManyNotesOfOthers can call it again on a fuller
// database.
void TstKXNoteServerSearch::agreesWithSubstringScan()
{
    QFETCH(QString, text);
    // Blanks around the text do not count, and Qt's lowering covers letters beyond ASCII, so
    // "привет МИР" is looked up as "привет мир".
    const QString sNeedle = text.trimmed().toLower();
    QStringList expected;
    for (const ScanNote& item : scanNotes) {
        // Title and text are looked through apart. "Title then xyzx" followed by a body starting
        // with "yw" is therefore no hit for xyzxyw.
        if (QString::fromUtf8(item.title).toLower().contains(sNeedle)
            || QString::fromUtf8(item.text).toLower().contains(sNeedle))
            expected << QString::fromUtf8(item.title);
    }
    const KXTestHttpReply reply = search(*m_carol, text);
    QCOMPARE(reply.errCode(), 0);
    QStringList found = titles(reply);
    QCOMPARE(reply.data().value("total").toInt(), expected.size());
    // Paged one by one, the same hits in the same order.
    QStringList paged;
    // Goes one step past the last hit: with three hits the starts are 0 to 3, and the last page
    // must add nothing. A text without hits still gets one request.
    for (int nStart = 0; nStart < expected.size() + 1; ++nStart)
        paged << titles(search(*m_carol, text, nStart, 1));
    QCOMPARE(paged, found);
    // The text is trimmed but keeps its case here, as the index and the SQL fold it themselves.
    if (!KXLocalNoteService::usesPostgres() && sNeedle.size() >= 3)
        QCOMPARE(found, rankedByIndex(text.trimmed(), m_carolId));
    // Sorting comes after the two comparisons that depend on the order the service gave.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
}

// Follows notes through the writes that change what can be found, and searches after each step.
// The words are used by no other note, so a single title or an empty list tells whether the index
// kept up.
void TstKXNoteServerSearch::indexFollowsWrites()
{
    const QString sNote = note(m_root, "Walrus notes", "<p>about tusks</p>");
    QCOMPARE(titles(search(*m_http, "walrus")), QStringList{"Walrus notes"});
    QCOMPARE(titles(search(*m_http, "tusks")), QStringList{"Walrus notes"});

    // The save replaces both title and body, so the old word of each must be gone and the new ones
    // found.
    savePage(*m_http, m_pages.value(sNote), "Narwhal notes", "<p>about horns</p>");
    QCOMPARE(titles(search(*m_http, "walrus")), QStringList{});
    QCOMPARE(titles(search(*m_http, "tusks")), QStringList{});
    QCOMPARE(titles(search(*m_http, "horns")), QStringList{"Narwhal notes"});

    // A copy of a shared page is a note of its own.
    const QJsonObject bobUser = m_service.login("bob");
    const QString sBobNote = note(bobUser.value("app_folder_id").toString(), "Octopus facts", "<p>eight arms</p>",
                                  m_bob.get());
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sBobNote) + "/share", "user=alice&permission=read").errCode(), 0);
    // Being allowed to read a page does not make it a hit; that takes a copy of her own, as the
    // next step shows.
    QCOMPARE(titles(search(*m_http, "octopus")), QStringList{});
    QCOMPARE(m_http->post("documents/copy-to", KXTestHttpClient::form({{"pageId", m_pages.value(sBobNote)},
                                                                       {"folderId", m_root}})).errCode(), 0);
    QCOMPARE(titles(search(*m_http, "octopus")), QStringList{"Octopus facts"});
    // Bob still finds his own and just that one, so alice's copy is not counted as his.
    QCOMPARE(titles(search(*m_bob, "octopus")), QStringList{"Octopus facts"});

    // The bin hides a note, restoring brings it back, deleting for good removes it.
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    QCOMPARE(titles(search(*m_http, "narwhal")), QStringList{});
    // The entry id is looked up because the restore call names the bin entry, not the note.
    QString sEntry = binEntryOf(sNote);
    QVERIFY(!sEntry.isEmpty());
    QCOMPARE(m_http->put("trashes/" + sEntry + "/restore", QByteArray()).errCode(), 0);
    QCOMPARE(titles(search(*m_http, "narwhal")), QStringList{"Narwhal notes"});
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    // The second deletion made a new entry, so the id from before the restore cannot be used
    // again.
    sEntry = binEntryOf(sNote);
    QCOMPARE(m_http->del("trashes/" + sEntry).errCode(), 0);
    QCOMPARE(titles(search(*m_http, "narwhal")), QStringList{});
    // The body word is checked as well as the title word, for an index row left behind could still
    // match by its body.
    QCOMPARE(titles(search(*m_http, "horns")), QStringList{});
}

// Swaps a stored database of the first schema for the one the service made, starts the service on
// it, and checks the index built from old notes as well as the data around it.
void TstKXNoteServerSearch::upgradesFirstSchemaDatabase()
{
    if (KXLocalNoteService::usesPostgres())
        QSKIP("the fixture is an SQLite file; tst_kxnoteserver_migration upgrades a PostgreSQL database");
    // kxnote-schema1.db: the demo seed as the service of the first schema stored it.
    KXLocalNoteService service;
    // A start and stop create the data directory, so there is a place to put the old file.
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    QVERIFY(service.stop());
    const QString sDb = service.dataDir() + "/kxnote.db";
    // The database goes because QFile::copy does not overwrite. Its -wal and -shm files go too,
    // since SQLite would take leftovers beside the new file as belonging to it.
    for (const char* sSuffix : {"", "-wal", "-shm"})
        QFile::remove(sDb + sSuffix);
    QVERIFY(QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/kxnote-schema1.db"), sDb));
    // The copy takes over the permissions of the fixture, which may be read-only, while the
    // upgrade has to write to the file.
    QVERIFY(QFile::setPermissions(sDb, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY2(service.restart(), qPrintable(service.lastError()));

    const QJsonObject alice = service.login("alice");
    KXTestHttpClient http(service.baseUrl(), alice.value("token").toString());
    // The old notes are in the index: titles, bodies, paths; the bin and bob's shares not.
    const KXTestHttpReply lisbon = search(http, "pastel de nata");
    // The text is in the body, not the title, so a hit shows that old bodies were put into the
    // index.
    QCOMPARE(titles(lisbon), QStringList{"Trip to Lisbon"});
    const QJsonObject hit = lisbon.data().value("pages").toArray().first().toObject();
    QCOMPARE(hit.value("path").toString(), QStringLiteral("Personal / Travel"));
    QCOMPARE(hit.value("snippet").toString(), QStringLiteral("Tram 28, <em>pastel de nata</em>, Belém tower."));
    QCOMPARE(titles(search(http, "plan")), QStringList{"Project plan"});
    QCOMPARE(titles(search(http, "meeting")), QStringList{});
    QCOMPARE(titles(search(http, "Quarterly")), QStringList{});

    // Everything else survived the rebuild of the pages table: pages, shares, the bin.
    const QString sPage = hit.value("page_id").toString();
    const KXTestHttpReply page = http.get("page-api/" + sPage);
    QCOMPARE(page.errCode(), 0);
    // Reads the page through the id in the hit, which ties the index entry to the page that holds
    // the text.
    QVERIFY(page.data().value("body").toString().contains("pastel de nata"));
    QCOMPARE(http.get("pages/shares").data().value("total").toInt(), 2);
    QCOMPARE(http.get("pages/share-by-self").data().value("total").toInt(), 3);
    QCOMPARE(http.get("trashes").data().value("total").toInt(), 2);

    // New writes keep the upgraded index in step, and so does a second start.
    savePage(http, sPage, "Trip to Porto", "<p>Francesinha and port wine.</p>");
    // The old body words must leave an index that was filled by the upgrade and not by a save.
    QCOMPARE(titles(search(http, "pastel")), QStringList{});
    QCOMPARE(titles(search(http, "francesinha")), QStringList{"Trip to Porto"});
    QVERIFY(service.restart());
    http.setBaseUrl(service.baseUrl());
    // The second start finds the database already upgraded and must keep what was saved since.
    QCOMPARE(titles(search(http, "port wine")), QStringList{"Trip to Porto"});
    KXTestHttpClient bob(service.baseUrl(), service.token("bob"));
    // Bob reads alice's page by its id, so his access has lasted through the upgrade, the save and
    // the restart.
    QCOMPARE(bob.get("page-api/" + sPage).data().value("title").toString(), QStringLiteral("Trip to Porto"));
}

// Uses the same rows, so a text added to the scan table is tested in both settings.
void TstKXNoteServerSearch::agreesBesideManyNotesOfOthers_data()
{
    agreesWithSubstringScan_data();
}

void TstKXNoteServerSearch::agreesBesideManyNotesOfOthers()
{
    // Another user holds far more notes than carol's searches have hits, many of them
    // with the same texts in titles (at their start too) and bodies: none of them is
    // carol's to find, and they count for bm25 as the index counts them.
    static bool bSeeded = false;
    // Done before the first row and kept for the rest, since 150 notes with two saves each would
    // be slow to repeat.
    if (!bSeeded) {
        const QJsonObject frank = m_service.login("frank");
        KXTestHttpClient http(m_service.baseUrl(), frank.value("token").toString());
        const QString sRoot = frank.value("app_folder_id").toString();
        static const char* const titleStarts[] = {"aaaa", "Xyzxyw", "abc abc", "Quokka", "école", "The quick brown"};
        for (int i = 0; i < 150; ++i) {
            // Six title starts over 150 notes give 25 of each, and the number at the end keeps the
            // titles apart. For i = 6 the title is "aaaa of frank 6".
            const QString sTitle = QStringLiteral("%1 of frank %2").arg(QString::fromUtf8(titleStarts[i % 6])).arg(i);
            // Odd notes repeat texts of carol's bodies with a number added, even ones the Greek
            // and Cyrillic words in one unchanging body.
            const QString sBody = i % 2 ? QStringLiteral("<p>end of line start here, aaaaaa and abcabc %1</p>").arg(i)
                                        : QStringLiteral("<p>σοφια и привет мир; third;fourth</p>");
            // Keeps the page id, not the document id, because savePage needs that one.
            const QString sId = http.post("documents", KXTestHttpClient::form({{"folder_id", sRoot}, {"title", sTitle}}))
                                    .data().value("page_id").toString();
            QVERIFY(!sId.isEmpty());
            savePage(http, sId, sTitle, sBody);
        }
        bSeeded = true;
    }
    // Called as a plain function, it fetches the text from the row now running, which is why both
    // tables must name the column alike.
    agreesWithSubstringScan();
}

// The class is declared in this source file, so its moc output is included after it; the tests
// need no window system.
QTEST_GUILESS_MAIN(TstKXNoteServerSearch)
#include "tst_kxnoteserver_search.moc"
