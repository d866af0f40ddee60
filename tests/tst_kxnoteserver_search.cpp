// Note search over HTTP: what it finds (every term, in title or body, in any order; a
// quoted phrase; short terms where a word starts, in every note; Chinese and word parts),
// how it ranks, what a hit shows (path, snippet, escaped highlights), paging, near matches
// for misspelt terms, the index and the vocabulary following every write, the upgrade of
// a database of the first schema, and the same answers from either engine.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Tests look notes up by title and compare whole lists of titles, so a new entry that holds a word
// already searched for changes the expected lists of finds_data, ranks_data and nearMatches_data.
// Titles and bodies are UTF-8 bytes and are decoded with fromUtf8 when the notes are made.
struct FixtureNote {
    // A key into the hash that addFixture builds, not a folder name the user sees. A key missing
    // from that hash would give an empty folder id.
    const char* folder; // "" root, "projects", "website"
    const char* title;
    const char* body;
};

// Alice's notes of the search fixture.
const FixtureNote fixtureNotes[] = {
    {"website", "Website launch", "<p>Ship the redesign on Friday &amp; tell <b>every</b>one now.</p>"},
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
    // Several terms: in the title, as typed, close together, far apart.
    {"", "Signals & Slots", "<p>How objects talk to each other.</p>"},
    {"", "Object model", "<p>Every object may emit a signal; a slot receives it.</p>"},
    {"", "Event loop", "<p>A slot runs later when the signal crosses threads. Much later, far away, after"
                       " many other words that keep the two apart, words and words and more words, sentences"
                       " that go on and on for a while before they end, a signal again.</p>"},
    {"", "Walrus facts", "<p>The walrus lives in the Arctic.</p><p>Tusks grow all its life.</p>"},
    {"", "Tusk care", "<p>Polish each tusk; a walrus appreciates it.</p>"},
    // Short terms: where a word starts, in CJK text anywhere.
    {"", "QtCore guide", "<p>Start with the basics.</p>"},
    {"", "Aqtab notes", "<p>Nothing of that toolkit here: aqtab.</p>"},
    {"", "Design UI", "<p>Buttons and labels.</p>"},
    {"", "Build guide", "<p>quick build steps</p>"},
    {"", "C# and C++", "<p>Two languages.</p>"},
    {"", "旅行计划", "<p>明年去里斯本旅行。</p>"},
    {"", "Qt旅行", "<p>mixed scripts</p>"},
};

// Carol's notes, for comparing the search with a plain scan: the body, and its text as
// the search sees it (tags of blocks as blanks, inline markup as nothing, runs of white
// space as one). Repeated trigrams, trigrams of a text apart or split between title and
// body, text across paragraphs and punctuation, letters beyond ASCII in both cases.
struct ScanNote {
    // Searched as a text of its own, apart from the body. agreesWithTermScan also identifies a hit
    // by its title, so titles must differ from each other.
    const char* title;
    // Sent to the service. The scan never reads it, so a change here needs the matching change in
    // text.
    const char* body;
    // Written by hand and read only by the scan. It must stay what the body reads as without
    // markup: "Q<b>Timer</b>::single<i>Shot</i>" gives "QTimer::singleShot", while two paragraphs
    // are joined by one blank.
    const char* text;
};
// These are all the notes carol owns outside the bin, which lets agreesWithTermScan take the table
// as the complete truth about her searches. "Title then xyzx" ends with the letters that the
// body's "yw" would complete to "xyzxyw", so a search that ran title and body together would find
// one note too many.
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
    {"Inline markup", "<p>Q<b>Timer</b>::single<i>Shot</i></p>", "QTimer::singleShot"},
    {"ÉCOLE Normale", "<p>Привет мир, ΣΟΦΙΑ и σοφια</p>", "Привет мир, ΣΟΦΙΑ и σοφια"},
    {"Only in title: quokka", "<p>nothing here</p>", "nothing here"},
    {"Quotes", "<p>say \"a\"b\" now</p>", "say \"a\"b\" now"},
    {"Long line", "<p>the quick brown fox jumps over the lazy dog; the quick brown cat naps</p>",
     "the quick brown fox jumps over the lazy dog; the quick brown cat naps"},
    {"Chinese run", "<p>我们明天去北京开会</p>", "我们明天去北京开会"},
};

// The terms of a search text as the search splits them: at blanks, around runs of CJK
// characters, a quoted text as one; case folded, repeats once.
QStringList termsOf(const QString& sText)
{
    // Kept in the order of first appearance. The list stays empty for a text of blanks or of
    // quotes alone.
    QStringList terms;
    const auto add = [&terms](const QString& sTerm) {
        // simplified() trims the term and makes each run of white space one blank, the form
        // ScanNote::text has. A quoted phrase typed with two blanks between its words therefore
        // still matches.
        const QString sFolded = sTerm.simplified().toCaseFolded();
        // Drops what remains of an empty pair of quotes, and a term already listed: "aa aa" gives
        // the single term "aa", so it asks for no more than "aa" does.
        if (!sFolded.isEmpty() && !terms.contains(sFolded))
            terms << sFolded;
    };
    // Decides only where a word is cut into terms. Hangul belongs to the group here, while
    // startsWord reads Hangul characters as letters of a word.
    const auto isCjk = [](QChar c) {
        const QChar::Script script = c.script();
        return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana
               || script == QChar::Script_Hangul;
    };
    // Splitting at the quote puts quoted text at the odd positions. For "abc abc" in quotes the
    // pieces are an empty one, abc abc, and an empty one. An unclosed quote needs no case of its
    // own: a"b gives a and b, and b, at position 1, counts as quoted up to the end.
    const QStringList quoted = sText.split(QLatin1Char('"'));
    for (int i = 0; i < quoted.size(); ++i) {
        if (i % 2 == 1) {
            // Quoted text goes in whole, so its blanks stay part of the term and the words must
            // stand next to each other in the note.
            add(quoted[i]);
            continue;
        }
        // Control characters separate words as blanks do, NUL included, in line with the row of
        // finds_data that puts a NUL inside a word. SkipEmptyParts drops the empty pieces that
        // blanks at either end would leave.
        for (const QString& sWord : quoted[i].split(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]+")),
                                                    Qt::SkipEmptyParts)) {
            QString sRun;
            for (int k = 0; k < sWord.size(); ++k) {
                // Compares each character with the one before it and cuts where the script group
                // changes, so "Qt旅行" becomes "Qt" and "旅行". The check on k keeps the first
                // character from looking before the start of the word.
                if (k > 0 && isCjk(sWord[k]) != isCjk(sWord[k - 1])) {
                    add(sRun);
                    sRun.clear();
                }
                sRun += sWord[k];
            }
            // The last run has no change of script after it to end it, so it is added here. For a
            // word of one script this is the only add.
            add(sRun);
        }
    }
    return terms;
}

// Whether a word starts at text[i] (as the search reads words: runs of letters and
// digits, of other characters, each CJK character alone).
bool startsWord(const QString& sText, int i)
{
    // Sorts a character into 0 for white space, 1 for letters, digits and the underscore, 2 for
    // other signs, and 3 for Chinese characters and kana. The script is tested before
    // isLetterOrNumber, which is true for Chinese characters too and would otherwise join them
    // into one long word.
    const auto kind = [](QChar c) {
        if (c.isSpace())
            return 0;
        const QChar::Script script = c.script();
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
            return 3;
        return c.isLetterOrNumber() || c == QLatin1Char('_') ? 1 : 2;
    };
    // The index must lie inside the text, as it does for a position returned by indexOf for a term
    // that is not empty.
    const int nKind = kind(sText[i]);
    // A word starts where the kind changes, at the start of the text, or at each character of kind
    // 3. In "build" the "ui" follows another letter, so no word starts there; in "third;fourth"
    // one starts at the semicolon; in "北京开会" one starts at "京".
    return nKind != 0 && (i == 0 || nKind == 3 || kind(sText[i - 1]) != nKind);
}

// Whether the text holds the term: anywhere, or where a word starts for one or two
// characters.
bool holds(const QString& sText, const QString& sTerm)
{
    // Only the text is folded here. The term must arrive folded, as termsOf returns it, or an
    // upper-case letter in it would never match.
    const QString sFolded = sText.toCaseFolded();
    // Moves on by one character, not by the term's length, so overlapping places are tried too. A
    // first place inside a word does not settle a short term, since a later one may start a word.
    // For "x" in "abc abc abcxabc" the only place, 11, follows a "c", and the answer is false.
    for (int i = sFolded.indexOf(sTerm); i >= 0; i = sFolded.indexOf(sTerm, i + 1)) {
        // The size counts UTF-16 units. "C++" has three and matches anywhere, while "C#" has two
        // and must stand where a word starts.
        if (sTerm.size() > 2 || startsWord(sFolded, i))
            return true;
    }
    return false;
}

} // namespace

// Checks the note search through the service's HTTP API. Qt Test runs the private slots in the
// order they are declared: initTestCase logs users in and fills their notes, then each test runs
// once per row of its _data slot. The tests share one service and its notes, so whatever a test
// leaves behind is there for the later ones, and new texts must not collide with words searched
// for elsewhere. Tests that need many notes or a clean account make them on first use, under
// another user where possible.
class TstKXNoteServerSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void finds_data();
    void finds();
    void shortTermsAreFoundInOldNotes();
    void ranks_data();
    void ranks();
    void hitShowsPathAndSnippet_data();
    void hitShowsPathAndSnippet();
    void pagesThroughAllHits_data();
    void pagesThroughAllHits();
    void nearMatches_data();
    void nearMatches();
    void nearMatchesComeFromOwnNotesOnly();
    void agreesWithTermScan_data();
    void agreesWithTermScan();
    void indexFollowsWrites();
    void vocabularyFollowsWrites();
    void upgradesFirstSchemaDatabase();
    void agreesBesideManyNotesOfOthers_data();
    void agreesBesideManyNotesOfOthers();
    void sameAnswersOnBothEngines_data();
    void sameAnswersOnBothEngines();

private:
    QString folder(KXTestHttpClient& http, const QString& sName, const QString& sParent);
    // A note with its body saved through the page editor's API.
    QString note(KXTestHttpClient& http, const QString& sFolder, const QString& sTitle, const QString& sBody);
    void savePage(KXTestHttpClient& http, const QString& sPageId, const QString& sTitle, const QString& sBody);
    // Alice's fixture notes, on a service where her client is http.
    void addFixture(KXTestHttpClient& http, const QString& sRoot);
    // The id of the newest recycle-bin entry of the note; empty when there is none.
    QString binEntryOf(const QString& sNoteId);
    // The default length of 100 is above the hit counts the tables expect, so one reply holds the
    // whole answer unless a test pages on purpose.
    static KXTestHttpReply search(KXTestHttpClient& http, const QString& sText, int nStart = 0, int nLength = 100);
    // The plain titles of the hits, in the order given.
    static QStringList titles(const KXTestHttpReply& reply);
    // The same for an exact answer; for near matches "(near: <corrected>)".
    static QStringList exact(const KXTestHttpReply& reply);

    // Declared before the clients that talk to it, so it is destroyed after them.
    KXLocalNoteService m_service;
    // Alice's client. Her notes are the fixture plus what the tests add, and most tests search as
    // her.
    std::unique_ptr<KXTestHttpClient> m_http;
    // Bob's client. He owns the notes that are shared with alice and carol and must stay out of
    // their answers.
    std::unique_ptr<KXTestHttpClient> m_bob;
    // Carol's client. Her account must hold no findable notes beyond scanNotes, because the scan
    // knows of no others.
    std::unique_ptr<KXTestHttpClient> m_carol;
    // Alice's root folder. A note placed directly in it has an empty path in its hit.
    QString m_root;
    QHash<QString, QString> m_pages; // note id -> page id
    // An SQLite service with the same fixture, where the run uses PostgreSQL.
    std::unique_ptr<KXLocalNoteService> m_sqlite;
    // Set together with m_sqlite on the first row of sameAnswersOnBothEngines, and kept for the
    // rows after it.
    std::unique_ptr<KXTestHttpClient> m_sqliteErin;
};

// Gives the new folder's id, or an empty string when the reply has none. Nothing is checked here,
// so a failed creation shows up only in later calls that use the id.
QString TstKXNoteServerSearch::folder(KXTestHttpClient& http, const QString& sName, const QString& sParent)
{
    return http.post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}})).data()
        .value("id").toString();
}

// Reads the page first, because the save has to send the version it is based on. A failing
// QCOMPARE returns from this helper alone: the test is marked as failed, but its caller carries on
// with the next line.
void TstKXNoteServerSearch::savePage(KXTestHttpClient& http, const QString& sPageId, const QString& sTitle,
                                     const QString& sBody)
{
    const KXTestHttpReply page = http.get("page-api/" + sPageId);
    QCOMPARE(page.errCode(), 0);
    // Title and body both go in with every save, so a caller that wants to keep one of them must
    // pass it again.
    const KXTestHttpReply saved = http.putJson("page-api/" + sPageId, QJsonObject{
        {"title", sTitle}, {"body", sBody}, {"version", page.data().value("version")}});
    QCOMPARE(saved.errCode(), 0);
}

// Creates the note with its title, then saves the body in a second request. Returns the note id.
QString TstKXNoteServerSearch::note(KXTestHttpClient& http, const QString& sFolder, const QString& sTitle,
                                    const QString& sBody)
{
    const QJsonObject created = http.post("documents", KXTestHttpClient::form({
        {"folder_id", sFolder}, {"title", sTitle}})).data();
    const QString sPage = created.value("page_id").toString();
    savePage(http, sPage, sTitle, sBody);
    // Notes have two ids: the documents and bin calls take the note's, the page-api and share
    // calls the page's. Callers keep the first and look the second up here.
    m_pages.insert(created.value("id").toString(), sPage);
    return created.value("id").toString();
}

// Makes the notes in the order of the table, so their age follows their place in it. The ranking
// rows rely on that: "Old ledger" must be older than "Tally", and "Accounts" newer than both.
void TstKXNoteServerSearch::addFixture(KXTestHttpClient& http, const QString& sRoot)
{
    // Made before the hash because Website goes inside it, which gives the path "Projects /
    // Website" that the hit tests expect.
    const QString sProjects = folder(http, "Projects", sRoot);
    const QHash<QString, QString> folders{{"", sRoot}, {"projects", sProjects},
                                          {"website", folder(http, "Website", sProjects)}};
    for (const FixtureNote& item : fixtureNotes)
        note(http, folders.value(item.folder), QString::fromUtf8(item.title), QString::fromUtf8(item.body));
}

// Asks with alice's client, so it finds notes from her bin only. It looks through at most 1000
// entries.
QString TstKXNoteServerSearch::binEntryOf(const QString& sNoteId)
{
    // Newest first: the first entry of the note is its latest trip to the bin.
    for (const QJsonValue& entry : m_http->get("trashes?start=0&length=1000").data().value("trashes").toArray()) {
        // The entry has an id of its own, a number in the JSON, which the restore and delete calls
        // need in their address. The note's id is in origin_id.
        if (entry.toObject().value("origin_id").toString() == sNoteId)
            return QString::number(entry.toObject().value("id").toInt());
    }
    return QString();
}

KXTestHttpReply TstKXNoteServerSearch::search(KXTestHttpClient& http, const QString& sText, int nStart, int nLength)
{
    return http.post("search/document", KXTestHttpClient::form({
        {"search", sText}, {"start", QString::number(nStart)}, {"length", QString::number(nLength)}}));
}

// Reads the title inside the hit's page object. The title of the hit itself is the escaped one
// with highlights and would not compare equal to a plain title.
QStringList TstKXNoteServerSearch::titles(const KXTestHttpReply& reply)
{
    QStringList result;
    for (const QJsonValue& hit : reply.data().value("pages").toArray())
        result << hit.toObject().value("page").toObject().value("title").toString();
    return result;
}

// Turns near matches into a single entry that equals no title. A test that expects an empty list
// thus fails when the service offers a corrected text, even if that one finds something.
QStringList TstKXNoteServerSearch::exact(const KXTestHttpReply& reply)
{
    if (reply.data().value("approximate").toBool())
        return {"(near: " + reply.data().value("corrected").toString() + ")"};
    return titles(reply);
}

void TstKXNoteServerSearch::initTestCase()
{
    // When this fails in initTestCase, Qt Test skips the test functions, so none of them meets a
    // service that did not start.
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login("alice");
    m_root = user.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
    const QJsonObject bob = m_service.login("bob");
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), bob.value("token").toString());
    addFixture(*m_http, m_root);

    // Neither a note in the bin nor a note another user shares with alice is hers to find.
    const QString sBinned = note(*m_http, m_root, "Budget binned", "<p>old budget</p>");
    // The note is saved before it is deleted, so it was findable until now. The "budget" rows list
    // four titles and would show this one as a fifth.
    QCOMPARE(m_http->del("documents/" + sBinned).errCode(), 0);
    const QString sBobRoot = bob.value("app_folder_id").toString();
    const QString sBobNote = note(*m_bob, sBobRoot, "Budget of bob", "<p>budget zeppelin</p>");
    // The word "zeppelin" stands in no note of alice's own, and nearMatchesComeFromOwnNotesOnly
    // depends on that.
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sBobNote) + "/share", "user=alice&permission=read").errCode(), 0);

    const QJsonObject carol = m_service.login("carol");
    m_carol = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), carol.value("token").toString());
    const QString sCarolRoot = carol.value("app_folder_id").toString();
    for (const ScanNote& item : scanNotes)
        note(*m_carol, sCarolRoot, QString::fromUtf8(item.title), QString::fromUtf8(item.body));
    // Hers in the bin, and one of another user shared with her: neither is found.
    const QString sCarolBinned = note(*m_carol, sCarolRoot, "Binned xyzxyw", "<p>aaaa quokka abcabc</p>");
    // Title and body hold several texts of the scan table, such as "xyzxyw", "aaaa" and "quokka".
    // If the bin were searched, those rows would report a title the scan does not know.
    QCOMPARE(m_carol->del("documents/" + sCarolBinned).errCode(), 0);
    const QString sDaveNote = note(*m_bob, sBobRoot, "Shared quokka", "<p>aaaa xyzxyw abcabc end of line start</p>");
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sDaveNote) + "/share", "user=carol&permission=read").errCode(), 0);
}

// The expected titles are a set, since finds sorts both sides. A row that expects nothing also
// demands that no near match is offered, so its text must not resemble a word in alice's notes.
void TstKXNoteServerSearch::finds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Three notes hold the word in the title and "Q3 plans" only in the body.
    const QStringList budgets{"Budget", "Budget review", "Q3 plans", "Team budget"};
    QTest::newRow("word in titles and bodies") << "budget" << budgets;
    QTest::newRow("case folded") << "BUDGET" << budgets;
    QTest::newRow("case folded beyond ASCII") << "ÉTÉ À" << QStringList{"Été à Paris"};
    QTest::newRow("case folded beyond ASCII, letters kept") << "GRÖßE" << QStringList{"Été à Paris"};
    QTest::newRow("surrounding spaces trimmed") << "  budget  " << budgets;
    QTest::newRow("word part") << "design" << QStringList{"Website launch", "Design UI"};
    QTest::newRow("inline markup is no break") << "everyone" << QStringList{"Website launch"};
    QTest::newRow("Chinese in title") << "会议纪" << QStringList{"会议纪要 周一"};
    QTest::newRow("Chinese in body") << "项目计划" << QStringList{"会议纪要 周一"};
    QTest::newRow("two words as typed") << "budget review" << QStringList{"Budget review"};
    QTest::newRow("two words in either order") << "review budget" << QStringList{"Budget review"};
    QTest::newRow("words apart") << "Friday everyone" << QStringList{"Website launch"};
    QTest::newRow("one in the title, one in the body") << "walrus tusks" << QStringList{"Walrus facts"};
    // "Tusks" in the body of "Walrus facts" holds "tusk" as a part, so both notes qualify.
    QTest::newRow("a term inside a longer word") << "walrus tusk" << QStringList{"Walrus facts", "Tusk care"};
    QTest::newRow("every term must be there") << "walrus zebra" << QStringList{};
    // "Event loop" has a slot and a signal but no object, so it stays out.
    QTest::newRow("three words any order") << "slot object signal" << QStringList{"Object model", "Signals & Slots"};
    QTest::newRow("quoted phrase") << "\"slot receives\"" << QStringList{"Object model"};
    QTest::newRow("quoted phrase, words not as typed") << "\"receives slot\"" << QStringList{};
    QTest::newRow("markup is not searched") << "<b>" << QStringList{};
    QTest::newRow("entities are text") << "\"x <tag> y\"" << QStringList{"a < b & c"};
    QTest::newRow("ampersand") << "b & c" << QStringList{"a < b & c"};
    QTest::newRow("double quotes") << "\"hello world\"" << QStringList{"Syntax corner"};
    QTest::newRow("unclosed quote runs to the end") << "say \"hel" << QStringList{"Syntax corner"};
    QTest::newRow("lone quote run") << "\"\"\"" << QStringList{};
    QTest::newRow("parentheses") << "(in parens)" << QStringList{"Syntax corner"};
    QTest::newRow("star") << "a*b" << QStringList{"Syntax corner"};
    // The star is searched for as a character, and no note contains "budg*".
    QTest::newRow("star is not a prefix") << "budg*" << QStringList{};
    QTest::newRow("minus is no negation") << "-minus" << QStringList{"Syntax corner"};
    QTest::newRow("caret") << "^caret" << QStringList{"Syntax corner"};
    QTest::newRow("NEAR") << "NEAR(x y)" << QStringList{"Syntax corner"};
    QTest::newRow("AND is a word") << "cats AND dogs" << QStringList{"Syntax corner"};
    QTest::newRow("OR is a word") << "dogs OR birds" << QStringList{"Syntax corner"};
    // The note "Budget" holds "budget" in its title and "numbers" in its body, so it would be
    // found if OR were an operator or were dropped. It is a term like the others, and the note has
    // no word starting with "or".
    QTest::newRow("OR joins nothing") << "budget OR numbers" << QStringList{};
    QTest::newRow("column filter") << "col:value" << QStringList{"Syntax corner"};
    QTest::newRow("column name is text") << "title:budget" << QStringList{};
    QTest::newRow("percent literal") << "100%" << QStringList{"Percent"};
    QTest::newRow("underscore literal") << "a_b" << QStringList{"Percent"};
    QTest::newRow("short term") << "Q3" << QStringList{"Q3 plans"};
    QTest::newRow("short term where a word starts") << "Qt" << QStringList{"QtCore guide", "Qt旅行"};
    // "Build guide" has the letters in both words of its title and in "quick", each time inside a
    // word, and must not be found.
    QTest::newRow("short term inside a word is no hit") << "ui" << QStringList{"Design UI"};
    QTest::newRow("short term with another") << "UI labels" << QStringList{"Design UI"};
    QTest::newRow("short term with a sign") << "C#" << QStringList{"C# and C++"};
    QTest::newRow("three signs") << "C++" << QStringList{"C# and C++"};
    QTest::newRow("short Chinese term") << "预算" << QStringList{"会议纪要 周一"};
    // "旅" follows a Latin letter in "Qt旅行" and still counts, because each Chinese character starts
    // a word.
    QTest::newRow("one Chinese character") << "旅" << QStringList{"旅行计划", "Qt旅行"};
    // The text splits into "Qt" and "旅行", and both are required. "旅行计划" lacks the first and
    // "QtCore guide" the second.
    QTest::newRow("Chinese run apart from Latin") << "Qt旅行" << QStringList{"Qt旅行"};
    QTest::newRow("Chinese run inside a text") << "里斯本" << QStringList{"旅行计划"};
    QTest::newRow("one character") << "&" << QStringList{"Website launch", "a < b & c", "Signals & Slots"};
    QTest::newRow("short text with percent") << "%" << QStringList{"Percent"};
    QTest::newRow("control characters around") << QStringLiteral("\x01budget\x1f") << budgets;
    QTest::newRow("NUL after the text") << QString(QStringLiteral("budget") + QChar(0)) << budgets;
    // Gives the terms "bud" and "get". Both are parts of "budget", so the same four notes come
    // back.
    QTest::newRow("NUL inside splits the terms") << QString(QStringLiteral("bud") + QChar(0) + QStringLiteral("get"))
        << budgets;
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "   " << QStringList{};
    QTest::newRow("no hit") << "zebra" << QStringList{};
}

void TstKXNoteServerSearch::finds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const KXTestHttpReply reply = search(*m_http, text);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), 0);
    // Checked before the titles, so that near matches cannot pass for hits of the text itself.
    QCOMPARE(reply.data().value("approximate").toBool(), false);
    QStringList found = titles(reply);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
    // The total is counted apart from the hits on the page. The two agree here because the
    // expected hits fit into one page.
    QCOMPARE(reply.data().value("total").toInt(), expected.size());
}

void TstKXNoteServerSearch::shortTermsAreFoundInOldNotes()
{
    // A short term is looked up in the index like any other: the oldest note holding
    // it is found however many notes came after it.
    const QJsonObject dave = m_service.login("dave");
    // A separate account keeps these 62 notes out of alice's lists and makes the counts below
    // exact.
    KXTestHttpClient http(m_service.baseUrl(), dave.value("token").toString());
    const QString sRoot = dave.value("app_folder_id").toString();
    note(http, sRoot, "Oldest", "<p>旅行 and Qt</p>");
    for (int i = 0; i < 60; ++i)
        QCOMPARE(http.post("documents", KXTestHttpClient::form({{"folder_id", sRoot}, {"title", QStringLiteral("Newer %1").arg(i)}})).errCode(), 0);
    note(http, sRoot, "Newest", "<p>旅行</p>");
    QCOMPARE(titles(search(http, "旅行")), (QStringList{"Newest", "Oldest"}));
    QCOMPARE(titles(search(http, "qt")), QStringList{"Oldest"});
    // The 60 notes titled "Newer" and the one titled "Newest" make 61. "Oldest" is not among them:
    // its body has an "n" only inside "and", where no word starts.
    QCOMPARE(search(http, "n").data().value("total").toInt(), 61);
}

// Unlike in finds_data, the order of the expected titles counts here. The lists are complete, so
// an extra hit fails a row as well.
void TstKXNoteServerSearch::ranks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The exact title, then titles that start with the text, then hits in titles above
    // hits in bodies.
    QTest::newRow("exact, prefix, title, body") << "budget"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    QTest::newRow("prefix of the exact title") << "budg"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    // "Tally" holds the word three times and "Accounts" once. "Accounts" is the newest and "Old
    // ledger" the oldest, so an order by age would give exactly the reverse.
    QTest::newRow("title above body, more matches above fewer, before age") << "ledger"
        << QStringList{"Old ledger", "Tally", "Accounts"};
    QTest::newRow("relevance case folded") << "LEDGER" << QStringList{"Old ledger", "Tally", "Accounts"};
    QTest::newRow("short text: title before body") << "Q3" << QStringList{"Q3 plans"};
    QTest::newRow("two words: the exact title first") << "budget review" << QStringList{"Budget review"};
    // Both terms in the title above both in the body; there, as typed and close above far.
    QTest::newRow("terms in the title, then close, then far") << "signal slot"
        << QStringList{"Signals & Slots", "Object model", "Event loop"};
    QTest::newRow("in either order") << "slot signal" << QStringList{"Signals & Slots", "Object model", "Event loop"};
}

void TstKXNoteServerSearch::ranks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(search(*m_http, text)), expected);
}

// The title column picks the hit by its plain title, and the three columns after it hold what that
// hit must show, character for character.
void TstKXNoteServerSearch::hitShowsPathAndSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("snippet");
    QTest::newRow("nested folder, body match") << "redesign" << "Website launch" << "Website launch"
        << "Projects / Website" << "Ship the <em>redesign</em> on Friday &amp; tell everyone now.";
    // The body does not hold the term, so the snippet is the start of the body without a mark.
    QTest::newRow("title match, body start") << "launch" << "Website launch" << "Website <em>launch</em>"
        << "Projects / Website" << "Ship the redesign on Friday &amp; tell everyone now.";
    QTest::newRow("root folder has no path") << "tight" << "Q3 plans" << "Q3 plans" << ""
        << "The budget for Q3 is <em>tight</em>: budget, budget and budget again.";
    QTest::newRow("every match marked, case kept") << "BUDGET" << "Q3 plans" << "Q3 plans" << ""
        << "The <em>budget</em> for Q3 is tight: <em>budget</em>, <em>budget</em> and <em>budget</em> again.";
    QTest::newRow("every term marked") << "friday ship" << "Website launch" << "Website launch"
        << "Projects / Website" << "<em>Ship</em> the redesign on <em>Friday</em> &amp; tell everyone now.";
    // In the title the three terms stand as typed and get one mark around all of them. The body
    // holds only the ampersand, which is marked alone. Marks go around escaped text, so the
    // ampersand appears as its entity inside them.
    QTest::newRow("terms as typed marked as one") << "b & c" << "a < b & c" << "a &lt; <em>b &amp; c</em>" << ""
        << "x &lt;tag&gt; y <em>&amp;</em> z";
    QTest::newRow("short term marked where a word starts") << "qt" << "QtCore guide" << "<em>Qt</em>Core guide"
        << "" << "Start with the basics.";
    QTest::newRow("quotes escaped") << "hello" << "Syntax corner" << "Syntax corner" << ""
        << "say &quot;<em>hello</em> world&quot; (in parens) a*b -minus ^caret NEAR(x y) cats AND dogs OR birds"
           " col:value";
    QTest::newRow("Chinese") << "项目" << "会议纪要 周一" << "会议纪要 周一" << ""
        << "讨论了<em>项目</em>计划和预算。";
    // "signal" also occurs early in this body, but the snippet comes from the end, where both
    // terms stand side by side. The ellipsis shows that text was left out before it.
    QTest::newRow("snippet where the terms stand together") << "signal again" << "Event loop" << "Event loop" << ""
        << "…for a while before they end, a <em>signal again</em>.";
}

void TstKXNoteServerSearch::hitShowsPathAndSnippet()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, highlighted);
    QFETCH(QString, path);
    QFETCH(QString, snippet);
    const KXTestHttpReply reply = search(*m_http, text);
    QJsonObject hit;
    // Looks through all hits for the wanted title, because other notes may match the text too and
    // the order is not the subject here.
    for (const QJsonValue& value : reply.data().value("pages").toArray()) {
        if (value.toObject().value("page").toObject().value("title").toString() == title)
            hit = value.toObject();
    }
    QVERIFY2(!hit.isEmpty(), qPrintable(title + " not found"));
    QCOMPARE(hit.value("title").toString(), highlighted);
    QCOMPARE(hit.value("path").toString(), path);
    QCOMPARE(hit.value("snippet").toString(), snippet);
    // The hit carries the note's id under two keys, and both must agree.
    QCOMPARE(hit.value("document_id"), hit.value("id"));
}

void TstKXNoteServerSearch::pagesThroughAllHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageLength");
    // Only the leading titles are listed. The rest of the order is checked by comparing the pages
    // with a single large page.
    QTest::addColumn<QStringList>("first");
    // Titles starting with the text come shortest first, then in text order.
    QTest::newRow("indexed, uneven pages") << "paging yitem" << 7
        << QStringList{"paging yitem 0", "paging yitem 1", "paging yitem 2"};
    QTest::newRow("indexed, one page") << "paging yitem" << 100 << QStringList{"paging yitem 0"};
    // Inside the titles: equal scores of equal lengths (the shorter titles first), each
    // run newest first (the notes are made in one burst, many in one millisecond: the
    // page's key decides), cut by the pages.
    const QStringList newestShort{"paging yitem 9", "paging yitem 2", "paging yitem 4", "paging yitem 6"};
    // The text leaves out the first letter, so no title starts with it and the order by title does
    // not apply. Creation order follows i * 7 % 23, in which the one-digit numbers come as 0, 7,
    // 5, 3, 1, 8, 6, 4, 2, 9. Newest first, they begin with 9, 2, 4, 6. Number 16 was made last
    // but has a longer title.
    QTest::newRow("indexed, equal scores cut by pages") << "aging yitem" << 4 << newestShort;
    QTest::newRow("indexed, equal scores, one page") << "aging yitem" << 100 << newestShort;
    QTest::newRow("short text") << "yi" << 10 << newestShort;
    QTest::newRow("two terms") << "yitem paging" << 5 << newestShort;
}

void TstKXNoteServerSearch::pagesThroughAllHits()
{
    QFETCH(QString, text);
    QFETCH(int, pageLength);
    QFETCH(QStringList, first);
    static QString sFolder;
    // The function runs once per row, and the static id keeps the notes from being made again,
    // which would double the total of 23. As 7 and 23 share no factor, i * 7 % 23 gives each
    // number from 0 to 22 once.
    if (sFolder.isEmpty()) {
        sFolder = folder(*m_http, "Paging", m_root);
        // Made out of their titles' order (0, 7, 14, 21, 5, ..., 16 last).
        for (int i = 0; i < 23; ++i)
            m_http->post("documents", KXTestHttpClient::form({{"folder_id", sFolder},
                                                              {"title", QStringLiteral("paging yitem %1").arg(i * 7 % 23)}}));
    }
    QStringList all;
    int nTotal = -1;
    // Runs on past the 23 notes to test empty pages as well. With a length of 7 the starts are 0,
    // 7, 14, 21, 28 and 35, and the pages hold 7, 7, 7, 2, 0 and 0 titles.
    for (int nStart = 0; nStart < 40; nStart += pageLength) {
        const KXTestHttpReply reply = search(*m_http, text, nStart, pageLength);
        QCOMPARE(reply.errCode(), 0);
        const int nPageTotal = reply.data().value("total").toInt();
        // The first page sets the total. Each later page must report the same one, whatever its
        // start.
        QVERIFY(nTotal < 0 || nPageTotal == nTotal);
        nTotal = nPageTotal;
        const QStringList page = titles(reply);
        // qBound gives a full page, the remainder, or 0 once the start has passed the end: at
        // start 21 it is 2, at start 28 the difference of -5 becomes 0.
        QCOMPARE(page.size(), qBound(0, nTotal - nStart, pageLength));
        all << page;
    }
    QCOMPARE(nTotal, 23);
    QCOMPARE(all.size(), 23);
    // With 23 titles in the list, 23 different ones mean that none came twice and none was lost
    // where two pages meet, which equal scores without a fixed order could cause.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 23);
    QCOMPARE(all.mid(0, first.size()), first);
    // The same order in one page.
    QCOMPARE(titles(search(*m_http, text, 0, 100)), all);
    // A start beyond any page: no hits, the same total.
    const KXTestHttpReply far = m_http->post("search/document", KXTestHttpClient::form({
        {"search", text}, {"start", "9223372036854775807"}, {"length", QString::number(pageLength)}}));
    // The start is the largest signed 64-bit number, so a sum of start and length would overflow.
    // The request must still succeed.
    QCOMPARE(far.errCode(), 0);
    QCOMPARE(titles(far), QStringList());
    QCOMPARE(far.data().value("total").toInt(), 23);
}

// An empty corrected column means that no near match may be offered. The expected titles are those
// the corrected text finds, in any order.
void TstKXNoteServerSearch::nearMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one letter left out") << "bdget" << "budget"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    QTest::newRow("neighbours swapped") << "ldeger" << "ledger" << QStringList{"Old ledger", "Tally", "Accounts"};
    QTest::newRow("one misspelt term of two") << "budget reviwe" << "budget review" << QStringList{"Budget review"};
    // The corrected text is the whole search text: "Walrus" stays as typed and only the other word
    // is replaced.
    QTest::newRow("case of the other terms kept") << "Walrus tusq" << "Walrus tusk"
        << QStringList{"Walrus facts", "Tusk care"};
    QTest::newRow("beyond ASCII, in the case typed") << "GRÖßEN" << "GRÖßE" << QStringList{"Été à Paris"};
    QTest::newRow("a name in the case typed") << "Budgte" << "Budget"
        << QStringList{"Budget", "Budget review", "Team budget", "Q3 plans"};
    // Terms the notes hold are no misspellings, even when together they find nothing.
    QTest::newRow("both words known") << "walrus budget" << "" << QStringList{};
    // "alrus" occurs inside "walrus", so it counts as known, and nothing in the notes is close to
    // "zzzzzz". The known half alone does not lead to an approximate answer.
    QTest::newRow("word part known") << "alrus zzzzzz" << "" << QStringList{};
    QTest::newRow("too far from any word") << "qwertyuiop" << "" << QStringList{};
    QTest::newRow("short terms are not corrected") << "zq" << "" << QStringList{};
    QTest::newRow("quoted phrases are not corrected") << "\"budgte review\"" << "" << QStringList{};
}

void TstKXNoteServerSearch::nearMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, corrected);
    QFETCH(QStringList, expected);
    const KXTestHttpReply reply = search(*m_http, text);
    QCOMPARE(reply.errCode(), 0);
    // The flag and the corrected text must go together: one without the other fails the row.
    QCOMPARE(reply.data().value("approximate").toBool(), !corrected.isEmpty());
    QCOMPARE(reply.data().value("corrected").toString(), corrected);
    QStringList found = titles(reply);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
    QCOMPARE(reply.data().value("total").toInt(), expected.size());
}

void TstKXNoteServerSearch::nearMatchesComeFromOwnNotesOnly()
{
    // "zeppelin" is only in bob's note (shared with alice): no word of another user is
    // offered, and nothing tells alice it exists.
    const KXTestHttpReply alice = search(*m_http, "zepelin");
    QCOMPARE(alice.data().value("approximate").toBool(), false);
    QCOMPARE(alice.data().value("total").toInt(), 0);
    // Searches the raw reply, so the word is noticed under whatever key it might appear.
    QVERIFY(!alice.body.contains("zeppelin"));
    // The same text searched as bob shows that "zeppelin" is near enough to be offered. Alice's
    // empty answer is therefore due to whose note it is, not to the distance between the words.
    const KXTestHttpReply bob = search(*m_bob, "zepelin");
    QCOMPARE(bob.data().value("corrected").toString(), QStringLiteral("zeppelin"));
    QCOMPARE(titles(bob), QStringList{"Budget of bob"});
}

void TstKXNoteServerSearch::agreesWithTermScan_data()
{
    QTest::addColumn<QString>("text");
    // Texts the index finds through a few of their trigrams, each hit then checked.
    for (const char* sText : {"aaaa", "aaa", "aaaaa", "abcabc", "\"abc abc\"", "bcab", "cabcab", "xyzxyw", "xyzx",
                              "zxyw", "xyzx zxyw", "\"xyzx zxyw\"", "line start", "\"of line start here\"",
                              "first second", "\"second, third;fourth\"", "third;f", "qtimer::singleshot",
                              "singleShot QTimer", "écOLE", "ÉCOLE NORMALE", "привет МИР", "ΣΟΦΙΑ", "σοφια и",
                              "quokka", "only in title", "\"a\"b\"", "a\"b", "yw follows", "title then xyzx",
                              "the quick brown", "brown quick", "\"quick brown fox jumps\"",
                              "\"the lazy dog; the quick brown cat\"", "\"brown c\"", "  abcabc  ", "北京", "明天 开会",
                              "北京开会", "我们明天去北京开会",
                              "the quick brown fox jumps over the lazy dog; the quick brown cat naps"})
        QTest::newRow(sText) << QString::fromUtf8(sText);
    // Shorter than a trigram: where a word starts.
    for (const char* sText : {"aa", "Ab", "x", ";", "a a", "aa aa", "q", "qt", "明", "京开"})
        QTest::newRow(sText) << QString::fromUtf8(sText);
}

// Works out the expected titles by testing each note of the table with termsOf and holds, without
// the service. The service's answer must then agree in its hits, its total and its paging.
void TstKXNoteServerSearch::agreesWithTermScan()
{
    QFETCH(QString, text);
    const QStringList terms = termsOf(text);
    QStringList expected;
    for (const ScanNote& item : scanNotes) {
        const QString sTitle = QString::fromUtf8(item.title);
        const QString sText = QString::fromUtf8(item.text);
        // Each term may come from the title or the text, but a single term must lie wholly in one
        // of them. For "xyzxyw" only "Joined trigrams" passes.
        if (std::all_of(terms.begin(), terms.end(),
                        [&](const QString& sTerm) { return holds(sTitle, sTerm) || holds(sText, sTerm); }))
            expected << sTitle;
    }
    const KXTestHttpReply reply = search(*m_carol, text);
    QCOMPARE(reply.errCode(), 0);
    // An approximate answer is right only when the scan found nothing. Its titles belong to
    // another text, so the comparisons below would not fit them.
    if (reply.data().value("approximate").toBool()) {
        // Nothing held the text: near matches instead.
        QCOMPARE(expected, QStringList());
        return;
    }
    QStringList found = titles(reply);
    QCOMPARE(reply.data().value("total").toInt(), expected.size());
    // Paged one by one, the same hits in the same order.
    QStringList paged;
    // Asks for one page more than there are hits. With three hits the starts are 0 to 3, and the
    // last page must add nothing.
    for (int nStart = 0; nStart < expected.size() + 1; ++nStart)
        paged << titles(search(*m_carol, text, nStart, 1));
    // Compared before the sorting below, which would hide a difference in order.
    QCOMPARE(paged, found);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
}

// Each step is a write followed at once by searches, with no wait between them, so the index has
// to be up to date when the write is answered. exact() makes sure that an expected empty list is
// not a near match in disguise.
void TstKXNoteServerSearch::indexFollowsWrites()
{
    const QString sNote = note(*m_http, m_root, "Walrus notes", "<p>about tusks</p>");
    QCOMPARE(exact(search(*m_http, "walrus notes")), QStringList{"Walrus notes"});
    // One term is only in the body and the other in the title, so both must have been indexed with
    // the same note.
    QCOMPARE(exact(search(*m_http, "tusks notes")), QStringList{"Walrus notes"});

    // Replaces title and body together. The searches that follow check that the old words are gone
    // as well as that the new ones are there.
    savePage(*m_http, m_pages.value(sNote), "Narwhal notes", "<p>about horns</p>");
    QCOMPARE(exact(search(*m_http, "walrus notes")), QStringList{});
    QCOMPARE(exact(search(*m_http, "horns")), QStringList{"Narwhal notes"});

    // A copy of a shared page is a note of its own.
    const QJsonObject bobUser = m_service.login("bob");
    // This login only supplies bob's root folder. The note is made with the client he already has.
    const QString sBobNote = note(*m_bob, bobUser.value("app_folder_id").toString(), "Octopus facts",
                                  "<p>eight arms</p>");
    QCOMPARE(m_bob->post("pages/" + m_pages.value(sBobNote) + "/share", "user=alice&permission=read").errCode(), 0);
    QCOMPARE(exact(search(*m_http, "octopus")), QStringList{});
    QCOMPARE(m_http->post("documents/copy-to", KXTestHttpClient::form({{"pageId", m_pages.value(sBobNote)},
                                                                       {"folderId", m_root}})).errCode(), 0);
    // Alice finds her copy and bob his original, each exactly once.
    QCOMPARE(exact(search(*m_http, "octopus")), QStringList{"Octopus facts"});
    QCOMPARE(exact(search(*m_bob, "octopus")), QStringList{"Octopus facts"});

    // The bin hides a note, restoring brings it back, deleting for good removes it.
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    QCOMPARE(exact(search(*m_http, "narwhal")), QStringList{});
    QString sEntry = binEntryOf(sNote);
    QVERIFY(!sEntry.isEmpty());
    // The call takes the id of the bin entry. Restoring must bring back the text of the last save,
    // with "Narwhal" in the title.
    QCOMPARE(m_http->put("trashes/" + sEntry + "/restore", QByteArray()).errCode(), 0);
    QCOMPARE(exact(search(*m_http, "narwhal")), QStringList{"Narwhal notes"});
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    // Looked up again because the second deletion put the note into the bin anew.
    sEntry = binEntryOf(sNote);
    QCOMPARE(m_http->del("trashes/" + sEntry).errCode(), 0);
    QCOMPARE(exact(search(*m_http, "narwhal")), QStringList{});
    QCOMPARE(exact(search(*m_http, "horns")), QStringList{});
}

void TstKXNoteServerSearch::vocabularyFollowsWrites()
{
    // A word offered as a near match only while a note holds it: made, saved without it,
    // saved with it again, deleted for good.
    const auto corrected = [this](const QString& sText) {
        // Returns an empty string when the answer is exact or nothing is near enough, so one
        // comparison covers both the word offered and no word offered.
        return search(*m_http, sText).data().value("corrected").toString();
    };
    const QString sNote = note(*m_http, m_root, "Marmalade", "<p>oranges and sugar</p>");
    QCOMPARE(corrected("marmelade"), QStringLiteral("marmalade"));
    QCOMPARE(corrected("orranges"), QStringLiteral("oranges"));
    // Removes "marmalade" and "oranges" from the only note of alice's that has them, so neither
    // may be offered after this save.
    savePage(*m_http, m_pages.value(sNote), "Jam", "<p>berries</p>");
    QCOMPARE(corrected("marmelade"), QString());
    QCOMPARE(corrected("berriez"), QStringLiteral("berries"));
    savePage(*m_http, m_pages.value(sNote), "Jam", "<p>berries and oranges</p>");
    QCOMPARE(corrected("orranges"), QStringLiteral("oranges"));
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    // Deleting for good takes two steps, since the entry exists only once the note is in the bin.
    QCOMPARE(m_http->del("trashes/" + binEntryOf(sNote)).errCode(), 0);
    QCOMPARE(corrected("berriez"), QString());
    QCOMPARE(corrected("orranges"), QString());
}

void TstKXNoteServerSearch::upgradesFirstSchemaDatabase()
{
    if (KXLocalNoteService::usesPostgres())
        QSKIP("the fixture is an SQLite file; tst_kxnoteserver_migration upgrades a PostgreSQL database");
    // kxnote-schema1.db: the demo seed as the service of the first schema stored it.
    KXLocalNoteService service;
    // The first start prepares a data folder. The service is stopped before its database file is
    // exchanged, so that it does not hold the file open.
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    QVERIFY(service.stop());
    const QString sDb = service.dataDir() + "/kxnote.db";
    // QFile::copy does not overwrite an existing file, so the old database must go first. Its -wal
    // and -shm files go too, because SQLite would otherwise find a write-ahead log that belongs to
    // another database.
    for (const char* sSuffix : {"", "-wal", "-shm"})
        QFile::remove(sDb + sSuffix);
    QVERIFY(QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/kxnote-schema1.db"), sDb));
    // The copy takes over the permissions of the fixture, which may be read-only in a source tree.
    // The service needs to write to the file to upgrade it.
    QVERIFY(QFile::setPermissions(sDb, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY2(service.restart(), qPrintable(service.lastError()));

    const QJsonObject alice = service.login("alice");
    KXTestHttpClient http(service.baseUrl(), alice.value("token").toString());
    // The old notes are in the index: titles, bodies, paths; the bin and bob's shares not.
    const KXTestHttpReply lisbon = search(http, "pastel de nata");
    QCOMPARE(titles(lisbon), QStringList{"Trip to Lisbon"});
    const QJsonObject hit = lisbon.data().value("pages").toArray().first().toObject();
    QCOMPARE(hit.value("path").toString(), QStringLiteral("Personal / Travel"));
    QCOMPARE(hit.value("snippet").toString(),
             QStringLiteral("Tram 28, <em>pastel de nata</em>, Belém tower."));
    QCOMPARE(exact(search(http, "plan")), QStringList{"Project plan"});
    QCOMPARE(exact(search(http, "meeting")), QStringList{});
    QCOMPARE(exact(search(http, "Quarterly")), QStringList{});
    // Short terms and near matches over the old notes too.
    QCOMPARE(exact(search(http, "tram 28")), QStringList{"Trip to Lisbon"});
    QCOMPARE(search(http, "pancaks").data().value("corrected").toString(), QStringLiteral("pancakes"));

    // Everything else survived the rebuild of the pages table: pages, shares, the bin.
    const QString sPage = hit.value("page_id").toString();
    // Reads the page through the editor's call, as the search index alone would not show that the
    // stored page kept its body.
    const KXTestHttpReply page = http.get("page-api/" + sPage);
    QCOMPARE(page.errCode(), 0);
    QVERIFY(page.data().value("body").toString().contains("pastel de nata"));
    QCOMPARE(http.get("pages/shares").data().value("total").toInt(), 2);
    QCOMPARE(http.get("pages/share-by-self").data().value("total").toInt(), 3);
    QCOMPARE(http.get("trashes").data().value("total").toInt(), 2);

    // New writes keep the upgraded index in step, and so does a second start.
    savePage(http, sPage, "Trip to Porto", "<p>Francesinha and port wine.</p>");
    QCOMPARE(exact(search(http, "pastel")), QStringList{});
    QCOMPARE(exact(search(http, "francesinha")), QStringList{"Trip to Porto"});
    QVERIFY(service.restart());
    // The address is taken anew after the restart. The client keeps its old token, so the login
    // has to survive the restart as well.
    http.setBaseUrl(service.baseUrl());
    QCOMPARE(exact(search(http, "port wine")), QStringList{"Trip to Porto"});
    KXTestHttpClient bob(service.baseUrl(), service.token("bob"));
    // Bob reads the page alice has just saved, so his access to it and the page behind it both
    // came through the upgrade.
    QCOMPARE(bob.get("page-api/" + sPage).data().value("title").toString(), QStringLiteral("Trip to Porto"));
}

void TstKXNoteServerSearch::agreesBesideManyNotesOfOthers_data()
{
    agreesWithTermScan_data();
}

void TstKXNoteServerSearch::agreesBesideManyNotesOfOthers()
{
    // Another user holds far more notes than carol's searches have hits, many of them
    // with the same texts in titles (at their start too) and bodies: none of them is
    // carol's to find.
    static bool bSeeded = false;
    // Seeds once for all rows. The flag is set only after the last save, so a row that fails
    // midway does not mark the notes as complete.
    if (!bSeeded) {
        const QJsonObject frank = m_service.login("frank");
        KXTestHttpClient http(m_service.baseUrl(), frank.value("token").toString());
        const QString sRoot = frank.value("app_folder_id").toString();
        static const char* const titleStarts[] = {"aaaa", "Xyzxyw", "abc abc", "Quokka", "école", "The quick brown"};
        for (int i = 0; i < 150; ++i) {
            // The six starts take turns, which gives 25 titles each. The number at the end keeps
            // the titles apart.
            const QString sTitle = QStringLiteral("%1 of frank %2").arg(QString::fromUtf8(titleStarts[i % 6])).arg(i);
            // Odd numbers get the first body and even ones the second, 75 notes each. Between them
            // they hold texts from many rows of the scan table.
            const QString sBody = i % 2 ? QStringLiteral("<p>end of line start here, aaaaaa and abcabc %1</p>").arg(i)
                                        : QStringLiteral("<p>σοφια и привет мир; third;fourth 北京开会</p>");
            const QString sId = http.post("documents", KXTestHttpClient::form({{"folder_id", sRoot}, {"title", sTitle}}))
                                    .data().value("page_id").toString();
            QVERIFY(!sId.isEmpty());
            savePage(http, sId, sTitle, sBody);
        }
        bSeeded = true;
    }
    // Called as a plain function. Its QFETCH reads the current row of the running test, which
    // works because the data slot above fills the same "text" column.
    agreesWithTermScan();
}

void TstKXNoteServerSearch::sameAnswersOnBothEngines_data()
{
    QTest::addColumn<QString>("text");
    for (const char* sText : {"budget", "budget review", "review budget", "ledger", "signal slot", "walrus tusk",
                              "\"slot receives\"", "Q3", "qt", "ui labels", "C++", "旅", "旅行", "Qt旅行", "项目计划",
                              "design", "b & c", "&", "budg", "bdget", "budget reviwe", "GRÖSSE", "Été", "friday ship",
                              "signal again", "zebra"})
        QTest::newRow(sText) << QString::fromUtf8(sText);
}

void TstKXNoteServerSearch::sameAnswersOnBothEngines()
{
    if (!KXLocalNoteService::usesPostgres())
        QSKIP("compares PostgreSQL's answers with SQLite's: the _postgresql run does");
    // erin holds the fixture on both services, nothing else.
    static std::unique_ptr<KXTestHttpClient> pPostgres;
    // Fills both services on the first row and leaves them for the others. Both get the fixture
    // through the same calls in the same order, so rules that depend on age give the same result
    // on either side.
    if (!m_sqlite) {
        m_sqlite = std::make_unique<KXLocalNoteService>();
        // Must come before start(), or the second service would use PostgreSQL in this run too and
        // the comparison would prove nothing.
        m_sqlite->setSqliteOnly(true);
        QVERIFY2(m_sqlite->start(), qPrintable(m_sqlite->lastError()));
        const QJsonObject onSqlite = m_sqlite->login("erin");
        m_sqliteErin = std::make_unique<KXTestHttpClient>(m_sqlite->baseUrl(), onSqlite.value("token").toString());
        addFixture(*m_sqliteErin, onSqlite.value("app_folder_id").toString());
        const QJsonObject onPostgres = m_service.login("erin");
        pPostgres = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), onPostgres.value("token").toString());
        addFixture(*pPostgres, onPostgres.value("app_folder_id").toString());
    }
    QFETCH(QString, text);
    // Flattens a reply into lines: exact or approximate, the corrected text, the total, then one
    // line per hit in the order given. A difference in ranking, highlighting or path thus fails
    // the comparison. The ids are left out, as each service holds its own notes.
    const auto answer = [](const KXTestHttpReply& reply) {
        QStringList shown{reply.data().value("approximate").toBool() ? "approximate" : "exact",
                          reply.data().value("corrected").toString(),
                          QString::number(reply.data().value("total").toInt())};
        for (const QJsonValue& value : reply.data().value("pages").toArray()) {
            const QJsonObject hit = value.toObject();
            shown << hit.value("title").toString() + " | " + hit.value("snippet").toString() + " | "
                         + hit.value("path").toString();
        }
        return shown;
    };
    QCOMPARE(answer(search(*pPostgres, text)), answer(search(*m_sqliteErin, text)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it
// brings in the meta-object code that Q_OBJECT requires for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TstKXNoteServerSearch)
#include "tst_kxnoteserver_search.moc"
