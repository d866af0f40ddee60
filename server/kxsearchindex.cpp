/*
 * Keeps the vocabulary table and, on PostgreSQL, the grams of the pages in step with the notes.
 * pageWritten compares a page's words before and after a write and only gathers the differences in
 * the connection's derived() store. flush empties that store and writes the grams first, then the
 * word counts owner by owner. rebuild does not use the store: it clears the vocabulary, reads the
 * pages in batches and writes the totals it has summed up in memory. The two lookups at the end
 * read the table alone, so changes still waiting for flush do not show in them.
 */
#include "server/kxsearchindex.h"

#include "server/kxjsonwriter.h"
#include "server/kxsearchtokens.h"
#include "server/kxsqlconnection.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace {

// The words (or grams) as one parameter: a JSON array for SQLite's json_each, lines for
// PostgreSQL's string_to_array (neither holds a line break).
std::string listParameter(const KXSqlConnection& connection, const std::vector<std::string>& values)
{
    // The words a and b become a, a line break and b for PostgreSQL, and ["a","b"] for SQLite.
    std::string sOut;
    if (connection.engine() == KXSqlConnection::PostgreSQL) {
        for (const std::string& sValue : values) {
            if (!sOut.empty())
                sOut += '\n';
            sOut += sValue;
        }
        return sOut;
    }
    sOut = "[";
    for (const std::string& sValue : values) {
        // The opening bracket is already in the string, so a size above 1 means that a value came
        // before and a comma is due.
        sOut += sOut.size() > 1 ? ",\"" : "\"";
        KXJsonWriter::appendEscaped(sOut, sValue);
        sOut += '"';
    }
    return sOut + "]";
}

// In all three statements ?1 is the owner and ?2 the word list. ?3 is the number of pages, which
// drop subtracts, so it is handed over without a minus sign.
struct WordStatements {
    const char* add;
    const char* drop;
    const char* prune;
};

// WHERE 1 looks idle but is needed: without it SQLite's parser takes the ON of ON CONFLICT for a
// join condition of the SELECT.
const WordStatements sqliteWords{
    "INSERT INTO search_words(owner_id, word, notes) SELECT ?1, value, ?3 FROM json_each(?2) WHERE 1"
    " ON CONFLICT(owner_id, word) DO UPDATE SET notes = notes + excluded.notes",
    "UPDATE search_words SET notes = notes - ?3 WHERE owner_id = ?1 AND word IN (SELECT value FROM json_each(?2))",
    "DELETE FROM search_words WHERE owner_id = ?1 AND notes <= 0 AND word IN (SELECT value FROM json_each(?2))",
};
// The counter has to be written search_words.notes here, as PostgreSQL finds a bare notes
// ambiguous beside excluded.notes. It also refuses an upsert that meets the same row twice, so the
// list must hold each word once; the callers take theirs from map keys.
const WordStatements postgresWords{
    "INSERT INTO search_words(owner_id, word, notes) SELECT ?1, w, ?3 FROM unnest(string_to_array(?2, E'\\n')) AS w"
    " ON CONFLICT(owner_id, word) DO UPDATE SET notes = search_words.notes + excluded.notes",
    "UPDATE search_words SET notes = notes - ?3 WHERE owner_id = ?1 AND word = ANY(string_to_array(?2, E'\\n'))",
    "DELETE FROM search_words WHERE owner_id = ?1 AND notes <= 0 AND word = ANY(string_to_array(?2, E'\\n'))",
};

const WordStatements& wordStatements(const KXSqlConnection& connection)
{
    return connection.engine() == KXSqlConnection::PostgreSQL ? postgresWords : sqliteWords;
}

// A null title or text is skipped, so a page just made or deleted for good simply brings no texts
// on that side. Both texts go into one call, since the vocabulary counts pages and a word in title
// and text must count once.
std::vector<std::string> wordsOf(const KXSearchIndex::PageText& page)
{
    std::vector<const std::string*> texts;
    for (const std::string* pText : {page.title, page.text}) {
        if (pText)
            texts.push_back(pText);
    }
    return KXSearchTokens::distinctWords(texts);
}

bool addWords(KXSqlConnection& connection, const std::string& sOwnerId, const std::vector<std::string>& words,
              int64_t nNotes)
{
    if (words.empty())
        return true;
    KXSqlStatement stmt = connection.prepare(wordStatements(connection).add);
    stmt.bind(1, sOwnerId).bind(2, listParameter(connection, words)).bind(3, nNotes);
    return stmt.exec();
}

bool dropWords(KXSqlConnection& connection, const std::string& sOwnerId, const std::vector<std::string>& words,
               int64_t nNotes)
{
    if (words.empty())
        return true;
    const std::string sWords = listParameter(connection, words);
    KXSqlStatement drop = connection.prepare(wordStatements(connection).drop);
    drop.bind(1, sOwnerId).bind(2, sWords).bind(3, nNotes);
    if (!drop.exec())
        return false;
    // Only the words just lowered can have reached zero, so the same list serves again, after the
    // update. A word held by one page goes from 1 to 0 and its row is deleted; if it stayed,
    // holdsWord would still find it, as it asks only whether a row exists.
    KXSqlStatement prune = connection.prepare(wordStatements(connection).prune);
    prune.bind(1, sOwnerId).bind(2, sWords);
    return prune.exec();
}

std::string gramsOf(const KXSqlConnection& connection, const KXSearchIndex::PageText& page)
{
    std::vector<const std::string*> texts;
    for (const std::string* pText : {page.title, page.text}) {
        if (pText)
            texts.push_back(pText);
    }
    // A page without grams gives an empty string here on PostgreSQL, which string_to_array turns
    // into an empty array and not into NULL.
    return listParameter(connection, KXSearchTokens::distinctGrams(texts));
}

// PostgreSQL: the grams of many pages in one statement (a JSON list of id and grams).
bool writeGrams(KXSqlConnection& connection, std::vector<std::pair<std::string, std::string>> pages)
{
    // A page written twice keeps its last grams.
    std::set<std::string> seen;
    // Going from the back, the first sight of an id is its latest entry, and erasing moves only
    // entries already checked. For P1, P2, P1 the entry at index 0 goes. Duplicates must not stay,
    // because an UPDATE that joins one page to two list entries takes either of them.
    for (size_t i = pages.size(); i-- > 0;) {
        if (!seen.insert(pages[i].first).second)
            pages.erase(pages.begin() + std::ptrdiff_t(i));
    }
    const size_t nPerStatement = 500;
    // With an empty list no statement runs. That is what lets flush and rebuild call this on
    // SQLite too, where the SQL below would not work. 1,200 pages take three statements, of 500,
    // 500 and 200.
    for (size_t nFrom = 0; nFrom < pages.size(); nFrom += nPerStatement) {
        std::string sList = "[";
        for (size_t i = nFrom; i < pages.size() && i < nFrom + nPerStatement; ++i) {
            sList += i > nFrom ? ",{\"id\":\"" : "{\"id\":\"";
            KXJsonWriter::appendEscaped(sList, pages[i].first);
            sList += "\",\"grams\":\"";
            // The grams are parted by line breaks, which a JSON string may not hold raw. They
            // travel escaped and are line breaks again when string_to_array splits them.
            KXJsonWriter::appendEscaped(sList, pages[i].second);
            sList += "\"}";
        }
        sList += "]";
        KXSqlStatement stmt = connection.prepare(
            "UPDATE pages SET search_grams = string_to_array(v.grams, E'\\n')"
            " FROM json_to_recordset(?1::json) AS v(id text, grams text) WHERE pages.id = v.id");
        stmt.bind(1, sList);
        if (!stmt.exec())
            return false;
    }
    return true;
}

} // namespace

// Writes nothing to the database itself and always returns true; errors come up in flush.
bool KXSearchIndex::pageWritten(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sPageId,
                                const PageText& before, const PageText& after)
{
    const std::vector<std::string> oldWords = wordsOf(before);
    const std::vector<std::string> newWords = wordsOf(after);
    std::vector<std::string> gone, come;
    // set_difference needs both lists sorted the same way, which distinctWords has to provide. If
    // a page held car and red and now holds bus and red, car is gone, bus has come and red costs
    // no write.
    std::set_difference(oldWords.begin(), oldWords.end(), newWords.begin(), newWords.end(), std::back_inserter(gone));
    std::set_difference(newWords.begin(), newWords.end(), oldWords.begin(), oldWords.end(), std::back_inserter(come));
    std::map<std::string, int64_t>& pending = connection.derived().counts;
    for (const auto* pWords : {&gone, &come}) {
        const int64_t nChange = pWords == &gone ? -1 : 1;
        for (const std::string& sWord : *pWords) {
            // A new key starts at 0, and changes of several pages add up: a word removed from one
            // page and added to another in the same transaction ends at 0. The line break parts
            // owner and word, so the owner's id must not hold one.
            int64_t& nCount = pending[sOwnerId + '\n' + sWord];
            nCount += nChange;
        }
    }
    // A page deleted for good has no row left to take grams.
    if (connection.engine() == KXSqlConnection::PostgreSQL && !after.isEmpty())
        connection.derived().values.emplace_back(sPageId, gramsOf(connection, after));
    return true;
}

bool KXSearchIndex::flush(KXSqlConnection& connection)
{
    std::map<std::string, int64_t> pending;
    // The swap leaves the connection's store empty before anything is written, so a flush that
    // fails does not keep its changes for a later one.
    pending.swap(connection.derived().counts);
    std::vector<std::pair<std::string, std::string>> grams;
    grams.swap(connection.derived().values);
    if (!writeGrams(connection, std::move(grams)))
        return false;
    // Per owner and change: one statement for all the words of that change.
    std::string sOwner;
    std::map<int64_t, std::vector<std::string>> changes;
    const auto writeOwner = [&]() {
        bool bOk = true;
        for (const auto& change : changes) {
            // After a failure bOk stops the remaining statements. A change of -2 calls dropWords
            // with 2.
            bOk = bOk && (change.first < 0 ? dropWords(connection, sOwner, change.second, -change.first)
                                           : addWords(connection, sOwner, change.second, change.first));
        }
        changes.clear();
        return bOk;
    };
    // The map is sorted by key and each key begins with owner and line break, so an owner's words
    // stand together and one pass can write owner by owner.
    for (const auto& entry : pending) {
        const size_t nBreak = entry.first.find('\n');
        const std::string sEntryOwner = entry.first.substr(0, nBreak);
        // The lambda reads sOwner by reference, so the finished owner's changes must be written
        // before the name moves on. At the first entry there are none yet and it returns true.
        if (sEntryOwner != sOwner && !writeOwner())
            return false;
        sOwner = sEntryOwner;
        if (entry.second != 0)
            changes[entry.second].push_back(entry.first.substr(nBreak + 1));
    }
    return writeOwner();
}

bool KXSearchIndex::rebuild(KXSqlConnection& connection, std::string& sError)
{
    if (!connection.execute("DELETE FROM search_words")) {
        sError = connection.lastError();
        return false;
    }
    // In batches by key, so neither engine holds a result open while it writes.
    std::map<std::string, std::map<std::string, int64_t>> counts; // owner -> word -> pages
    // Keys from 0 on are read, as the query asks for those above this value.
    int64_t nAfter = -1;
    for (;;) {
        KXSqlStatement stmt = connection.prepare(
            "SELECT key, id, owner_id, title, plain_text FROM pages WHERE key > ?1 ORDER BY key LIMIT 500");
        stmt.bind(1, nAfter);
        struct Row {
            std::string id, owner, title, text;
        };
        std::vector<Row> rows;
        while (stmt.next()) {
            Row row;
            nAfter = stmt.integer(0);
            stmt.readText(1, row.id);
            stmt.readText(2, row.owner);
            stmt.readText(3, row.title);
            stmt.readText(4, row.text);
            rows.push_back(std::move(row));
        }
        // next() ends the loop on an error as well as at the end; without this check a broken read
        // would pass for the last batch and leave a partial vocabulary.
        if (stmt.failed()) {
            sError = connection.lastError();
            return false;
        }
        if (rows.empty())
            break;
        std::vector<std::pair<std::string, std::string>> grams;
        for (const Row& row : rows) {
            const PageText page{&row.title, &row.text};
            // wordsOf gives a word once per page, so this counts pages and not occurrences.
            for (const std::string& sWord : wordsOf(page))
                ++counts[row.owner][sWord];
            if (connection.engine() == KXSqlConnection::PostgreSQL)
                grams.emplace_back(row.id, gramsOf(connection, page));
        }
        if (!writeGrams(connection, std::move(grams))) {
            sError = connection.lastError();
            return false;
        }
    }
    for (const auto& owner : counts) {
        // One statement per page count, over all the owner's words of that count.
        std::map<int64_t, std::vector<std::string>> byCount;
        for (const auto& word : owner.second)
            byCount[word.second].push_back(word.first);
        for (const auto& group : byCount) {
            if (!addWords(connection, owner.first, group.second, group.first)) {
                sError = connection.lastError();
                return false;
            }
        }
    }
    return true;
}

// Appends to words without clearing it, and on failure the rows read so far stay in it.
bool KXSearchIndex::wordsOfLength(KXSqlConnection& connection, const std::string& sOwnerId, size_t nMinChars,
                                  size_t nMaxChars, std::vector<std::pair<std::string, int64_t>>& words)
{
    KXSqlStatement stmt = connection.prepare(
        "SELECT word, notes FROM search_words WHERE owner_id = ?1 AND length(word) BETWEEN ?2 AND ?3");
    stmt.bind(1, sOwnerId).bind(2, int64_t(nMinChars)).bind(3, int64_t(nMaxChars));
    std::string sWord;
    while (stmt.next()) {
        stmt.readText(0, sWord);
        words.emplace_back(sWord, stmt.integer(1));
    }
    return !stmt.failed();
}

// The return value tells whether the query worked, bHolds what it found. bHolds is false after an
// error too, so look at the return value first.
bool KXSearchIndex::holdsWord(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sWord,
                              bool& bHolds)
{
    KXSqlStatement stmt = connection.prepare("SELECT 1 FROM search_words WHERE owner_id = ?1 AND word = ?2");
    stmt.bind(1, sOwnerId).bind(2, sWord);
    bHolds = stmt.next();
    return !stmt.failed();
}
