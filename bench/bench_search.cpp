// The note service's search by kind of text, over the large seed (notes of one user made
// of English and Chinese words from a small vocabulary, server/kxnoteseeder.cpp), at
// 100,000 and 500,000 notes (KX_BENCH_SEARCH_NOTES="N[,N...]" picks others). Each kind
// (one word, two words apart, a quoted phrase, a word part, two Chinese characters, a
// misspelling) has 20 texts; ours is the latency of search/document over HTTP on a
// keep-alive connection (first page of 20 and the total), the baseline a stock SQLite
// FTS5 index (porter unicode61, bm25 with the title weighing ten) of the same titles and
// plain texts, asked the same in the same process: the first 20 by bm25 and the count.
//
// The stock query of a kind: one word and two words: MATCH '"a" AND "b"'; a phrase:
// MATCH '"a b"'; a word part: the prefix query '"abc" *'; a misspelling: the query of the
// corrected word, the answer the user wants. Chinese: unicode61 keeps a run of Chinese
// characters as one word, so a pair inside a run would be found nowhere; as a plain index
// of Chinese text does, the reference holds every Chinese character as a word of its
// own, and a Chinese text is the phrase of its characters ('"x y"'), which finds every
// note holding it.
// Our totals of that kind must be complete: each equals the number of live notes whose
// title or plain text holds the pair (LIKE '%xy%' on the data file); a mismatch fails the row.
//
// Caches: the service's answer cache is off (every text is new to a user), both sides
// keep their SQLite connections (default page cache) as a running service does, and an
// untimed pass of every text on both sides first brings both files into the OS page
// cache they share. Each repetition of a row runs its 20 texts once in a new random
// order; the repetitions of all rows run interleaved in random order (no side always
// first); a row's time is the median of its pass. The table at the end gives, per kind
// and size, the median and p99 of all passes, the ratio of the medians and the median
// number of hits each side answered (a fast answer of nothing is no fast search).
//
// The seeded data and the reference index are kept under the build directory
// (<build>/bench-data/search-large-N, KX_BENCH_DATA_DIR moves it); 500,000 notes take
// minutes to seed the first time.
#include "server/kxnoteseeder.h"
#include "server/kxnoteserver.h"
#include "server/kxnoteservicedb.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"
#include "tests/support/kxftsreference.h"
#include "bench/kxratioreporter.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

enum class Stock { AllTerms, Phrase, Prefix };

bool isCjk(uint32_t c)
{
    return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x3040 && c <= 0x30ff)
           || (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0x20000 && c <= 0x2ffff);
}

// The text with a blank around every Chinese, Japanese or Korean character: what the
// reference index reads (each such character a word of its own).
std::string spacedCjk(const std::string& sText)
{
    std::string sOut;
    sOut.reserve(sText.size() + sText.size() / 2);
    for (size_t i = 0; i < sText.size();) {
        const unsigned char c = static_cast<unsigned char>(sText[i]);
        const size_t nBytes = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        uint32_t nCode = nBytes == 1 ? c : c & (0x7f >> nBytes);
        for (size_t k = 1; k < nBytes && i + k < sText.size(); ++k)
            nCode = (nCode << 6) | (static_cast<unsigned char>(sText[i + k]) & 0x3f);
        const bool bCjk = nBytes > 1 && isCjk(nCode);
        if (bCjk)
            sOut += ' ';
        sOut.append(sText, i, nBytes);
        if (bCjk)
            sOut += ' ';
        i += nBytes;
    }
    return sOut;
}

struct Text {
    const char* typed;
    const char* intended;   // the words the stock query is made of
};

const int textsPerKind = 20;

struct Kind {
    const char* name;       // part of the row name: search<name><size>
    const char* label;
    Stock stock;
    bool bCheckComplete;    // totals checked against a LIKE count
    Text texts[textsPerKind];
};

// All from the seed's vocabulary: its twenty English words, its Chinese words
// (会议纪要 项目计划 预算 设计评审 旅行 客户 周报 想法) and its "Generated note body".
const Kind kinds[] = {
    {"Word", "one word", Stock::AllTerms, false,
     {{"project", "project"}, {"meeting", "meeting"}, {"budget", "budget"}, {"design", "design"},
      {"review", "review"}, {"release", "release"}, {"travel", "travel"}, {"recipe", "recipe"},
      {"report", "report"}, {"customer", "customer"}, {"invoice", "invoice"}, {"garden", "garden"},
      {"schedule", "schedule"}, {"question", "question"}, {"answer", "answer"}, {"idea", "idea"},
      {"draft", "draft"}, {"summary", "summary"}, {"office", "office"}, {"holiday", "holiday"}}},
    {"TwoWords", "two words apart", Stock::AllTerms, false,
     {{"budget garden", "budget garden"}, {"meeting invoice", "meeting invoice"}, {"design holiday", "design holiday"},
      {"project summary", "project summary"}, {"review office", "review office"},
      {"release question", "release question"}, {"travel answer", "travel answer"}, {"recipe draft", "recipe draft"},
      {"report idea", "report idea"}, {"customer schedule", "customer schedule"}, {"garden project", "garden project"},
      {"invoice design", "invoice design"}, {"schedule meeting", "schedule meeting"},
      {"question budget", "question budget"}, {"answer review", "answer review"}, {"idea release", "idea release"},
      {"draft travel", "draft travel"}, {"summary recipe", "summary recipe"}, {"office report", "office report"},
      {"holiday 客户", "holiday 客户"}}},
    {"Phrase", "a quoted phrase", Stock::Phrase, false,
     {{"\"generated note\"", "generated note"}, {"\"note body\"", "note body"}, {"\"body project\"", "body project"},
      {"\"budget review\"", "budget review"}, {"\"meeting summary\"", "meeting summary"},
      {"\"design review\"", "design review"}, {"\"project meeting\"", "project meeting"},
      {"\"customer invoice\"", "customer invoice"}, {"\"travel holiday\"", "travel holiday"},
      {"\"draft report\"", "draft report"}, {"\"garden recipe\"", "garden recipe"},
      {"\"question answer\"", "question answer"}, {"\"release schedule\"", "release schedule"},
      {"\"office idea\"", "office idea"}, {"\"会议纪要 项目计划\"", "会议纪要 项目计划"}, {"\"预算 客户\"", "预算 客户"},
      {"\"review release\"", "review release"}, {"\"invoice customer\"", "invoice customer"},
      {"\"summary draft\"", "summary draft"}, {"\"holiday travel\"", "holiday travel"}}},
    {"WordPart", "a word part", Stock::Prefix, false,
     {{"proj", "proj"}, {"meet", "meet"}, {"budg", "budg"}, {"desi", "desi"}, {"revi", "revi"}, {"relea", "relea"},
      {"trav", "trav"}, {"reci", "reci"}, {"repo", "repo"}, {"custo", "custo"}, {"invo", "invo"}, {"gard", "gard"},
      {"sched", "sched"}, {"quest", "quest"}, {"answ", "answ"}, {"summ", "summ"}, {"offi", "offi"}, {"holi", "holi"},
      {"draf", "draf"}, {"gener", "gener"}}},
    // The fourteen pairs the vocabulary holds, and six it does not (reversed).
    {"CjkPair", "two Chinese characters", Stock::AllTerms, true,
     {{"会议", "会议"}, {"议纪", "议纪"}, {"纪要", "纪要"}, {"项目", "项目"}, {"目计", "目计"}, {"计划", "计划"},
      {"设计", "设计"}, {"计评", "计评"}, {"评审", "评审"}, {"预算", "预算"}, {"旅行", "旅行"}, {"客户", "客户"},
      {"周报", "周报"}, {"想法", "想法"}, {"议会", "议会"}, {"要纪", "要纪"}, {"划计", "划计"}, {"审评", "审评"},
      {"算预", "算预"}, {"户客", "户客"}}},
    {"Misspelling", "a misspelling", Stock::AllTerms, false,
     {{"projcet", "project"}, {"meetign", "meeting"}, {"budgte", "budget"}, {"desgin", "design"},
      {"reveiw", "review"}, {"relase", "release"}, {"travle", "travel"}, {"recipie", "recipe"}, {"reprot", "report"},
      {"custmer", "customer"}, {"invocie", "invoice"}, {"gardne", "garden"}, {"schedlue", "schedule"},
      {"quesiton", "question"}, {"answre", "answer"}, {"idae", "idea"}, {"drfat", "draft"}, {"summray", "summary"},
      {"offcie", "office"}, {"holdiay", "holiday"}}},
};

const char* const liveNotesSql =
    "SELECT p.title, p.plain_text FROM documents d JOIN pages p ON p.id = d.page_id"
    " WHERE d.owner_id = ?1 AND d.trashed = 0";
const char* const likeCountSql =
    "SELECT count(*) FROM documents d JOIN pages p ON p.id = d.page_id WHERE d.owner_id = ?1 AND d.trashed = 0"
    " AND (p.title LIKE ?2 ESCAPE '\\' OR p.plain_text LIKE ?2 ESCAPE '\\')";

struct Latencies {
    std::vector<double> ours;
    std::vector<double> baseline;
};

// One size of the seed: its service, its reference index and what the runs found.
struct Size {
    int nNotes = 0;
    std::string dataDir;
    std::unique_ptr<KXNoteServer> service;
    std::thread serviceThread;
    std::unique_ptr<httplib::Client> client;
    std::string token;
    std::string userId;
    sqlite3* live = nullptr;           // the data file, read-only: LIKE counts
    std::unique_ptr<KXFtsReference> reference;
    std::map<std::string, int64_t> likeCounts;    // text -> notes holding it
    std::map<std::string, int64_t> ourTotals;     // text -> our last total
    std::map<std::string, bool> approximate;      // text -> our last answer was approximate
    std::map<std::string, int64_t> referenceTotals;
    std::map<const Kind*, Latencies> latencies;
    std::map<const Kind*, std::string> faults;     // the last fault of a row
};

std::vector<std::unique_ptr<Size>> sizes;
std::mt19937 shuffler(20260105u);

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string sizeName(int nNotes)
{
    return nNotes % 1000 == 0 ? std::to_string(nNotes / 1000) + "k" : std::to_string(nNotes);
}

std::vector<std::string> words(const std::string& sText)
{
    std::vector<std::string> result;
    std::istringstream in(sText);
    for (std::string sWord; in >> sWord;)
        result.push_back(sWord);
    return result;
}

std::string stockQuery(const Kind& kind, const Text& text)
{
    switch (kind.stock) {
    case Stock::Phrase: return KXFtsReference::phrase(words(spacedCjk(text.intended)));
    case Stock::Prefix: return KXFtsReference::prefix(text.intended);
    case Stock::AllTerms: break;
    }
    // Each word a term; a Chinese one the phrase of its characters.
    std::string sQuery;
    for (const std::string& sWord : words(text.intended)) {
        const std::vector<std::string> characters = words(spacedCjk(sWord));
        sQuery += (sQuery.empty() ? "" : " AND ")
                  + (characters.size() > 1 ? KXFtsReference::phrase(characters) : KXFtsReference::quoted(sWord));
    }
    return sQuery;
}

int64_t countOf(sqlite3_stmt* stmt)
{
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_reset(stmt);
    return n;
}

// The reference index beside the seeded file, built once from the live notes' titles
// and plain texts; a file whose rows do not match is built again.
bool openReference(Size& size, std::string& sError)
{
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(size.live, "SELECT count(*) FROM documents WHERE owner_id = ?1 AND trashed = 0", -1, &count,
                       nullptr);
    sqlite3_bind_text(count, 1, size.userId.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t nLive = countOf(count);
    sqlite3_finalize(count);
    // (The name says how it reads Chinese: an index of another reading is not used.)
    const std::string sPath = size.dataDir + "/reference-fts5-cjk.db";
    size.reference = std::make_unique<KXFtsReference>();
    if (!size.reference->open(sPath, sError))
        return false;
    if (size.reference->rowCount() == nLive)
        return true;
    size.reference = std::make_unique<KXFtsReference>();
    std::remove(sPath.c_str());
    if (!size.reference->open(sPath, sError) || !size.reference->beginFill())
        return false;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(size.live, liveNotesSql, -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, size.userId.c_str(), -1, SQLITE_TRANSIENT);
    bool bOk = true;
    for (int64_t nRow = 1; bOk && sqlite3_step(stmt) == SQLITE_ROW; ++nRow) {
        const auto column = [stmt](int n) {
            const unsigned char* s = sqlite3_column_text(stmt, n);
            return s ? std::string(reinterpret_cast<const char*>(s), size_t(sqlite3_column_bytes(stmt, n))) : std::string();
        };
        bOk = size.reference->add(nRow, spacedCjk(column(0)), spacedCjk(column(1)));
    }
    sqlite3_finalize(stmt);
    if (!bOk || !size.reference->endFill(sError))
        return false;
    std::fprintf(stderr, "bench: reference index of %lld notes built in %.1f s\n", static_cast<long long>(nLive),
                 msSince(start) / 1000);
    return true;
}

bool countPairs(Size& size)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(size.live, likeCountSql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    for (const Kind& kind : kinds) {
        for (int i = 0; kind.bCheckComplete && i < textsPerKind; ++i) {
            const std::string sPattern = KXServerText::likePattern(kind.texts[i].typed);
            sqlite3_bind_text(stmt, 1, size.userId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, sPattern.c_str(), -1, SQLITE_TRANSIENT);
            size.likeCounts[kind.texts[i].typed] = countOf(stmt);
        }
    }
    sqlite3_finalize(stmt);
    return true;
}

bool setUpSize(Size& size, std::string& sError)
{
    const char* sBase = std::getenv("KX_BENCH_DATA_DIR");
    size.dataDir = std::string(sBase && *sBase ? sBase : KX_BENCH_DATA_DIR) + "/search-large-" + std::to_string(size.nNotes);
    KXNoteServerConfig config;
    config.port = 0;
    config.dataDir = size.dataDir;
    config.appCode = "bench-app";
    config.signKey = "bench-sign-value";
    config.cacheBytes = 0;
    size.service = std::make_unique<KXNoteServer>(config);
    const auto start = std::chrono::steady_clock::now();
    // The seed runs once per data directory; a kept file is used as it is.
    if (!size.service->open(sError) || !KXNoteSeeder(size.service->database()).seedLarge(size.nNotes, sError)
        || !size.service->bind(sError))
        return false;
    KXNoteUser user;
    int64_t nExpires = 0;
    if (KXNoteUserStore(size.service->database()).issueToken("alice", false, 24 * 3600 * 1000, user, size.token,
                                                             nExpires) != 0) {
        sError = "no token for alice";
        return false;
    }
    size.userId = user.id;
    Size* pSize = &size;
    size.serviceThread = std::thread([pSize] { pSize->service->run(); });
    size.client = std::make_unique<httplib::Client>("127.0.0.1", size.service->port());
    size.client->set_keep_alive(true);
    size.client->set_tcp_nodelay(true);
    size.client->set_read_timeout(300);
    const std::string sPath = size.service->database().path();
    if (sqlite3_open_v2(sPath.c_str(), &size.live, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || !openReference(size, sError) || !countPairs(size)) {
        sError = sError.empty() ? "cannot read " + sPath : sError;
        return false;
    }
    std::fprintf(stderr, "bench: %d notes in %s (ready after %.1f s)\n", size.nNotes, size.dataDir.c_str(),
                 msSince(start) / 1000);
    return true;
}

// One search through the endpoint; -1 with sFault when it failed. An incomplete answer
// is timed all the same and said in sFault.
double viaEndpoint(Size& size, const Kind& kind, const Text& text, std::string& sFault)
{
    const httplib::Params form{{"search", text.typed}, {"start", "0"}, {"length", "20"}};
    const auto start = std::chrono::steady_clock::now();
    const auto result = size.client->Post("/search/document", httplib::Headers{{"token", size.token}}, form);
    const double dMs = msSince(start);
    const QJsonObject answer = result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                                      : QJsonObject();
    if (!result || result->status != 200 || answer.value("status").toString() != QLatin1String("SUCCESS")) {
        sFault = std::string("search failed: ") + text.typed;
        return -1;
    }
    const QJsonObject data = answer.value("data").toObject();
    const int64_t nTotal = static_cast<int64_t>(data.value("total").toDouble(-1));
    const bool bApproximate = data.value("approximate").toBool();
    size.ourTotals[text.typed] = nTotal;
    size.approximate[text.typed] = bApproximate;
    const int64_t nHolding = kind.bCheckComplete ? size.likeCounts[text.typed] : 0;
    if (kind.bCheckComplete && (bApproximate ? nHolding != 0 : nTotal != nHolding)) {
        sFault = std::string("incomplete: ") + text.typed + " total " + std::to_string(nTotal)
                 + (bApproximate ? " (approximate)" : "") + ", " + std::to_string(nHolding) + " notes hold it";
    }
    return dMs;
}

double viaReference(Size& size, const Kind& kind, const Text& text, std::string& sFault)
{
    const std::string sQuery = stockQuery(kind, text);
    KXFtsReference::Answer answer;
    const auto start = std::chrono::steady_clock::now();
    const bool bOk = size.reference->search(sQuery, 20, answer, sFault);
    const double dMs = msSince(start);
    benchmark::DoNotOptimize(answer.first.data());
    size.referenceTotals[text.typed] = answer.total;
    return bOk ? dMs : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Nearest rank: the value 99 % of the samples do not exceed.
double p99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const size_t nRank = (values.size() * 99 + 99) / 100;
    return values[std::min(values.size(), std::max<size_t>(nRank, 1)) - 1];
}

std::vector<int> shuffledTexts()
{
    std::vector<int> order(textsPerKind);
    for (int i = 0; i < textsPerKind; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), shuffler);
    return order;
}

void runKind(benchmark::State& state, Size* pSize, const Kind* pKind, bool bOurs)
{
    for (auto _ : state) {
        std::vector<double> pass;
        std::string sFault;
        for (const int i : shuffledTexts()) {
            const Text& text = pKind->texts[i];
            const double dMs = bOurs ? viaEndpoint(*pSize, *pKind, text, sFault) : viaReference(*pSize, *pKind, text, sFault);
            if (dMs < 0) {
                pSize->faults[pKind] = sFault;
                state.SkipWithError(sFault.c_str());
                return;
            }
            pass.push_back(dMs);
        }
        std::vector<double>& all = bOurs ? pSize->latencies[pKind].ours : pSize->latencies[pKind].baseline;
        all.insert(all.end(), pass.begin(), pass.end());
        state.SetIterationTime(median(pass) / 1000.0);
        // An incomplete answer fails the row; its times still show in the table.
        if (!sFault.empty()) {
            pSize->faults[pKind] = sFault;
            state.SkipWithError(sFault.c_str());
        }
    }
}

// Untimed: every text once on both sides, so both files sit in the OS page cache.
void warmUp(Size& size)
{
    std::string sFault;
    for (const Kind& kind : kinds) {
        for (const Text& text : kind.texts) {
            viaEndpoint(size, kind, text, sFault);
            viaReference(size, kind, text, sFault);
        }
    }
}

// The median of the totals a side answered for the kind's texts.
double medianTotal(const std::map<std::string, int64_t>& totals, const Kind& kind)
{
    std::vector<double> values;
    for (const Text& text : kind.texts) {
        const auto it = totals.find(text.typed);
        values.push_back(it == totals.end() ? -1.0 : double(it->second));
    }
    return median(values);
}

void printSummary()
{
    std::printf("\n%-24s %6s %11s %11s %9s %11s %11s %9s %7s\n", "kind", "notes", "ours med", "ours p99", "ours hits",
                "stock med", "stock p99", "hits", "ratio");
    std::vector<std::string> faults;
    for (const auto& size : sizes) {
        for (const Kind& kind : kinds) {
            const Latencies& l = size->latencies[&kind];
            const double dBase = median(l.baseline);
            const std::string sFault = size->faults[&kind];
            std::printf("%-24s %6s %8.2f ms %8.2f ms %9.0f %8.2f ms %8.2f ms %9.0f %7.2f%s\n", kind.label,
                        sizeName(size->nNotes).c_str(), median(l.ours), p99(l.ours), medianTotal(size->ourTotals, kind),
                        dBase, p99(l.baseline), medianTotal(size->referenceTotals, kind),
                        dBase > 0 ? median(l.ours) / dBase : 0.0, sFault.empty() ? "" : "  FAILED (see below)");
            if (!sFault.empty())
                faults.push_back(std::string(kind.label) + ", " + sizeName(size->nNotes) + ": " + sFault);
        }
    }
    for (const std::string& sFault : faults)
        std::printf("FAILED %s\n", sFault.c_str());
    std::printf("\ntwo Chinese characters: our total against the live notes holding the pair (LIKE), and the"
                " stock index's count\n%-8s %6s %10s %10s %10s\n", "text", "notes", "ours", "LIKE", "stock");
    for (const auto& size : sizes) {
        for (const Kind& kind : kinds) {
            for (int i = 0; kind.bCheckComplete && i < textsPerKind; ++i) {
                const std::string sText = kind.texts[i].typed;
                const int64_t nOurs = size->ourTotals[sText], nLike = size->likeCounts[sText];
                const bool bApproximate = size->approximate[sText];
                const bool bOk = bApproximate ? nLike == 0 : nOurs == nLike;
                // Two Chinese characters fill four columns of a terminal.
                std::printf("%s     %6s %10lld %10lld %10lld  %s\n", sText.c_str(), sizeName(size->nNotes).c_str(),
                            static_cast<long long>(nOurs), static_cast<long long>(nLike),
                            static_cast<long long>(size->referenceTotals[sText]),
                            bOk ? (bApproximate ? "ok (approximate, none hold it)" : "ok") : "INCOMPLETE");
            }
        }
    }
}

std::vector<int> wantedSizes()
{
    const char* sNotes = std::getenv("KX_BENCH_SEARCH_NOTES");
    std::vector<int> result;
    std::stringstream in(sNotes && *sNotes ? sNotes : "100000,500000");
    for (std::string sPart; std::getline(in, sPart, ',');) {
        if (std::atoi(sPart.c_str()) > 0)
            result.push_back(std::atoi(sPart.c_str()));
    }
    return result;
}

bool hasOption(int argc, char** argv, const char* sOption)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(sOption, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Five repetitions per row unless told otherwise, always interleaved at random.
    std::vector<char*> args(argv, argv + argc);
    std::string sRepetitions = "--benchmark_repetitions=5";
    std::string sInterleave = "--benchmark_enable_random_interleaving=true";
    if (!hasOption(argc, argv, "--benchmark_repetitions"))
        args.push_back(&sRepetitions[0]);
    if (!hasOption(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(&sInterleave[0]);
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    for (const int nNotes : wantedSizes()) {
        sizes.push_back(std::make_unique<Size>());
        sizes.back()->nNotes = nNotes;
        std::string sError;
        if (!setUpSize(*sizes.back(), sError)) {
            std::fprintf(stderr, "bench setup failed: %s\n", sError.c_str());
            return 1;
        }
    }
    for (const auto& size : sizes) {
        warmUp(*size);
        for (const Kind& kind : kinds) {
            const std::string sName = std::string("search") + kind.name + sizeName(size->nNotes);
            for (const bool bOurs : {false, true}) {
                benchmark::RegisterBenchmark((sName + (bOurs ? "/ours" : "/baseline")).c_str(), runKind, size.get(),
                                             &kind, bOurs)
                    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
            }
        }
    }
    KXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary();
    for (const auto& size : sizes) {
        sqlite3_close(size->live);
        size->service->stop();
        size->serviceThread.join();
    }
    benchmark::Shutdown();
    return 0;
}
