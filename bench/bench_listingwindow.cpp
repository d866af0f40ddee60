// A deep window of a folder listing against its first window, on a folder of 100,000
// notes (KX_BENCH_WINDOW_NOTES sizes it), every answer computed (no answer cache): the
// window at 99,000 read by the cursor the window before it gave ("next"), against
// start=0, each 1,000 notes, one client on a kept connection, in the same run. The
// window at 99,000 by start alone (an OFFSET) is reported beside it. SQLite, and
// PostgreSQL when it is installed (a throwaway cluster, as the tests use).
//
//   serverListingWindow          SQLite: cursor window at 99,000 vs start=0
//   serverListingWindowOffset    SQLite: start=99000 vs start=0
//   serverListingWindowPostgres  PostgreSQL: cursor window at 99,000 vs start=0
//   serverListingWindowOffsetPostgres
#include "bench/kxbenchpostgres.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestlongfolder.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int WindowLength = 1000;

struct Target {
    int port = 0;
    std::string token;
    std::string first;   // the path of the window at 0
    std::string cursor;  // ... at the deep place, by cursor
    std::string offset;  // ... by start
};

std::map<std::string, Target> targets;

std::string get(const Target& target, const std::string& sPath, int* pStatus = nullptr)
{
    httplib::Client http("127.0.0.1", target.port);
    http.set_read_timeout(60, 0);
    const httplib::Result result = http.Get(sPath.c_str(), {{"token", target.token}});
    if (pStatus)
        *pStatus = result ? result->status : 0;
    return result ? result->body : std::string();
}

QJsonObject dataOf(const std::string& sBody)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sBody)).object().value("data").toObject();
}

// The paths of the three windows; the deep one by cursor must hold what the one by
// start holds.
bool prepareTarget(KXLocalNoteService& service, const KXTestLongFolder& big, int nNotes, Target& target)
{
    target.port = service.port();
    target.token = big.token.toStdString();
    const std::string sFolder = "/documents?folder=" + big.folder.toStdString();
    const std::string sLength = "&length=" + std::to_string(WindowLength);
    const int nDeep = nNotes - 1000;
    target.first = sFolder + "&start=0" + sLength;
    target.offset = sFolder + "&start=" + std::to_string(nDeep) + sLength;
    const QString sNext = dataOf(get(target, sFolder + "&start=" + std::to_string(nDeep - WindowLength) + sLength))
                              .value("next").toString();
    target.cursor = sFolder + "&cursor=" + sNext.toStdString() + sLength;
    const QJsonArray byCursor = dataOf(get(target, target.cursor)).value("documents").toArray();
    const QJsonArray byStart = dataOf(get(target, target.offset)).value("documents").toArray();
    if (sNext.isEmpty() || byCursor.isEmpty() || byCursor != byStart) {
        std::fprintf(stderr, "bench: the window by cursor is not the window by start\n");
        return false;
    }
    return true;
}

void timeRequests(benchmark::State& state, const std::string& sTarget, std::string Target::*path)
{
    const Target& target = targets[sTarget];
    httplib::Client http("127.0.0.1", target.port);
    http.set_keep_alive(true);
    http.set_read_timeout(60, 0);
    const httplib::Headers headers{{"token", target.token}};
    // The first answers warm the connection and the database's pages for the timed ones.
    for (int i = 0; i < 3; ++i)
        http.Get((target.*path).c_str(), headers);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const httplib::Result result = http.Get((target.*path).c_str(), headers);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result || result->status != 200) {
            state.SkipWithError("a request failed");
            break;
        }
    }
}

void addComparison(const char* sName, const std::string& sTarget, std::string Target::*deep)
{
    benchmark::RegisterBenchmark((std::string(sName) + "/baseline").c_str(), [sTarget](benchmark::State& state) {
        timeRequests(state, sTarget, &Target::first);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark((std::string(sName) + "/ours").c_str(), [sTarget, deep](benchmark::State& state) {
        timeRequests(state, sTarget, deep);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
}

// Prepares the service's data, starts it without an answer cache and reads the paths.
bool startTarget(KXLocalNoteService& service, int nNotes, const std::string& sName)
{
    KXTestLongFolder big;
    if (!service.prepare(QString(), {"--cache-bytes", "0"}) || !big.write(service, nNotes) || !service.restart()) {
        std::fprintf(stderr, "bench: the %s service did not start: %s\n", sName.c_str(), qPrintable(service.lastError()));
        return false;
    }
    return prepareTarget(service, big, nNotes, targets[sName]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int nNotes = qEnvironmentVariableIsSet("KX_BENCH_WINDOW_NOTES")
                           ? qEnvironmentVariableIntValue("KX_BENCH_WINDOW_NOTES") : 100000;
    if (nNotes < 3 * WindowLength) {
        std::fprintf(stderr, "bench: KX_BENCH_WINDOW_NOTES must be at least %d\n", 3 * WindowLength);
        return 1;
    }
    KXLocalNoteService sqlite;
    if (!startTarget(sqlite, nNotes, "sqlite"))
        return 1;
    addComparison("serverListingWindow", "sqlite", &Target::cursor);
    addComparison("serverListingWindowOffset", "sqlite", &Target::offset);

    KXBenchPostgres cluster;
    KXLocalNoteService postgres;
    const bool bPostgres = cluster.start(false) && startTarget(postgres, nNotes, "postgres");
    if (bPostgres) {
        addComparison("serverListingWindowPostgres", "postgres", &Target::cursor);
        addComparison("serverListingWindowOffsetPostgres", "postgres", &Target::offset);
    } else {
        std::fprintf(stderr, "bench: PostgreSQL is not installed or did not start; only SQLite runs\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    postgres.stop();
    sqlite.stop();
    cluster.stop();
    return 0;
}
