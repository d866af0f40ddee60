/*
 * Connects the note search to SQLite's FTS5: install registers a tokenizer and the SQL function
 * kx_search_match on a connection. FTS5 calls tokenize both for stored text and for the phrases of
 * a query, and the two outputs must agree for anything to be found. For a candidate row,
 * searchMatch lets addTerm join the positions of each term's phrases and feeds the places to the
 * KXSearchMatch in the caller's Row. columnSizes stands apart and decodes the column lengths FTS5
 * has stored.
 */
#include "server/kxsearchtokenizer.h"

#include "server/kxsearchtokens.h"

#include <sqlite3.h>

#include <limits>

// The code that binds a Row must give this same type string, else sqlite3_value_pointer returns
// null and searchMatch reports an error.
const char* const KXSearchTokenizer::PointerType = "kx_search_row";
const char* const KXSearchTokenizer::Name = "kx_search";

using KXSearchTokens::Chars;

namespace {

// The tokenizer keeps no state: any non-null handle serves.
char tokenizerState;

int createTokenizer(void*, const char**, int, Fts5Tokenizer** ppOut)
{
    *ppOut = reinterpret_cast<Fts5Tokenizer*>(&tokenizerState);
    return SQLITE_OK;
}

// Nothing to free: the handle is the address of a static.
void deleteTokenizer(Fts5Tokenizer*) {}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// Tokens of up to three characters, written into a buffer of the tokenizer's own.
class TokenWriter
{
public:
    TokenWriter(const Chars& chars, const std::vector<size_t>& offsets, void* pCtx, TokenCallback xToken)
        : m_chars(chars), m_offsets(offsets), m_ctx(pCtx), m_token(xToken) {}

    int emit(size_t nFrom, size_t nCount, int nFlags)
    {
        size_t nBytes = 0;
        for (size_t i = nFrom; i < nFrom + nCount; ++i)
            nBytes += encode(m_chars[i], m_buffer + nBytes);
        // The token's text is the folded character, but the offsets are bytes of the original
        // text, as folding can change a character's byte length. The offsets hold one entry more
        // than the characters, so nFrom + nCount is valid at the end of the text.
        return m_token(m_ctx, nFlags, m_buffer, int(nBytes), int(m_offsets[nFrom]), int(m_offsets[nFrom + nCount]));
    }
    int emitFiller(size_t nAt)
    {
        static const char filler = '\x01';
        return m_token(m_ctx, 0, &filler, 1, int(m_offsets[nAt]), int(m_offsets[nAt + 1]));
    }

private:
    static size_t encode(char32_t c, char* pOut) { return KXSearchTokens::encodeUtf8(c, pOut); }

    const Chars& m_chars;
    const std::vector<size_t>& m_offsets;
    void* m_ctx;
    TokenCallback m_token;
    // Three characters of at most four bytes need 12.
    char m_buffer[16];
};

int tokenize(Fts5Tokenizer*, void* pCtx, int nFlags, const char* pText, int nText, TokenCallback xToken)
{
    std::vector<size_t> offsets;
    const Chars chars = KXSearchTokens::folded(std::string(pText, size_t(std::max(nText, 0))), &offsets);
    const size_t n = chars.size();
    TokenWriter writer(chars, offsets, pCtx, xToken);
    int rc = SQLITE_OK;
    if (nFlags & FTS5_TOKENIZE_QUERY) {
        // A phrase of the query: its trigrams in a row, or a short term's gram.
        if (n > 0 && n <= KXSearchTokens::ShortTermChars)
            return writer.emit(0, n, 0);
        // "notes" gives "not", "ote" and "tes" at successive positions. An empty text gives no
        // token and still succeeds.
        for (size_t i = 0; rc == SQLITE_OK && i + 2 < n; ++i)
            rc = writer.emit(i, 3, 0);
        return rc;
    }
    for (size_t i = 0; rc == SQLITE_OK && i < n; ++i) {
        // The first token at a character gets flag 0 and moves FTS5 on by one position; the others
        // are colocated and stay there. Folded "qt is" gives at 0 "qt ", "q" and "qt"; at 1 "t i";
        // at 2 " is"; at 3 "i" and "is"; at 4 the filler: five characters, five positions. Without
        // this, positions would stop being character offsets.
        int nNext = 0;
        if (i + 2 < n) {
            rc = writer.emit(i, 3, 0);
            nNext = FTS5_TOKEN_COLOCATED;
        }
        if (rc == SQLITE_OK && KXSearchTokens::startsWord(chars, i)) {
            rc = writer.emit(i, 1, nNext);
            nNext = FTS5_TOKEN_COLOCATED;
            if (rc == SQLITE_OK && i + 1 < n && KXSearchTokens::kindOf(chars[i + 1]) != KXSearchTokens::Kind::Blank)
                rc = writer.emit(i, 2, nNext);
        }
        if (rc == SQLITE_OK && nNext == 0)
            rc = writer.emitFiller(i);
    }
    return rc;
}

// A walk along one phrase's positions in the row, (column << 32) + offset ascending.
struct PositionWalk {
    Fts5PhraseIter iter;
    int column = -1;
    int offset = 0;
    int64_t at = 0; // the position it stands at; pastLast after the last
    bool started = false;
};
// Greater than any real position, so the loop in walkTo ends on it and it never equals a wanted
// one.
const int64_t pastLast = std::numeric_limits<int64_t>::max();

// Moves the walk on to its first position at or after nWanted.
int walkTo(const Fts5ExtensionApi* pApi, Fts5Context* pFts, int nPhrase, PositionWalk& walk, int64_t nWanted)
{
    // The first read waits until the walk is needed, so a phrase whose predecessors already failed
    // to line up in this row is not read.
    if (!walk.started) {
        walk.started = true;
        const int rc = pApi->xPhraseFirst(pFts, nPhrase, &walk.iter, &walk.column, &walk.offset);
        if (rc != SQLITE_OK)
            return rc;
        // FTS5 reports the end with a negative column. Column 1, offset 5 becomes 4294967301, so
        // all of column 0 sorts before column 1.
        walk.at = walk.column < 0 ? pastLast : (int64_t(walk.column) << 32) + walk.offset;
    }
    while (walk.at < nWanted) {
        pApi->xPhraseNext(pFts, &walk.iter, &walk.column, &walk.offset);
        walk.at = walk.column < 0 ? pastLast : (int64_t(walk.column) << 32) + walk.offset;
    }
    return SQLITE_OK;
}

// Every place of one term in the row: where the first trigram of its cover stands and
// every other one at its offset from there in the same column (for a short term, each
// position of its gram). The walks only ever go forward.
int addTerm(const Fts5ExtensionApi* pApi, Fts5Context* pFts, const KXSearchQuery::Term& term, size_t nTerm,
            KXSearchMatch& match)
{
    // Kept per thread so that its memory serves row after row; assign resets every walk.
    static thread_local std::vector<PositionWalk> walks;
    const std::vector<KXSearchQuery::Cover>& cover = term.cover;
    walks.assign(cover.size(), PositionWalk());
    // Needs a cover with at least one entry; the place of that entry counts as the term's start.
    int rc = walkTo(pApi, pFts, cover[0].phrase, walks[0], 0);
    while (rc == SQLITE_OK && walks[0].at != pastLast) {
        const int64_t nStart = walks[0].at;
        bool bHolds = true;
        for (size_t k = 1; k < cover.size() && bHolds && rc == SQLITE_OK; ++k) {
            // With cover offsets 0 and 3, a start at 10 needs the second phrase at exactly 13.
            // Starts ascend, so the wanted position of each walk ascends too and no walk has to go
            // back.
            const int64_t nWanted = nStart + cover[k].offset;
            rc = walkTo(pApi, pFts, cover[k].phrase, walks[k], nWanted);
            bHolds = walks[k].at == nWanted;
        }
        if (rc == SQLITE_OK && bHolds) {
            const auto column = (nStart >> 32) == 0 ? KXSearchMatch::Title : KXSearchMatch::Body;
            match.add(nTerm, column, uint32_t(nStart & 0xffffffff));
        }
        // Moves on by one position only, so overlapping places of a term are found as well.
        if (rc == SQLITE_OK)
            rc = walkTo(pApi, pFts, cover[0].phrase, walks[0], nStart + 1);
    }
    return rc;
}

void searchMatch(const Fts5ExtensionApi* pApi, Fts5Context* pFts, sqlite3_context* pCtx, int nVal,
                 sqlite3_value** apVal)
{
    void* pValue = nVal == 1 ? sqlite3_value_pointer(apVal[0], KXSearchTokenizer::PointerType) : nullptr;
    auto* pRow = static_cast<KXSearchTokenizer::Row*>(pValue);
    if (!pRow) {
        sqlite3_result_error(pCtx, "kx_search_match needs the search's row", -1);
        return;
    }
    const KXSearchQuery& query = pRow->match.query();
    // The phrase numbers in each term's cover index FTS5's own phrases, so a different count means
    // they would point at the wrong ones.
    if (query.isEmpty() || pApi->xPhraseCount(pFts) != query.phraseCount()) {
        sqlite3_result_error(pCtx, "kx_search_match: not the query of this search", -1);
        return;
    }
    // Cleared first, so an error on the way out doesn't leave the previous row's answer standing.
    pRow->hasRow = false;
    pRow->match.begin();
    int rc = SQLITE_OK;
    for (size_t i = 0; rc == SQLITE_OK && i < query.terms().size(); ++i)
        rc = addTerm(pApi, pFts, query.terms()[i], i, pRow->match);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(pCtx, rc);
        return;
    }
    const bool bHit = pRow->match.finish(0, 0, pRow->facts, pRow->weights.data());
    pRow->rowid = pApi->xRowid(pFts);
    // rowid is written for a miss too; hasRow tells whether the Row's contents count.
    pRow->hasRow = bHit;
    sqlite3_result_int(pCtx, bHit ? 1 : 0);
}

fts5_api* fts5Of(sqlite3* pDb)
{
    fts5_api* pApi = nullptr;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(pDb, "SELECT fts5(?1)", -1, &pStmt, nullptr) == SQLITE_OK) {
        // FTS5 hands out its API by writing through this pointer during the step, and only when
        // the type string is exactly this one. If the statement can't be prepared, pApi stays null
        // and install returns false.
        sqlite3_bind_pointer(pStmt, 1, static_cast<void*>(&pApi), "fts5_api_ptr", nullptr);
        sqlite3_step(pStmt);
    }
    sqlite3_finalize(pStmt);
    return pApi;
}

} // namespace

bool KXSearchTokenizer::install(sqlite3* pDb)
{
    fts5_api* pApi = fts5Of(pDb);
    static fts5_tokenizer tokenizer{createTokenizer, deleteTokenizer, tokenize};
    return pApi && pApi->xCreateTokenizer(pApi, Name, nullptr, &tokenizer, nullptr) == SQLITE_OK
           && pApi->xCreateFunction(pApi, "kx_search_match", nullptr, searchMatch, nullptr) == SQLITE_OK;
}

bool KXSearchTokenizer::columnSizes(const std::string& sSizes, uint32_t& nTitle, uint32_t& nBody)
{
    // SQLite's varints: seven bits a byte, high bit set on all but the last, most
    // significant first; a ninth byte gives all its eight bits.
    const auto* p = reinterpret_cast<const unsigned char*>(sSizes.data());
    const size_t n = sSizes.size();
    size_t i = 0;
    uint64_t sizes[2] = {0, 0};
    for (uint64_t& nSize : sizes) {
        uint64_t nValue = 0;
        for (int nByte = 0;; ++nByte) {
            // Running out of bytes returns before nTitle and nBody are touched.
            if (i >= n)
                return false;
            const unsigned char c = p[i++];
            if (nByte == 8) {
                nValue = (nValue << 8) | c;
                break;
            }
            // The bytes 0x81 0x00 0x05 read as title 128 (1 shifted by seven, plus 0) and body 5.
            nValue = (nValue << 7) | (c & 0x7f);
            if (!(c & 0x80))
                break;
        }
        nSize = nValue;
    }
    nTitle = uint32_t(sizes[0]);
    nBody = uint32_t(sizes[1]);
    // Bytes left over also give false, though both sizes have been written by then.
    return i == n;
}
