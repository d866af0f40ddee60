#ifndef KXMERIDIAN_H
#define KXMERIDIAN_H

#include "host/kxnotehost_global.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

struct KXUsageEvent
{
    int page = 0;          // page set last when the event was sent
    QString name;          // short name as sent
    QString fullId;        // "kxVault_" + area of the page + "_" + name
    QString extra;
    bool flag = false;
    QDateTime time;
};

// The host's usage-event service. Appends one line per event to the event file
// (setting EventFile) and keeps the last events in memory.
class KXNOTEHOST_EXPORT KxMeridian
{
public:
    KxMeridian();

    int setCurrentPage(int page);
    int send(const QString& name, const QString& extra, bool flag);

    // The area a page stands for ("NoteMain" for 14 …); empty for pages it does not know.
    static QString areaOfPage(int page);
    // "kxVault_" + area + "_" + name; empty when the page has no known area.
    static QString fullId(int page, const QString& name);

    int currentPage() const;
    QList<KXUsageEvent> recentEvents() const;
    void clearRecent();

private:
    mutable QMutex m_mutex;
    int m_page = 0;
    QList<KXUsageEvent> m_recent;
};

#endif
