#ifndef KXHTTPSERVICE_H
#define KXHTTPSERVICE_H

#include "host/kxnotehost_global.h"

#include <QString>

// The host's generic HTTP service: posts to a path under the note service's base
// address (setting BaseUrl). Same threads, abort and result codes as KXNoteHttpsService.
class KXNOTEHOST_EXPORT KXHttpService
{
public:
    // path: relative to the base address ("velSpace/getAccessTokenV2").
    // body: sent as given; form-urlencoded, or JSON when bJson is true.
    // extra: empty, or one additional "name:value" header.
    // timeout: seconds; 0 or less means 60.
    static int sendbyHttpPost(const QString& path, const QString& body, QString& answer,
                              bool bJson, const QString& extra, int timeout);

    // The base address in use, always ending in '/'.
    static QString baseUrl();
};

#endif
