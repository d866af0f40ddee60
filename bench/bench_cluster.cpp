// The note service on its two storage engines and as a team runs it: requests per second
// of a folder listing of 1,000 notes with every answer computed, and of a write mix
// (create a note, rename a folder, move a note), client threads with keep-alive. In the
// same run:
//   clusterListingSqlite       SQLite instance        vs cpp-httplib with the same body (ceiling)
//   clusterListingPostgres     PostgreSQL instance    vs the same ceiling
//   clusterListingTwoInstances two PostgreSQL instances behind nginx vs one behind nginx
//   clusterWriteMix*           the write mix on each (no target)
// Every instance runs with --threads 4, so the machine has cores to spare, and without an
// answer cache (--cache-bytes 0): the cache keys on the fields a listing reads, so a
// throw-away query field would still be answered from it, and the comparison would then
// measure nginx copying a stored answer rather than the instances.
//
// A listing on PostgreSQL keeps a worker thread and its database connection in lock-step:
// the thread waits for each round trip, the server process waits for the next one, so an
// instance serves at most 4 listings at a time whatever the clients do. 8 clients keep the
// 4 workers of one instance busy; in front of two instances (8 workers) they do not,
// because each client is also busy with nginx and with reading its 370 KB answer between
// requests. The comparison behind nginx therefore runs 16 clients on both sides, twice the
// workers of the larger set-up, the same clients and the same nginx for one and for two
// instances. Processes are not pinned to cores: the database's server processes need about
// as much CPU as the instances, and a fixed split of a shared machine would measure the
// split rather than the service.
// The PostgreSQL cases need PostgreSQL and nginx installed (scripts/setup-debian.sh);
// without them only the SQLite case runs.
#include "bench/kxbenchpostgres.h"
#include "bench/kxceilingserver.h"
#include "tests/support/kxlocalnotecluster.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int clientThreads = 8;
const int frontClientThreads = 16;   // the comparison behind nginx (see above)
const int requestsPerThread = 100;
const int notesInFolder = 1000;

// One place to send requests to: the port, the signed-in user's token and folder.
struct Target {
    int port = 0;
    std::string token;
    std::string root;
    std::string listing;   // the answer of the listing, for the ceiling and the size check
};

std::map<std::string, Target> targets;   // by case: "sqlite", "postgres", "nginx1", "nginx2"
std::map<std::string, double> rates;

bool signIn(const std::string& sBase, KXLocalNoteService& service, Target& target)
{
    KXTestHttpClient http(QString::fromStdString(sBase));
    const KXTestHttpReply reply = http.post("velSpace/getAccessTokenV2", service.tokenRequestBody("bench"));
    target.token = reply.json.value("token").toString().toStdString();
    target.root = reply.json.value("app_folder_id").toString().toStdString();
    return !target.token.empty();
}

bool seedFolder(const Target& target)
{
    httplib::Client client("127.0.0.1", target.port);
    client.set_keep_alive(true);
    // Header and form body leave in two writes; without this each waits for the delayed
    // acknowledgement of the first (40 ms a note).
    client.set_tcp_nodelay(true);
    const httplib::Headers headers{{"token", target.token}};
    for (int i = 0; i < notesInFolder; ++i) {
        const std::string sBody = "folder_id=" + target.root + "&title=Benchmark+note+number+" + std::to_string(i);
        const httplib::Result result = client.Post("/documents", headers, sBody, "application/x-www-form-urlencoded");
        if (!result || result->status != 200)
            return false;
    }
    return true;
}

bool readListing(Target& target)
{
    httplib::Client client("127.0.0.1", target.port);
    const httplib::Result result = client.Get(("/documents?folder=" + target.root).c_str(), {{"token", target.token}});
    if (!result || result->status != 200 || result->body.find("\"SUCCESS\"") == std::string::npos)
        return false;
    target.listing = result->body;
    return true;
}

// Runs the clients; each request is made by request(client, thread, n). Requests per second,
// 0 when any failed.
template <typename Request>
double hammer(int nPort, int nClients, Request request)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < nClients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", nPort);
            client.set_keep_alive(true);
            // A request's header and body leave in separate writes; without this the body
            // waits for the delayed acknowledgement of the header.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            for (int i = 0; i < requestsPerThread; ++i) {
                if (!request(client, t, i))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failures == 0 ? nClients * requestsPerThread / dSeconds : 0.0;
}

double listingRate(const Target& target, int nPort, int nClients = clientThreads)
{
    static std::atomic<int> counter{0};
    const std::string sPath = "/documents?folder=" + target.root;
    const httplib::Headers headers{{"token", target.token}};
    return hammer(nPort, nClients, [&](httplib::Client& client, int, int) {
        const httplib::Result result = client.Get((sPath + "&fresh=" + std::to_string(counter++)).c_str(), headers);
        return result && result->status == 200 && result->body.size() == target.listing.size();
    });
}

// Per thread: its own two folders; create a note, rename a folder, move the last note.
double writeMixRate(const Target& target)
{
    static std::atomic<int> serial{0};
    const httplib::Headers headers{{"token", target.token}};
    const char* form = "application/x-www-form-urlencoded";
    std::vector<std::array<std::string, 3>> state(clientThreads);  // folder A, folder B, last note
    httplib::Client setup("127.0.0.1", target.port);
    for (auto& own : state) {
        for (int k = 0; k < 2; ++k) {
            const std::string sBody = "name=mix-" + std::to_string(serial++) + "&parent=" + target.root;
            const httplib::Result result = setup.Post("/folders", headers, sBody, form);
            if (!result || result->status != 200)
                return 0.0;
            own[size_t(k)] = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                                 .value("data").toObject().value("id").toString().toStdString();
        }
    }
    return hammer(target.port, clientThreads, [&](httplib::Client& client, int t, int i) {
        auto& own = state[size_t(t)];
        const auto ok = [](const httplib::Result& result) {
            return result && result->status == 200 && result->body.find("\"errCode\":0") != std::string::npos;
        };
        if (i % 3 == 1)
            return ok(client.Put(("/folders/" + own[0] + "/rename").c_str(), headers,
                                 "name=mix-" + std::to_string(serial++), form));
        if (i % 3 == 2)
            return ok(client.Put(("/documents/" + own[2] + "/moveTo").c_str(), headers, "folderId=" + own[i % 2], form));
        const httplib::Result result = client.Post("/documents", headers, "folder_id=" + own[0] + "&title=mix", form);
        if (!ok(result))
            return false;
        own[2] = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                     .value("data").toObject().value("id").toString().toStdString();
        return true;
    });
}

// The ceiling: cpp-httplib answering the same bytes with the service's server settings,
// to the same clients. An instance with --threads 4 serves a listing on one of its 4
// workers while its 4 socket threads write the answers: 8 threads, one for each client,
// as httplib needs one per keep-alive connection (see KXCeilingServer).
double ceilingRate(const Target& target)
{
    KXCeilingServer baseline(target.listing, clientThreads, {{"X-Content-Type-Options", "nosniff"}});
    const int nPort = baseline.start();
    return nPort > 0 ? listingRate(target, nPort) : 0.0;
}

// Best of the iterations: other load on the machine only ever slows a run down.
template <typename Measure>
void runCase(benchmark::State& state, const std::string& sName, Measure measure)
{
    double dRate = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double dThis = measure();
        dRate = dThis > dRate ? dThis : dRate;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (dThis == 0.0) {
            state.SkipWithError("requests failed");
            break;
        }
    }
    state.counters["req_per_s"] = dRate;
    rates[sName] = dRate;
}

void addListing(const char* sName, const std::string& sTarget)
{
    benchmark::RegisterBenchmark((std::string(sName) + "/baseline").c_str(), [sTarget, sName](benchmark::State& state) {
        runCase(state, std::string(sName) + "-baseline", [sTarget] { return ceilingRate(targets[sTarget]); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark((std::string(sName) + "/ours").c_str(), [sTarget, sName](benchmark::State& state) {
        runCase(state, std::string(sName) + "-ours", [sTarget] {
            return listingRate(targets[sTarget], targets[sTarget].port); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

// One instance behind nginx against two, in alternating rounds (one, two, two, one, ...):
// a burst of other work on the shared machine then falls on both sides alike instead of
// on whichever ran during it. The rounds run in the baseline's entry; the entry of the
// two instances reports what its rounds measured. Best of the rounds on each side.
void addFrontComparison(const char* sName, const std::string& sOne, const std::string& sTwo)
{
    static double dTwoSeconds = 0;
    benchmark::RegisterBenchmark((std::string(sName) + "/baseline").c_str(), [sOne, sTwo, sName](benchmark::State& state) {
        double dOne = 0, dTwo = 0;
        int nRound = 0;
        for (auto _ : state) {
            double dRound[2] = {0, 0};
            double dSeconds[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const int nSide = (nRound % 2) ^ k;   // 0: one instance, 1: two
                const Target& target = targets[nSide == 0 ? sOne : sTwo];
                const auto start = std::chrono::steady_clock::now();
                dRound[nSide] = listingRate(target, target.port, frontClientThreads);
                dSeconds[nSide] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            ++nRound;
            state.SetIterationTime(dSeconds[0]);
            if (dRound[0] == 0.0 || dRound[1] == 0.0) {
                state.SkipWithError("requests failed");
                dOne = dTwo = 0;
                break;
            }
            dOne = std::max(dOne, dRound[0]);
            if (dRound[1] > dTwo) {
                dTwo = dRound[1];
                dTwoSeconds = dSeconds[1];
            }
        }
        state.counters["req_per_s"] = dOne;
        rates[std::string(sName) + "-baseline"] = dOne;
        rates[std::string(sName) + "-ours"] = dTwo;
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
    benchmark::RegisterBenchmark((std::string(sName) + "/ours").c_str(), [sName](benchmark::State& state) {
        const double dTwo = rates[std::string(sName) + "-ours"];
        for (auto _ : state)
            state.SetIterationTime(dTwoSeconds);
        if (dTwo == 0.0)
            state.SkipWithError("requests failed");
        state.counters["req_per_s"] = dTwo;
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void addWriteMix(const char* sName, const std::string& sTarget)
{
    benchmark::RegisterBenchmark((std::string(sName) + "/ours").c_str(), [sTarget, sName](benchmark::State& state) {
        runCase(state, sName, [sTarget] { return writeMixRate(targets[sTarget]); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

int main(int argc, char** argv)
{
    // A run of the SQLite cases alone (--benchmark_filter naming only them) skips the
    // PostgreSQL set-up, which takes a minute.
    // The cases run in the order they are registered, even when the other programs'
    // repetitions are interleaved: the write mix adds folders to the listed folder, and
    // the entry of the two instances reports what the baseline entry's rounds measured.
    // The rounds themselves alternate the sides (see addFrontComparison).
    bool bSqliteOnly = false;
    int nArgs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (sArg.rfind("--benchmark_filter=", 0) == 0)
            bSqliteOnly = sArg.find("Sqlite") != std::string::npos && sArg.find("Postgres") == std::string::npos
                          && sArg.find("Two") == std::string::npos;
        if (sArg.rfind("--benchmark_enable_random_interleaving", 0) != 0)
            argv[nArgs++] = argv[i];
    }
    argc = nArgs;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    KXLocalNoteService sqlite;
    const QStringList noCache{"--cache-bytes", "0"};
    const QStringList serverArgs = QStringList{"--threads", "4"} + noCache;
    if (!sqlite.start(QString(), serverArgs) || !signIn(sqlite.baseUrl().toStdString(), sqlite, targets["sqlite"])) {
        std::fprintf(stderr, "bench: the SQLite service did not start: %s\n", qPrintable(sqlite.lastError()));
        return 1;
    }
    targets["sqlite"].port = sqlite.port();
    if (!seedFolder(targets["sqlite"]) || !readListing(targets["sqlite"]))
        return 1;
    addListing("clusterListingSqlite", "sqlite");
    addWriteMix("clusterWriteMixSqlite", "sqlite");

    // PostgreSQL: one throwaway cluster for the run, as the tests use it.
    KXBenchPostgres cluster;
    KXLocalNoteService postgres;
    KXLocalNoteCluster one, two;
    bool bPostgres = !bSqliteOnly && KXLocalNoteCluster::nginxInstalled() && cluster.start(true);
    if (bPostgres && postgres.start(QString(), serverArgs)
        && signIn(postgres.baseUrl().toStdString(), postgres, targets["postgres"])) {
        targets["postgres"].port = postgres.port();
        bPostgres = seedFolder(targets["postgres"]) && readListing(targets["postgres"])
                    && one.start(postgres, 1, 4, noCache) && two.start(postgres, 2, 4, noCache);
        for (const auto& front : {std::make_pair("nginx1", one.port()), std::make_pair("nginx2", two.port())}) {
            Target& target = targets[front.first];
            target = targets["postgres"];
            target.port = front.second;
        }
    } else {
        bPostgres = false;
    }
    if (bPostgres) {
        addListing("clusterListingPostgres", "postgres");
        addFrontComparison("clusterListingTwoInstances", "nginx1", "nginx2");
        addWriteMix("clusterWriteMixPostgres", "postgres");
        addWriteMix("clusterWriteMixTwoInstances", "nginx2");
    } else {
        if (!bSqliteOnly)
            std::fprintf(stderr, "bench: PostgreSQL or nginx missing; only the SQLite cases run\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    one.stop();
    two.stop();
    postgres.stop();
    sqlite.stop();
    cluster.stop();
    const auto ratio = [](const char* sName) {
        const double dBase = rates[std::string(sName) + "-baseline"];
        return dBase > 0 ? rates[std::string(sName) + "-ours"] / dBase : 0.0;
    };
    std::printf("computed listing, SQLite: %.0f req/s, %.2fx the constant-body ceiling (target >= 0.50)\n",
                rates["clusterListingSqlite-ours"], ratio("clusterListingSqlite"));
    if (bPostgres) {
        std::printf("computed listing, PostgreSQL: %.0f req/s, %.2fx the ceiling\n", rates["clusterListingPostgres-ours"],
                    ratio("clusterListingPostgres"));
        std::printf("computed listing behind nginx: two instances %.0f req/s, one %.0f req/s, %.2fx (target >= 1.6)\n",
                    rates["clusterListingTwoInstances-ours"], rates["clusterListingTwoInstances-baseline"],
                    ratio("clusterListingTwoInstances"));
        std::printf("write mix: SQLite %.0f req/s, PostgreSQL %.0f req/s, two instances behind nginx %.0f req/s\n",
                    rates["clusterWriteMixSqlite"], rates["clusterWriteMixPostgres"], rates["clusterWriteMixTwoInstances"]);
    }
    return 0;
}
