// The whole folder tree of 10,000 folders from the local note service into the
// navigation panel (tree endpoint, loader thread, table and tree model), against one
// GET of the same folders' JSON from a plain server and a QStandardItemModel fill.
#include "bench/kxbenchsupport.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tree/kxnotetreewidget.h"
#include "tree/kxnoteupdatethread.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtesthttpclient.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>
#include <QTimer>
#include <cstdio>

namespace {

// This is the size asked of the service's seed. The tree may hold more folders than this, so the
// benchmarks compare with Fixture::folders, the number really read.
const int kFolders = 10000;

// Set up once for both benchmarks. A step that fails leaves ok false, and the benchmarks then skip
// instead of timing an empty tree.
struct Fixture {
    KXLocalNoteService service;
    KXScriptedHttpServer plain;
    QString token;
    QString rootId;
    int folders = 0;
    bool ok = false;

    Fixture()
    {
        if (!service.start(QStringLiteral("folders %1").arg(kFolders))) {
            std::fprintf(stderr, "%s\n", qPrintable(service.lastError()));
            return;
        }
        service.setModuleSettings();
        KXBench::notesTable();
        const QJsonObject user = service.login(QStringLiteral("alice"));
        token = user.value(QStringLiteral("token")).toString();
        rootId = user.value(QStringLiteral("app_folder_id")).toString();
        // The order of the tests matters: servePlain() builds its requests from the token and the
        // root ID, so it runs only when neither is empty.
        ok = !token.isEmpty() && !rootId.isEmpty() && servePlain();
    }

    // The plain server answers one GET with every folder below the root at once.
    bool servePlain()
    {
        KXTestHttpClient http(service.baseUrl(), token);
        QJsonArray all;
        // Reads page after page until one comes back short. With a page length of 100, 250 folders
        // would come as 100, 100 and 50. A total that is an exact multiple costs one more request,
        // whose empty page ends the loop.
        for (int start = 0;; start += KXNoteUpdateThread::TreePageLength) {
            const QJsonArray page = http.get(QStringLiteral("folders/%1/tree?start=%2&length=%3")
                                                 .arg(rootId).arg(start).arg(KXNoteUpdateThread::TreePageLength))
                                        .data().value(QStringLiteral("folders")).toArray();
            for (const QJsonValue& v : page)
                all.append(v);
            if (page.size() < KXNoteUpdateThread::TreePageLength)
                break;
        }
        folders = all.size();
        plain.addJson("GET", QStringLiteral("tree"),
                      KXScriptedHttpServer::envelope(QJsonDocument(all).toJson(QJsonDocument::Compact)));
        // Too few folders means the seed or a page failed, and then the plain server isn't started
        // at all.
        return folders >= kFolders && plain.start();
    }
};

Fixture& fixture()
{
    // Built on the first call, so the slow seeding happens before a benchmark's timed loop and not
    // inside it.
    static Fixture f;
    return f;
}

void BM_PanelTree(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("local note service not available");
        return;
    }
    for (auto _ : state) {
        // The table is shared between iterations. Without this, rows of the previous run would
        // satisfy the count check below.
        KXBench::notesTable()->clear();
        KXNoteTreeWidget panel;
        panel.initTreeData(f.token, f.rootId);
        // The loader is looked up as a child of the panel, so this has to come after
        // initTreeData().
        auto* loader = panel.findChild<KXNoteUpdateThread*>();
        QEventLoop loop;
        // finished() reaches the panel queued, after every batch: complete then.
        QObject::connect(loader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
        // Quitting the loop can leave events posted but not delivered. They are handled here, so
        // the count below sees the finished state.
        QCoreApplication::processEvents();
        if (KXBench::notesTable()->recordsCount() != f.folders)
            state.SkipWithError("tree incomplete");
    }
    state.counters["folders"] = f.folders;
}

void BM_OneGetAndModel(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("local note service not available");
        return;
    }
    // Kept outside the loop, so that a connection to the plain server can be reused from one
    // iteration to the next.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(f.plain.baseUrl() + QStringLiteral("tree")));
    request.setRawHeader("token", f.token.toUtf8());
    for (auto _ : state) {
        QEventLoop loop;
        QNetworkReply* reply = nam.get(request);
        // Connecting after get() is early enough, because finished() is emitted from the event
        // loop, which runs only in exec() below.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonArray list =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toArray();
        reply->deleteLater();
        QStandardItemModel model;
        QHash<QString, QStandardItem*> byId;
        auto* root = new QStandardItem(QStringLiteral("My Notes"));
        model.appendRow(root);
        // The root goes in first, so folders directly below it find their parent. Each later
        // folder can be placed only if its parent came earlier in the list; otherwise it is
        // skipped and the size check below reports it.
        byId.insert(f.rootId, root);
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            QStandardItem* parent = byId.value(o.value(QStringLiteral("parent")).toString());
            if (!parent)
                continue;
            auto* item = new QStandardItem(o.value(QStringLiteral("name")).toString());
            parent->appendRow(item);
            byId.insert(o.value(QStringLiteral("id")).toString(), item);
        }
        // One entry more than the folders, for the root: 10,000 folders give 10,001 entries. A
        // skipped folder or a repeated ID makes the map smaller.
        if (byId.size() != f.folders + 1)
            state.SkipWithError("baseline incomplete");
    }
}

} // namespace

// Real time is measured because the loader thread and the waiting for replies would not show in
// the CPU time of the benchmark's own thread.
BENCHMARK(BM_PanelTree)->Name("folderTree10k/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneGetAndModel)->Name("folderTree10k/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    return KXBench::run<QApplication>(argc, argv, [] {
        // The fixture is a function static and would be destroyed only after main() has returned,
        // so both servers are stopped explicitly here.
        fixture().service.stop();
        fixture().plain.stop();
    });
}
