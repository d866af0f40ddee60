#ifndef KXFTSREFERENCE_H
#define KXFTSREFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A stock full-text index to hold the note search against: SQLite FTS5 with the porter
// stemmer over unicode61 words, columns title and text, ranked by bm25 with the title
// weighing ten times the text. Build it once (a file keeps it, ":memory:" does not),
// then ask it MATCH expressions made with the helpers below.
//
//     KXFtsReference index;
//     index.open(":memory:", sError);
//     index.beginFill(); index.add(1, "Pancakes", "2 eggs, 250 ml milk"); index.endFill();
//     KXFtsReference::Answer answer;
//     index.search(KXFtsReference::allTerms({"eggs", "milk"}), 20, answer, sError);
class KXFtsReference
{
public:
    struct Answer {
        std::vector<int64_t> first;   // rowids of the best hits, best first
        int64_t total = 0;            // every hit
    };

    KXFtsReference() = default;
    ~KXFtsReference();
    KXFtsReference(const KXFtsReference&) = delete;
    KXFtsReference& operator=(const KXFtsReference&) = delete;

    // Opens (and creates) the index at sPath.
    bool open(const std::string& sPath, std::string& sError);
    // Rows the index holds; 0 for a new one.
    int64_t rowCount() const;
    // Filling runs in one transaction: a file is either complete or has no rows.
    bool beginFill();
    bool add(int64_t nRowId, const std::string& sTitle, const std::string& sText);
    bool endFill(std::string& sError);

    // The first nFirst hits of an FTS5 MATCH expression by bm25 (title 10, text 1) and
    // the number of all hits (counted by a query of its own, as a count is asked).
    bool search(const std::string& sMatch, size_t nFirst, Answer& answer, std::string& sError);

    // Expressions, every term an FTS5 string (quotes doubled), so no text is syntax.
    static std::string quoted(const std::string& sTerm);
    // "a" AND "b" AND ...
    static std::string allTerms(const std::vector<std::string>& terms);
    // "a b": the words next to each other, in that order.
    static std::string phrase(const std::vector<std::string>& words);
    // "abc" *: a word that starts with the text.
    static std::string prefix(const std::string& sStart);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_count = nullptr;
    sqlite3_stmt* m_page = nullptr;
};

#endif
