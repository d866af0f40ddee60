/*
 * Records usage events: send() stamps each one with the page last given to setCurrentPage(), keeps
 * it in a bounded list and, if an event file is set, appends a line to it. The page must therefore
 * be set before the events that belong to it. One mutex covers page, list and file write, so
 * threads sharing an object write their lines whole and in order.
 */
#include "host/kxmeridian.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxprivatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

const int kRecentEvents = 500;

struct KXPageArea
{
    int page;
    const char* area;
};

// A page missing here has no area, so its events get an empty full id.
const KXPageArea kPageAreas[] = {
    {14, "NoteMain"},
    {15, "NoteShareMe"},
    {16, "NoteMyShare"},
    {17, "NoteTrash"},
};

// Keeps a hostile name from breaking the one-line, tab-separated event file.
QString fieldText(QString sText)
{
    for (QChar& c : sText) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return sText;
}

void appendLine(const QString& sPath, const KXUsageEvent& event)
{
    QFile file;
    // A failed open loses only the file line; the event stays in memory and send() still returns
    // 0.
    if (!KXPrivateFile::openForAppend(file, sPath))
        return;
    // Without a known area the short name stands in for the full id.
    const QString sId = event.fullId.isEmpty() ? event.name : event.fullId;
    // Page 14, name "Open" and flag true give the time, 14, kxVault_NoteMain_Open and true; extra
    // is not written.
    const QString sLine = event.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                          + QLatin1Char('\t') + QString::number(event.page) + QLatin1Char('\t')
                          + fieldText(sId) + QLatin1Char('\t')
                          + (event.flag ? QLatin1String("true") : QLatin1String("false"))
                          + QLatin1Char('\n');
    file.write(sLine.toUtf8());
}

} // namespace

KxMeridian::KxMeridian() = default;

QString KxMeridian::areaOfPage(int page)
{
    for (const KXPageArea& entry : kPageAreas) {
        if (entry.page == page)
            return QLatin1String(entry.area);
    }
    return QString();
}

QString KxMeridian::fullId(int page, const QString& name)
{
    const QString sArea = areaOfPage(page);
    if (sArea.isEmpty())
        return QString();
    return QStringLiteral("kxVault_") + sArea + QLatin1Char('_') + name;
}

int KxMeridian::setCurrentPage(int page)
{
    QMutexLocker locker(&m_mutex);
    m_page = page;
    return 0;
}

int KxMeridian::send(const QString& name, const QString& extra, bool flag)
{
    const QString sPath = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::EventFile);
    QMutexLocker locker(&m_mutex);
    KXUsageEvent event;
    event.page = m_page;
    event.name = name;
    event.fullId = fullId(m_page, name);
    event.extra = extra;
    event.flag = flag;
    event.time = QDateTime::currentDateTime();
    m_recent.append(event);
    // The 501st event pushes out the oldest.
    if (m_recent.size() > kRecentEvents)
        m_recent.removeFirst();
    if (!sPath.isEmpty())
        appendLine(sPath, event);
    return 0;
}

int KxMeridian::currentPage() const
{
    QMutexLocker locker(&m_mutex);
    return m_page;
}

QList<KXUsageEvent> KxMeridian::recentEvents() const
{
    QMutexLocker locker(&m_mutex);
    // The caller gets its own list and can walk it without the lock.
    return m_recent;
}

void KxMeridian::clearRecent()
{
    QMutexLocker locker(&m_mutex);
    m_recent.clear();
}
