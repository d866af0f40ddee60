// Requests per second of the note service's folder listing (1,000 notes) and of a paged
// trash listing, each against cpp-httplib serving a constant JSON body of the same size
// with the same server settings, in the same run. 8 client threads with keep-alive.
#include "bench/kxceilingserver.h"
#include "server/kxnoteservicedb.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxnoteserver.h"
#include "server/kxnotetrashstore.h"
#include "server/kxnoteuserstore.h"
#include "server/kxsqltransaction.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

// Measures how many requests per second two note servers deliver compared with a constant-body
// server. setUp fills one data directory, starts a cached and an uncached server on it, and keeps
// one reference answer per path in the global fixture. Each benchmark goes through runCase, which
// picks a port, lets hammer load it and stores the best rate in rates. The benchmarks dereference
// fixture, so they can run only between setUp and tearDown. rates lives outside the fixture, which
// lets main print the comparison after tearDown has deleted it.
const int clientThreads = 8;
// One hammer call sends 8 * 100 = 800 requests.
const int requestsPerThread = 100;

// The threads must be joined before this is deleted, because destroying a joinable std::thread
// terminates the process.
struct Fixture {
    std::string dataDir;
    std::unique_ptr<KXNoteServer> service;
    std::thread serviceThread;
    // The same data without an answer cache: every answer is computed.
    std::unique_ptr<KXNoteServer> uncached;
    std::thread uncachedThread;
    std::string token;
    std::string listingPath;
    std::string trashPath = "/trashes?start=0&length=20";
    // The baseline serves exactly these bytes, and hammer compares the size of each answer with
    // them.
    std::map<std::string, std::string> bodies; // path -> answer of the service
};

Fixture* fixture = nullptr;
// Keyed "<case>-<variant>", for example "listing-computed"; main builds the same keys from their
// two halves.
std::map<std::string, double> rates;

// Writes the rows both servers answer from. The token is issued first because that call also fills
// user, whose id and root folder the rows need.
bool seed(KXNoteServiceDb& database, Fixture& f)
{
    KXNoteUserStore users(database);
    KXNoteUser user;
    int64_t nExpires = 0;
    if (users.issueToken("bench", false, 3600 * 1000, user, f.token, nExpires) != 0)
        return false;
    KXNoteServiceDb::Lease connection = database.acquire();
    // All 1,200 inserts share one write transaction, and a failed insert returns before the commit
    // is reached.
    KXSqlTransaction transaction(*connection, KXSqlTransaction::Write);
    for (int i = 0; i < 1000; ++i) {
        KXNoteRow row;
        if (!KXNoteDocumentStore::insertNote(*connection, user.id, user.rootFolderId,
                                             "Benchmark note number " + std::to_string(i), "<p>body</p>", row))
            return false;
    }
    // 200 entries against a page length of 20, so the trash answer is one page of a longer list.
    // The entries get fresh ids, so the 1,000 notes stay in the folder listing.
    for (int i = 0; i < 200; ++i) {
        if (!KXNoteTrashStore::addEntry(*connection, user.id, KXNoteUserStore::newId(), KXTrashNote,
                                        "Deleted note " + std::to_string(i), user.rootFolderId))
            return false;
    }
    f.listingPath = "/documents?folder=" + user.rootFolderId;
    return transaction.commit();
}

// The order matters: open gives the database to seed, bind settles the port, and only then does a
// thread enter run. Clients ask for port() after that.
bool setUp()
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char sTemplate[] = "/tmp/kxnote-bench-XXXXXX";
    if (!mkdtemp(sTemplate))
        return false;
    fixture = new Fixture;
    fixture->dataDir = sTemplate;
    KXNoteServerConfig config;
    // Port 0 lets the system choose a free port, so both servers can use the same config.
    config.port = 0;
    config.dataDir = fixture->dataDir;
    config.appCode = "bench-app";
    config.signKey = "bench-sign-value";
    fixture->service = std::make_unique<KXNoteServer>(config);
    std::string sError;
    if (!fixture->service->open(sError) || !seed(fixture->service->database(), *fixture)
        || !fixture->service->bind(sError)) {
        std::fprintf(stderr, "bench setup failed: %s\n", sError.c_str());
        return false;
    }
    fixture->serviceThread = std::thread([] { fixture->service->run(); });
    // Only the cache size changes. The second server opens the same directory with the same keys,
    // after seed has committed, and is called with the same token.
    config.cacheBytes = 0;
    fixture->uncached = std::make_unique<KXNoteServer>(config);
    if (!fixture->uncached->open(sError) || !fixture->uncached->bind(sError)) {
        std::fprintf(stderr, "bench setup failed: %s\n", sError.c_str());
        return false;
    }
    fixture->uncachedThread = std::thread([] { fixture->uncached->run(); });
    httplib::Client client("127.0.0.1", fixture->service->port());
    httplib::Headers headers{{"token", fixture->token}};
    for (const std::string& sPath : {fixture->listingPath, fixture->trashPath}) {
        auto result = client.Get(sPath.c_str(), headers);
        // Status 200 alone is not enough: the body must also contain the quoted word SUCCESS
        // before it becomes the reference.
        if (!result || result->status != 200 || result->body.find("\"SUCCESS\"") == std::string::npos)
            return false;
        fixture->bodies[sPath] = result->body;
    }
    return true;
}

// Both servers are stopped and joined before their shared directory is removed. The fixture goes
// last because the thread functions and the rm command read from it.
void tearDown()
{
    fixture->service->stop();
    fixture->serviceThread.join();
    fixture->uncached->stop();
    fixture->uncachedThread.join();
    std::system(("rm -rf '" + fixture->dataDir + "'").c_str());
    delete fixture;
}

// Runs the clients against host:port/path; returns requests per second.
double hammer(int nPort, const std::string& sPath, const std::string& sToken, size_t nExpectedSize)
{
    // Shared by all client threads, hence atomic. A single failure turns the whole result into
    // 0.0.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < clientThreads; ++t) {
        // Capturing by reference works because the threads are joined before this function
        // returns.
        threads.emplace_back([&] {
            // One client per thread, so each thread can reuse its own connection for its 100
            // requests.
            httplib::Client client("127.0.0.1", nPort);
            client.set_keep_alive(true);
            // Without this, small requests could be held back by Nagle's algorithm and the delay
            // would be measured too.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            const httplib::Headers headers{{"token", sToken}};
            for (int i = 0; i < requestsPerThread; ++i) {
                auto result = client.Get(sPath.c_str(), headers);
                if (!result || result->status != 200 || result->body.size() != nExpectedSize)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 800 requests in 0.4 s give 2000 requests per second.
    return failures == 0 ? clientThreads * requestsPerThread / dSeconds : 0.0;
}

// With bBaseline set the port is replaced, so bComputed has no effect then.
void runCase(benchmark::State& state, const std::string& sPath, const std::string& sName, bool bBaseline,
             bool bComputed = false)
{
    const std::string& sBody = fixture->bodies[sPath];
    // The same server settings as the service; only the work behind the answer differs.
    KXCeilingServer baseline(sBody, 16, {{"X-Content-Type-Options", "nosniff"}});
    // A throw-away query field would not do: the cache keys on the fields a listing reads.
    int nPort = bComputed ? fixture->uncached->port() : fixture->service->port();
    // Started before the timing loop, so its start-up is not measured.
    if (bBaseline)
        nPort = baseline.start();
    double dRate = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Best of the iterations: other load on the machine only ever slows a run down.
        const double dThis = hammer(nPort, sPath, fixture->token, sBody.size());
        // Rates of 1900, 2100 and 2000 leave 2100.
        dRate = dThis > dRate ? dThis : dRate;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // 0.0 is hammer's failure value. SkipWithError does not leave the loop by itself, so the
        // break is needed.
        if (dThis == 0.0) {
            state.SkipWithError("requests failed");
            break;
        }
    }
    // kxbench-report reads this counter by name and prefers it to the measured time.
    state.counters["req_per_s"] = dRate;
    state.counters["body_bytes"] = double(sBody.size());
    rates[sName] = dRate;
}

void BM_FolderListing_Baseline(benchmark::State& state) { runCase(state, fixture->listingPath, "listing-baseline", true); }
void BM_FolderListing_Service(benchmark::State& state) { runCase(state, fixture->listingPath, "listing-service", false); }
void BM_FolderListing_ServiceComputed(benchmark::State& state) { runCase(state, fixture->listingPath, "listing-computed", false, true); }
void BM_TrashPage_Baseline(benchmark::State& state) { runCase(state, fixture->trashPath, "trash-baseline", true); }
void BM_TrashPage_Service(benchmark::State& state) { runCase(state, fixture->trashPath, "trash-service", false); }
void BM_TrashPage_ServiceComputed(benchmark::State& state) { runCase(state, fixture->trashPath, "trash-computed", false, true); }

} // namespace

BENCHMARK(BM_FolderListing_Baseline)->Name("serverFolderListing/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FolderListing_Service)->Name("serverFolderListing/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// No "/baseline" partner has this name, so the ratio for computed answers comes from main below.
BENCHMARK(BM_FolderListing_ServiceComputed)->Name("serverFolderListingComputed/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrashPage_Baseline)->Name("serverTrashPage/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrashPage_Service)->Name("serverTrashPage/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrashPage_ServiceComputed)->Name("serverTrashPageComputed/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    tearDown();
    for (const char* sCase : {"listing", "trash"}) {
        // A case left out by a benchmark filter reads as 0 here, and without a baseline rate its
        // line is not printed.
        const double dBase = rates[std::string(sCase) + "-baseline"];
        const double dService = rates[std::string(sCase) + "-service"];
        const double dComputed = rates[std::string(sCase) + "-computed"];
        if (dBase > 0)
            std::printf("%s: service %.0f req/s, constant body %.0f req/s, ratio %.2f (target >= 0.50);"
                        " every answer computed: %.0f req/s, ratio %.2f\n",
                        sCase, dService, dBase, dService / dBase, dComputed, dComputed / dBase);
    }
    return 0;
}
