// A worker round trip (enqueue a folder listing, cmdFinished received on the interface
// thread) against a bare QNetworkAccessManager GET of the same address with the same
// token header: against the local note service, and against the scripted test server
// (same listing text), where the network wait is small and the worker's own cost shows.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "bench/kxbenchsupport.h"
#include "service/kxnoteviewwidget_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <cstdio>

namespace {

// The worker is declared after the two servers, so it is destroyed before them. As in the
// constructor, a failed step leaves ok false and the benchmarks skip.
struct Fixture {
    KXLocalNoteService service;
    KXScriptedHttpServer scripted;
    std::unique_ptr<KXNoteViewWidgetPrivate> worker;
    QString rootId;
    QString listingUrl;
    bool ok = false;

    Fixture()
    {
        if (!service.start(QStringLiteral("demo"))) {
            std::fprintf(stderr, "%s\n", qPrintable(service.lastError()));
            return;
        }
        service.setModuleSettings();
        KXNoteDataBase::instance()->initMemoryDB();
        worker = std::make_unique<KXNoteViewWidgetPrivate>(nullptr);
        worker->setUserName(QStringLiteral("alice"));
        // The worker gets its user name and table before resetUserInfo(), and the user is read
        // only after that call.
        worker->setTable(KXNoteDataBase::instance()->getTable(QStringLiteral("notes")));
        worker->resetUserInfo();
        const auto user = KXNoteViewWidgetPrivate::currentUser();
        // No user gives an empty root ID, which makes ok false below.
        rootId = user ? user->stringValue(QStringLiteral("app_folder_id")) : QString();
        ok = !rootId.isEmpty();
        // The ID is percent-encoded so that characters such as & or + in it can't change the
        // query. The address is relative, because the base differs between the two servers.
        listingUrl = QStringLiteral("documents?folder=") + QString::fromLatin1(QUrl::toPercentEncoding(rootId));
        if (ok)
            ok = startScripted();
    }

    // The scripted server answers with the service's own listing of the root folder.
    bool startScripted()
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(service.baseUrl() + listingUrl));
        request.setRawHeader("token", KXNoteViewWidgetPrivate::currentToken().toUtf8());
        QEventLoop loop;
        QNetworkReply* reply = nam.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The body is stored just as received, so both servers hand the worker and the bare GET
        // the same text.
        scripted.addJson("GET", QStringLiteral("documents"), reply->readAll());
        // Deleting directly is fine here, since the loop has ended and no signal handler of the
        // reply is running.
        delete reply;
        return scripted.start();
    }

    // Points the module at one server or the other.
    QString useBase(bool bScripted)
    {
        const QString base = bScripted ? scripted.baseUrl() : service.baseUrl();
        // The base address is a setting of the whole process, so it must be switched before a
        // request is made. Returning it lets the bare GET use the very same server.
        IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, base);
        return base;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_WorkerRoundTrip(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("local note service not available");
        return;
    }
    // The argument comes from Arg() in the registration: 0 is the local note service, 1 the
    // scripted server.
    f.useBase(state.range(0) != 0);
    QEventLoop loop;
    int res = 0;
    // The loop is the receiver, so the connection ends with it and the shared worker can't call a
    // lambda whose locals are gone. Queued delivery runs the lambda on this thread, and a result
    // that arrives before exec() waits in the event queue, so the quit isn't lost.
    QObject::connect(f.worker.get(), &KXNoteViewWidgetPrivate::cmdFinished, &loop,
                     [&](int, int nRes, QVariant) { res = nRes; loop.quit(); }, Qt::QueuedConnection);
    for (auto _ : state) {
        auto cmd = makeCommand(KXNoteViewWidgetPrivate::CmdListFolder);
        cmd->sText1 = f.rootId;
        f.worker->enqueue(cmd);
        // Only one command is under way at a time, so the time is that of a single round trip and
        // not of a filled queue.
        loop.exec();
        if (res != 0)
            state.SkipWithError("listing failed");
    }
}

void BM_BareGet(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("local note service not available");
        return;
    }
    QNetworkAccessManager nam;
    // useBase() runs while the address is being put together, so switching the server and building
    // the request can't get out of step.
    QNetworkRequest request(QUrl(f.useBase(state.range(0) != 0) + f.listingUrl));
    request.setRawHeader("token", KXNoteViewWidgetPrivate::currentToken().toUtf8());
    for (auto _ : state) {
        QEventLoop loop;
        QNetworkReply* reply = nam.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Reading the body belongs to the timed work, but it isn't parsed. The gap to the worker's
        // time therefore includes what the worker does with the listing.
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || body.isEmpty())
            state.SkipWithError("get failed");
        reply->deleteLater();
    }
}

} // namespace

// Real time is needed here: most of a round trip is spent waiting in the event loop or on other
// threads, which this thread's CPU time would miss.
BENCHMARK(BM_WorkerRoundTrip)->Name("listFolderRoundTrip/ours")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareGet)->Name("listFolderRoundTrip/baseline")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_WorkerRoundTrip)->Name("listFolderRoundTripScripted/ours")->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareGet)->Name("listFolderRoundTripScripted/baseline")->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    // The worker and the servers stop while the application still exists.
    return KXBench::run(argc, argv, [] {
        // The worker goes first, so neither server stops while it could still be sending a
        // request.
        fixture().worker.reset();
        fixture().service.stop();
        fixture().scripted.stop();
    });
}
