/*
 * Each call looks its bound up in the application settings anew and falls back to a built-in
 * default.
 */
#include "service/kxnotelimits.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"

namespace KXNoteLimits {
namespace {

qint64 setting(int nType, qint64 nDefault)
{
    bool bOk = false;
    const qint64 n = IKXSingleton<kxAppInfo>::getInstance()->appInfo(nType).toLongLong(&bOk);
    // Missing, non-numeric, zero and negative settings all give the default.
    return bOk && n > 0 ? n : nDefault;
}

} // namespace

qint64 listBytes()
{
    return setting(kxAppInfo::MaxListBytes, 32LL * 1024 * 1024);
}

int listItems()
{
    // Capped before narrowing: 3000000000 becomes INT_MAX, where a bare cast could turn negative.
    return int(qMin<qint64>(setting(kxAppInfo::MaxListItems, 100000), INT_MAX));
}

int treeFolders()
{
    return int(qMin<qint64>(setting(kxAppInfo::MaxTreeFolders, 100000), INT_MAX));
}

int treeDepth()
{
    // A setting of 0 means 64 levels, not an unlimited walk.
    return int(qMin<qint64>(setting(kxAppInfo::MaxTreeDepth, 64), INT_MAX));
}

void report(const char* sWhat, qint64 nLimit)
{
    KXLog::write(KXLog::Level::Info, QStringLiteral("The service sent more than %1 %2; the rest was not read")
                        .arg(nLimit).arg(QLatin1String(sWhat)));
}

} // namespace KXNoteLimits
