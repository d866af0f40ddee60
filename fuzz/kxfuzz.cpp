#include "fuzz/kxfuzz.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace KXFuzz {

void setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    qputenv("KXNOTE_LOG_TARGET", "none");
    qputenv("KXNOTE_CONFIG", QDir::temp().filePath(QStringLiteral("kxfuzz-none.ini")).toLocal8Bit());
    // Local display times depend on the zone; one with a half-hour offset and summer time
    // makes the conversion's zone handling part of every run.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Australia/Adelaide");
    static int s_argc = 1;
    static char s_name[] = "kxfuzz";
    static char* s_argv[] = {s_name, nullptr};
    static QCoreApplication s_app(s_argc, s_argv);
}

QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
}

void check(bool bHolds, const char* sWhat)
{
    if (bHolds)
        return;
    std::fprintf(stderr, "kxfuzz: property broken: %s\n", sWhat);
    std::fflush(stderr);
    std::abort();
}

} // namespace KXFuzz
