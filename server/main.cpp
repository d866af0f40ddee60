// kxnote-server: the local note service the module, the demo and the tests talk to.
#include "server/kxnoteseeder.h"
#include "server/kxnoteserver.h"
#include "server/kxnoteserverconfig.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

int fail(const std::string& sMessage)
{
    std::fprintf(stderr, "kxnote-server: %s\n", sMessage.c_str());
    return 2;
}

bool seed(KXNoteServer& server, std::string& sError)
{
    const KXNoteServerConfig& config = server.config();
    KXNoteSeeder seeder(server.database());
    if (config.seed == "demo")
        return seeder.seedDemo(sError);
    if (config.seed == "large")
        return seeder.seedLarge(config.seedCount, sError);
    if (config.seed == "folders")
        return seeder.seedFolders(config.seedCount, sError);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    KXNoteServerConfig config;
    std::string sError;
    switch (config.parseArguments(argc, argv, sError)) {
    case KXNoteServerConfig::ShowHelp:
        std::fputs(KXNoteServerConfig::usage(), stdout);
        return 0;
    case KXNoteServerConfig::Invalid:
        std::fputs(KXNoteServerConfig::usage(), stderr);
        return fail(sError);
    case KXNoteServerConfig::Run:
        break;
    }
    if (!config.loadSecrets(sError))
        return fail(sError);

    // SIGINT and SIGTERM are taken by one waiting thread, which stops the listener.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the service writes is its owner's alone.
    umask(077);

    KXNoteServer server(config);
    if (!server.open(sError))
        return fail(sError);
    if (!seed(server, sError))
        return fail(sError);
    if (!server.bind(sError))
        return fail(sError);
    std::fprintf(stderr, "kxnote-server: data in %s\n", server.database().path().c_str());
    std::fprintf(stdout, "listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    std::thread waiter([&server, stopSignals] {
        int nSignal = 0;
        sigwait(&stopSignals, &nSignal);
        server.stop();
    });
    const bool bOk = server.run();
    // Wakes the waiter when the listener ended on its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "kxnote-server: stopped\n");
    return bOk ? 0 : 1;
}
