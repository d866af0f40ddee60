// The note service's search over the large seed (100,000 notes of one user): median
// latency of search/document for a set of terms (common, title, rare, Chinese, two words;
// first page of 100 hits and the total) against, in the same process and on the same
// data file, (1) the same terms as one direct FTS5 MATCH query that gives the ranked first
// page and the total (every hit ranked and counted), and (2) the LIKE scan the service searched with before it had the
// index (count + first page). Also reports the index's size beside the data file's.
//
// Seeding 100,000 notes takes a while, so the seeded file is kept under the build
// directory (KX_BENCH_DATA_DIR) and reused; KX_BENCH_SEARCH_NOTES picks another size.
#include "server/kxnoteservicedb.h"
#include "server/kxnoteseeder.h"
#include "server/kxnoteserver.h"
#include "server/kxnoteuserstore.h"
#include "server/kxsearchtext.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct Term {
    const char* kind;
    const char* text;
};

const Term terms[] = {
    {"common (every note)", "generated"},
    {"title", "Note 1"},
    {"rare", "quartz"},
    {"Chinese", "项目计划"},
    {"two words", "budget review"},
};

// The previous service search: LIKE over titles and bodies, count then page.
const char* const likeCountSql =
    "SELECT COUNT(*) FROM documents d JOIN pages p ON p.id = d.page_id WHERE d.owner_id = ?1"
    " AND d.trashed = 0 AND (p.title LIKE ?2 ESCAPE '\\' OR p.plain_text LIKE ?2 ESCAPE '\\')";
const char* const likePageSql =
    "SELECT d.id, d.owner_id, d.folder_id, d.page_id, p.title, d.created_at,"
    " MAX(d.updated_at, p.updated_at) AS changed FROM documents d JOIN pages p ON p.id = d.page_id"
    " WHERE d.owner_id = ?1 AND d.trashed = 0"
    " AND (p.title LIKE ?2 ESCAPE '\\' OR p.plain_text LIKE ?2 ESCAPE '\\')"
    " ORDER BY changed DESC, d.id LIMIT 100 OFFSET 0";
// The index alone: every hit ranked; the first 100 are the page, their number the total.
const char* const ftsSql =
    "SELECT rowid FROM page_search WHERE page_search MATCH ?1 ORDER BY bm25(page_search, 10.0, 1.0)";

struct Fixture {
    std::unique_ptr<KXNoteServer> service;
    std::thread serviceThread;
    std::string token;
    std::string userId;
    sqlite3* db = nullptr;
    std::map<std::string, std::vector<double>> times; // "<side>:<term>" -> ms per run
    std::map<std::string, long long> hits;            // term -> total the service reported
};

Fixture* fixture = nullptr;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string dataDir(int nNotes)
{
    const char* sBase = std::getenv("KX_BENCH_DATA_DIR");
    std::string sDir = sBase && *sBase ? sBase : KX_BENCH_DATA_DIR;
    return sDir + "/search-large-" + std::to_string(nNotes);
}

bool setUp()
{
    const char* sNotes = std::getenv("KX_BENCH_SEARCH_NOTES");
    const int nNotes = sNotes && std::atoi(sNotes) > 0 ? std::atoi(sNotes) : 100000;
    fixture = new Fixture;
    KXNoteServerConfig config;
    config.port = 0;
    config.dataDir = dataDir(nNotes);
    config.appCode = "bench-app";
    config.signKey = "bench-sign-value";
    fixture->service = std::make_unique<KXNoteServer>(config);
    std::string sError;
    const auto seedStart = std::chrono::steady_clock::now();
    // The seed runs once per data directory; a kept file is used as it is.
    if (!fixture->service->open(sError) || !KXNoteSeeder(fixture->service->database()).seedLarge(nNotes, sError)
        || !fixture->service->bind(sError)) {
        std::fprintf(stderr, "bench setup failed: %s\n", sError.c_str());
        return false;
    }
    std::fprintf(stderr, "bench: %d notes in %s (ready after %.1f s)\n", nNotes, config.dataDir.c_str(),
                 msSince(seedStart) / 1000);
    KXNoteUser user;
    int64_t nExpires = 0;
    if (KXNoteUserStore(fixture->service->database()).issueToken("alice", false, 3600 * 1000, user,
                                                                  fixture->token, nExpires) != 0)
        return false;
    fixture->userId = user.id;
    fixture->serviceThread = std::thread([] { fixture->service->run(); });
    const std::string sPath = fixture->service->database().path();
    // The default settings, as the service's connections have them.
    return sqlite3_open_v2(sPath.c_str(), &fixture->db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
}

void reportSizes()
{
    sqlite3_stmt* stmt = nullptr;
    // dbstat: the pages of every table and index in the file.
    if (sqlite3_prepare_v2(fixture->db,
                           "SELECT SUM(pgsize), SUM(CASE WHEN name LIKE 'page_search%' THEN pgsize ELSE 0 END),"
                           " SUM(CASE WHEN name = 'pages' THEN pgsize ELSE 0 END) FROM dbstat",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        std::printf("index size: dbstat not available (%s)\n", sqlite3_errmsg(fixture->db));
        return;
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const double dAll = sqlite3_column_double(stmt, 0) / 1048576.0;
        const double dIndex = sqlite3_column_double(stmt, 1) / 1048576.0;
        const double dPages = sqlite3_column_double(stmt, 2) / 1048576.0;
        std::printf("data file %.1f MiB, of which the search index %.1f MiB (%.0f %%); the pages table %.1f MiB\n",
                    dAll, dIndex, 100.0 * dIndex / dAll, dPages);
    }
    sqlite3_finalize(stmt);
}

void tearDown()
{
    reportSizes();
    sqlite3_close(fixture->db);
    fixture->service->stop();
    fixture->serviceThread.join();
    delete fixture;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One search through the service's endpoint; -1 on a failure.
double viaEndpoint(httplib::Client& client, const Term& term)
{
    const httplib::Params form{{"search", term.text}, {"start", "0"}, {"length", "100"}};
    const auto start = std::chrono::steady_clock::now();
    auto result = client.Post("/search/document", httplib::Headers{{"token", fixture->token}}, form);
    const double dMs = msSince(start);
    if (!result || result->status != 200 || result->body.find("\"SUCCESS\"") == std::string::npos)
        return -1;
    const auto nAt = result->body.rfind("\"total\":");
    fixture->hits[term.text] = nAt == std::string::npos ? -1 : std::atoll(result->body.c_str() + nAt + 8);
    return dMs;
}

// Steps a prepared statement to its end; false on an error.
bool drain(sqlite3_stmt* stmt)
{
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

double viaIndex(const Term& term)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(fixture->db, ftsSql, -1, &stmt, nullptr);
    const std::string sPhrase = KXSearchText::ftsPhrase(term.text);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_bind_text(stmt, 1, sPhrase.c_str(), -1, SQLITE_TRANSIENT);
    const bool bOk = drain(stmt);
    const double dMs = msSince(start);
    sqlite3_finalize(stmt);
    return bOk ? dMs : -1;
}

double viaLike(const Term& term)
{
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(fixture->db, likeCountSql, -1, &count, nullptr);
    sqlite3_prepare_v2(fixture->db, likePageSql, -1, &page, nullptr);
    const std::string sPattern = KXSearchText::likeContains(term.text);
    const auto start = std::chrono::steady_clock::now();
    bool bOk = true;
    for (sqlite3_stmt* stmt : {count, page}) {
        sqlite3_bind_text(stmt, 1, fixture->userId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, sPattern.c_str(), -1, SQLITE_TRANSIENT);
        bOk = drain(stmt) && bOk;
    }
    const double dMs = msSince(start);
    sqlite3_finalize(count);
    sqlite3_finalize(page);
    return bOk ? dMs : -1;
}

enum Side { Endpoint, Index, Like };

// Each iteration runs every term nRounds times and stands for the best round's median
// term: other load on the machine only ever slows a round down.
void runSide(benchmark::State& state, Side side, const char* sKey, int nRounds)
{
    httplib::Client client("127.0.0.1", fixture->service->port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        double dBest = -1;
        for (int nRound = 0; nRound < nRounds; ++nRound) {
            std::vector<double> latencies;
            for (const Term& term : terms) {
                const double dMs = side == Endpoint ? viaEndpoint(client, term)
                                   : side == Index  ? viaIndex(term)
                                                    : viaLike(term);
                if (dMs < 0) {
                    state.SkipWithError("search failed");
                    return;
                }
                latencies.push_back(dMs);
                fixture->times[std::string(sKey) + ":" + term.text].push_back(dMs);
            }
            const double dMedian = median(latencies);
            dBest = dBest < 0 || dMedian < dBest ? dMedian : dBest;
        }
        state.SetIterationTime(dBest / 1000.0);
    }
}

void BM_SearchVsIndex_Ours(benchmark::State& state) { runSide(state, Endpoint, "endpoint", 3); }
void BM_SearchVsIndex_Baseline(benchmark::State& state) { runSide(state, Index, "index", 3); }
void BM_SearchVsLike_Ours(benchmark::State& state) { runSide(state, Endpoint, "endpoint", 3); }
void BM_SearchVsLike_Baseline(benchmark::State& state) { runSide(state, Like, "like", 2); }

} // namespace

// Warm-up rounds first: the file's pages come into the cache before anything is timed.
BENCHMARK(BM_SearchVsIndex_Baseline)->Name("warmup/index")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchVsIndex_Ours)->Name("warmup/endpoint")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchVsIndex_Baseline)->Name("serverSearchVsIndex/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchVsIndex_Ours)->Name("serverSearchVsIndex/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchVsLike_Baseline)->Name("serverSearchVsLike/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SearchVsLike_Ours)->Name("serverSearchVsLike/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    fixture->times.clear();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-22s %-16s %10s %12s %10s %10s\n", "term", "text", "hits", "endpoint ms", "index ms", "LIKE ms");
    for (const Term& term : terms) {
        const auto shown = [&term](const char* sSide) { return median(fixture->times[std::string(sSide) + ":" + term.text]); };
        std::printf("%-22s %-16s %10lld %12.2f %10.2f %10.2f\n", term.kind, term.text, fixture->hits[term.text],
                    shown("endpoint"), shown("index"), shown("like"));
    }
    tearDown();
    return 0;
}
