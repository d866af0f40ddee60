#include "server/kxsearchphrase.h"

#include "server/kxsearchtext.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

const char* const KXSearchPhrase::PointerType = "kx_search_phrase";

namespace {

// The trigrams of the cover: the fewest, and of those the fewest with a blank at an end
// (a word's first or last letters with the blank are among the commonest trigrams of a
// text, so their lists are the longest to read).
std::vector<int> coverOffsets(const std::string& sText, const std::vector<size_t>& starts, int nLast)
{
    struct Best {
        int count = INT_MAX;
        int blanks = INT_MAX;
        int previous = -1;
    };
    const auto edgeBlank = [&](int nOffset) {
        return int(sText[starts[size_t(nOffset)]] == ' ' || sText[starts[size_t(nOffset) + 2]] == ' ');
    };
    std::vector<Best> best(size_t(nLast) + 1);
    best[0] = Best{1, edgeBlank(0), -1};
    for (int nOffset = 1; nOffset <= nLast; ++nOffset) {
        Best& here = best[size_t(nOffset)];
        for (int nPrevious = std::max(0, nOffset - 3); nPrevious < nOffset; ++nPrevious) {
            const Best& before = best[size_t(nPrevious)];
            const Best candidate{before.count + 1, before.blanks + edgeBlank(nOffset), nPrevious};
            if (candidate.count < here.count || (candidate.count == here.count && candidate.blanks < here.blanks))
                here = candidate;
        }
    }
    std::vector<int> offsets;
    for (int nOffset = nLast; nOffset >= 0; nOffset = best[size_t(nOffset)].previous)
        offsets.push_back(nOffset);
    std::reverse(offsets.begin(), offsets.end());
    return offsets;
}

KXSearchPhrase* phraseOf(sqlite3_context* pCtx, int nVal, sqlite3_value** apVal)
{
    void* pValue = nVal == 1 ? sqlite3_value_pointer(apVal[0], KXSearchPhrase::PointerType) : nullptr;
    auto* pPhrase = static_cast<KXSearchPhrase*>(pValue);
    if (!pPhrase)
        sqlite3_result_error(pCtx, "the note search's index functions need the search phrase", -1);
    return pPhrase;
}

// A walk along one phrase's positions in the row, (column << 32) + offset ascending.
// The iterator goes on from its last column and offset.
struct PositionWalk {
    Fts5PhraseIter iter;
    int column = -1;
    int offset = 0;
    int64_t at = 0; // the position it stands at; pastLast after the last
    bool started = false;
};
const int64_t pastLast = std::numeric_limits<int64_t>::max();

// Moves the walk on to its first position at or after nWanted.
int walkTo(const Fts5ExtensionApi* pApi, Fts5Context* pFts, int nPhrase, PositionWalk& walk, int64_t nWanted)
{
    if (!walk.started) {
        walk.started = true;
        const int rc = pApi->xPhraseFirst(pFts, nPhrase, &walk.iter, &walk.column, &walk.offset);
        if (rc != SQLITE_OK)
            return rc;
        walk.at = walk.column < 0 ? pastLast : (int64_t(walk.column) << 32) + walk.offset;
    }
    while (walk.at < nWanted) {
        pApi->xPhraseNext(pFts, &walk.iter, &walk.column, &walk.offset);
        walk.at = walk.column < 0 ? pastLast : (int64_t(walk.column) << 32) + walk.offset;
    }
    return SQLITE_OK;
}

// Where the text starts at an occurrence of the first trigram of the cover and every
// other trigram stands at its offset from there in the same column, the row holds the
// text there; notes too whether it does at the title's start (column 0, offset 0). The
// walks along the trigrams' positions only ever go forward, and a trigram's positions
// are read only as far as a check needs them.
int checkRow(const Fts5ExtensionApi* pApi, Fts5Context* pFts, KXSearchPhrase& phrase)
{
    const std::vector<KXSearchPhrase::Cover>& cover = phrase.cover();
    static thread_local std::vector<PositionWalk> walks;
    walks.assign(cover.size(), PositionWalk());
    phrase.rowOccurrences = 0;
    phrase.rowStartsTitle = false;
    int rc = walkTo(pApi, pFts, cover[0].phrase, walks[0], 0);
    while (rc == SQLITE_OK && walks[0].at != pastLast) {
        const int64_t nStart = walks[0].at;
        bool bHolds = true;
        for (size_t k = 1; k < cover.size() && bHolds && rc == SQLITE_OK; ++k) {
            const int64_t nWanted = nStart + cover[k].offset;
            rc = walkTo(pApi, pFts, cover[k].phrase, walks[k], nWanted);
            bHolds = walks[k].at == nWanted;
        }
        if (rc == SQLITE_OK && bHolds) {
            phrase.rowOccurrences += (nStart >> 32) == 0 ? KXSearchPhrase::TitleWeight : KXSearchPhrase::BodyWeight;
            phrase.rowStartsTitle = phrase.rowStartsTitle || nStart == 0;
        }
        if (rc == SQLITE_OK)
            rc = walkTo(pApi, pFts, cover[0].phrase, walks[0], nStart + 1);
    }
    return rc;
}

// Checks the row (once: the query asks for its answers more than once); false after
// setting an error.
bool evaluateRow(const Fts5ExtensionApi* pApi, Fts5Context* pFts, sqlite3_context* pCtx, KXSearchPhrase& phrase)
{
    if (phrase.hasRow && phrase.row == pApi->xRowid(pFts))
        return true;
    int rc = SQLITE_OK;
    if (!phrase.hasTotals) {
        sqlite3_int64 nRows = 0;
        sqlite3_int64 nTokens = 0;
        rc = pApi->xRowCount(pFts, &nRows);
        if (rc == SQLITE_OK)
            rc = pApi->xColumnTotalSize(pFts, -1, &nTokens);
        phrase.indexRows = nRows;
        phrase.averageTokens = double(nTokens) / double(nRows);
        phrase.hasTotals = rc == SQLITE_OK;
    }
    if (rc == SQLITE_OK && (phrase.cover().empty() || pApi->xPhraseCount(pFts) != phrase.phraseCount())) {
        sqlite3_result_error(pCtx, "kx_occurrences: not the query of this phrase", -1);
        return false;
    }
    phrase.hasRow = false;
    if (rc == SQLITE_OK)
        rc = checkRow(pApi, pFts, phrase);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(pCtx, rc);
        return false;
    }
    phrase.row = pApi->xRowid(pFts);
    phrase.hasRow = true;
    return true;
}

void occurrences(const Fts5ExtensionApi* pApi, Fts5Context* pFts, sqlite3_context* pCtx, int nVal,
                 sqlite3_value** apVal)
{
    KXSearchPhrase* pPhrase = phraseOf(pCtx, nVal, apVal);
    if (pPhrase && evaluateRow(pApi, pFts, pCtx, *pPhrase))
        sqlite3_result_double(pCtx, pPhrase->rowOccurrences);
}

fts5_api* fts5Of(sqlite3* pDb)
{
    fts5_api* pApi = nullptr;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(pDb, "SELECT fts5(?1)", -1, &pStmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(pStmt, 1, static_cast<void*>(&pApi), "fts5_api_ptr", nullptr);
        sqlite3_step(pStmt);
    }
    sqlite3_finalize(pStmt);
    return pApi;
}

} // namespace

KXSearchPhrase::KXSearchPhrase(const std::string& sText)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < sText.size(); ++i) {
        if ((static_cast<unsigned char>(sText[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    }
    const int nLast = int(starts.size()) - 3;
    starts.push_back(sText.size());
    if (nLast < 0) {
        m_query = KXSearchText::ftsPhrase(sText);
        return;
    }
    // One phrase per distinct trigram, joined with AND.
    std::vector<std::string> trigrams;
    for (int nOffset : coverOffsets(sText, starts, nLast)) {
        const size_t nFrom = starts[size_t(nOffset)];
        const std::string sTrigram = sText.substr(nFrom, starts[size_t(nOffset) + 3] - nFrom);
        const auto known = std::find(trigrams.begin(), trigrams.end(), sTrigram);
        m_cover.push_back(Cover{nOffset, int(known - trigrams.begin())});
        if (known == trigrams.end()) {
            m_query += trigrams.empty() ? "" : " AND ";
            m_query += KXSearchText::ftsPhrase(sTrigram);
            trigrams.push_back(sTrigram);
        }
    }
    m_phraseCount = int(trigrams.size());
}

double KXSearchPhrase::score(double dOccurrences, int64_t nRowTokens, int64_t nHits) const
{
    // FTS5's bm25, term by term in its order of operations, so the same rows tie.
    const double k1 = 1.2;
    const double b = 0.75;
    double dIdf = std::log((indexRows - nHits + 0.5) / (nHits + 0.5));
    if (dIdf <= 0.0)
        dIdf = 1e-6;
    const double D = double(nRowTokens);
    double dScore = 0.0;
    dScore += dIdf * ((dOccurrences * (k1 + 1.0)) / (dOccurrences + k1 * (1 - b + b * D / averageTokens)));
    return -1.0 * dScore;
}

bool KXSearchPhrase::install(sqlite3* pDb)
{
    fts5_api* pApi = fts5Of(pDb);
    return pApi && pApi->xCreateFunction(pApi, "kx_occurrences", nullptr, occurrences, nullptr) == SQLITE_OK;
}

bool KXSearchPhrase::columnSizes(const std::string& sSizes, int64_t& nTitleTokens, int64_t& nRowTokens)
{
    // SQLite's varints: seven bits a byte, high bit set on all but the last, most
    // significant first; a ninth byte gives all its eight bits.
    const auto* p = reinterpret_cast<const unsigned char*>(sSizes.data());
    const size_t n = sSizes.size();
    size_t i = 0;
    int64_t sizes[2] = {0, 0};
    for (int64_t& nSize : sizes) {
        uint64_t nValue = 0;
        for (int nByte = 0;; ++nByte) {
            if (i >= n)
                return false;
            const unsigned char c = p[i++];
            if (nByte == 8) {
                nValue = (nValue << 8) | c;
                break;
            }
            nValue = (nValue << 7) | (c & 0x7f);
            if (!(c & 0x80))
                break;
        }
        nSize = int64_t(nValue);
    }
    nTitleTokens = sizes[0];
    nRowTokens = sizes[0] + sizes[1];
    return i == n;
}
