// A page's versions after 1,000 saves of a note of about 100 KB, each a small edit, each
// kept as a version (the service runs with --version-merge-seconds 0, every version kept):
//
//   versionsGrowth   what the versions take in the data file (their tables and indexes,
//                    SQLite's dbstat) vs the note's size (the sizes ride on the manual
//                    times, a byte a nanosecond, so the ratio is theirs)
//   versionsFileGrowth  the whole data file's growth over the saves vs the note's size: the
//                    search index grows by about as much again with or without versions
//   versionsList     GET pages/<id>/versions (the first 20) vs GET page-api/<id>
//   versionsOpen     GET pages/<id>/versions/<n>, every version in turn, vs GET page-api/<id>
//   versionsOpenDeepest  the version with the longest chain of deltas (number 1) vs the page
//
// One client on a kept connection, answers cache off, SQLite; in the same run. It also
// prints what the versions would take kept as whole compressed copies instead.
#include "server/kxnoteversioncodec.h"
#include "server/kxsqlconnection.h"
#include "tests/support/kxlocalnoteservice.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

const int Saves = 1000;
const size_t NoteBytes = 100 * 1024;

struct Setup {
    int port = 0;
    std::string token;
    std::string page;      // GET page-api/<id>
    std::string list;      // GET pages/<id>/versions
    std::string versions;  // pages/<id>/versions/ + number
    int count = 0;         // versions kept
    double noteBytes = 0;
    double versionBytes = 0;
    double growthBytes = 0;
};

Setup setup;

std::string noteBody(std::mt19937& random)
{
    static const char* const words[] = {"meeting", "plan", "review", "budget", "draft", "travel", "旅行", "计划",
                                        "会议", "the", "and", "with", "design", "report", "website", "notes"};
    std::string sBody;
    for (int n = 0; sBody.size() < NoteBytes; ++n) {
        sBody += n % 25 == 0 ? "<h2>Part " + std::to_string(n) + "</h2><p>" : "<p>";
        for (int w = 0; w < 14; ++w)
            sBody += std::string(words[random() % 16]) + ' ';
        sBody += std::to_string(n) + "</p>";
    }
    return sBody;
}

// A small edit: a word changed, added or taken away somewhere, at a paragraph's start.
void edit(std::string& sBody, std::mt19937& random, int nSave)
{
    size_t nAt = sBody.find("<p>", random() % sBody.size());
    nAt = (nAt == std::string::npos ? sBody.find("<p>") : nAt) + 3;
    if (nSave % 3 == 2)
        sBody.erase(nAt, sBody.find(' ', nAt) + 1 - nAt);
    else
        sBody.insert(nAt, "edit" + std::to_string(nSave) + ' ');
}

QJsonObject dataOf(const httplib::Result& result)
{
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value("data").toObject()
                  : QJsonObject();
}

qint64 storedBytes(const KXLocalNoteService& service)
{
    qint64 nBytes = 0;
    for (const QFileInfo& file : QDir(service.dataDir()).entryInfoList(QDir::Files))
        nBytes += file.size();
    return nBytes;
}

// The bytes of the pages of the history's tables and their indexes.
double versionBytes(const KXLocalNoteService& service)
{
    const std::string sFile = service.storageLocation().toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sFile);
    std::string sError;
    if (!connection->open(sFile, sError))
        return -1;
    KXSqlStatement stmt = connection->prepare(
        "SELECT SUM(pgsize) FROM dbstat WHERE name IN ('page_versions', 'sqlite_autoindex_page_versions_1',"
        " 'page_history', 'sqlite_autoindex_page_history_1')");
    return stmt.next() ? double(stmt.integer(0)) : -1;
}

bool save(httplib::Client& http, const httplib::Headers& headers, const std::string& sBody, int64_t& nVersion)
{
    const QJsonObject page{{"title", "Versions"}, {"body", QString::fromStdString(sBody)}, {"version", double(nVersion)}};
    const httplib::Result result = http.Put(setup.page.c_str(), headers,
                                            QJsonDocument(page).toJson(QJsonDocument::Compact).toStdString(),
                                            "application/json");
    nVersion = int64_t(dataOf(result).value("version").toDouble());
    return nVersion > 0;
}

// The note, its 1,000 saves, and the data file before and after them (the service stopped,
// so the log is in the file).
bool prepare(KXLocalNoteService& service)
{
    if (!service.start(QString(), {"--cache-bytes", "0", "--version-merge-seconds", "0"}))
        return false;
    const QJsonObject user = service.login("versions");
    setup.token = user.value("token").toString().toStdString();
    httplib::Client http("127.0.0.1", service.port());
    http.set_keep_alive(true);
    const httplib::Headers headers{{"token", setup.token}};
    const std::string sForm = "folder_id=" + user.value("app_folder_id").toString().toStdString();
    const std::string sPageId = dataOf(http.Post("/documents", headers, sForm, "application/x-www-form-urlencoded"))
                                    .value("page_id").toString().toStdString();
    setup.page = "/page-api/" + sPageId;
    setup.list = "/pages/" + sPageId + "/versions";
    setup.versions = setup.list + "/";
    std::mt19937 random(29);
    std::string sBody = noteBody(random);
    setup.noteBytes = double(sBody.size());
    int64_t nVersion = 1;
    if (!save(http, headers, sBody, nVersion) || !service.stop())
        return false;
    const qint64 nBefore = storedBytes(service);
    if (!service.restart())
        return false;
    http.stop();
    httplib::Client again("127.0.0.1", service.port());
    again.set_keep_alive(true);
    for (int n = 0; n < Saves; ++n) {
        edit(sBody, random, n);
        if (!save(again, headers, sBody, nVersion))
            return false;
    }
    const std::string sWhole = KXNoteVersionCodec::encodeWhole(sBody);
    setup.count = dataOf(again.Get(setup.list.c_str(), headers)).value("total").toInt();
    if (setup.count != Saves || !service.stop())
        return false;
    setup.growthBytes = double(storedBytes(service) - nBefore);
    setup.versionBytes = versionBytes(service);
    std::printf("versions: %d kept in %.0f bytes, %.2f times the note's %.0f (the data file grew by %.0f, %.2f times);"
                " as whole compressed copies they would take about %.0f bytes, %.1f times\n",
                setup.count, setup.versionBytes, setup.versionBytes / setup.noteBytes, setup.noteBytes,
                setup.growthBytes, setup.growthBytes / setup.noteBytes, double(sWhole.size()) * Saves,
                double(sWhole.size()) * Saves / setup.noteBytes);
    if (setup.versionBytes <= 0)
        return false;
    if (!service.restart())
        return false;
    setup.port = service.port();
    return true;
}

void timeRequests(benchmark::State& state, const std::function<std::string(int)>& path)
{
    httplib::Client http("127.0.0.1", setup.port);
    http.set_keep_alive(true);
    http.set_read_timeout(60, 0);
    const httplib::Headers headers{{"token", setup.token}};
    for (int i = 0; i < 3; ++i)
        http.Get(path(i).c_str(), headers);
    int n = 0;
    for (auto _ : state) {
        const std::string sPath = path(n++);
        const auto start = std::chrono::steady_clock::now();
        const httplib::Result result = http.Get(sPath.c_str(), headers);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result || result->status != 200 || result->body.find("\"SUCCESS\"") == std::string::npos) {
            state.SkipWithError("a request failed");
            break;
        }
    }
}

void addAgainstPage(const char* sName, std::function<std::string(int)> ours)
{
    benchmark::RegisterBenchmark((std::string(sName) + "/baseline").c_str(), [](benchmark::State& state) {
        timeRequests(state, [](int) { return setup.page; });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark((std::string(sName) + "/ours").c_str(), [ours](benchmark::State& state) {
        timeRequests(state, ours);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
}

// A size as a time, a byte a nanosecond, so the report's ratio is the sizes' ratio.
void addSize(const char* sName, double* pBytes)
{
    benchmark::RegisterBenchmark(sName, [pBytes](benchmark::State& state) {
        for (auto _ : state)
            state.SetIterationTime(*pBytes * 1e-9);
        state.counters["bytes"] = *pBytes;
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    KXLocalNoteService service;
    if (!prepare(service)) {
        std::fprintf(stderr, "bench: the service or a save failed: %s\n", qPrintable(service.lastError()));
        return 1;
    }
    addSize("versionsGrowth/baseline", &setup.noteBytes);
    addSize("versionsGrowth/ours", &setup.versionBytes);
    addSize("versionsFileGrowth/baseline", &setup.noteBytes);
    addSize("versionsFileGrowth/ours", &setup.growthBytes);
    addAgainstPage("versionsList", [](int) { return setup.list; });
    addAgainstPage("versionsOpen", [](int n) { return setup.versions + std::to_string(n % setup.count + 1); });
    addAgainstPage("versionsOpenDeepest", [](int) { return setup.versions + "1"; });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.stop();
    return 0;
}
