#ifndef KXNOTEFRAMEEVENTS_H
#define KXNOTEFRAMEEVENTS_H

#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"

#include <QString>

// The workspace's reports to the host's usage events; each is made before the action
// it reports.
namespace KXNoteFrameEvents {

inline void send(const char* sName, bool bFlag = false)
{
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(sName), QString(), bFlag);
}

// The user entered an area: its page first, then the event.
inline void enterArea(int nPage, const char* sName)
{
    IKXSingleton<KxMeridian>::getInstance()->setCurrentPage(nPage);
    send(sName, true);
}

} // namespace KXNoteFrameEvents

#endif
