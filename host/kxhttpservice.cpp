/*
 * Builds an address under the configured base and passes the request to KXNoteHttpsService, whose
 * result code it returns unchanged.
 */
#include "host/kxhttpservice.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxnotehttpsservice.h"

QString KXHttpService::baseUrl()
{
    QString base = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::BaseUrl);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

int KXHttpService::sendbyHttpPost(const QString& path, const QString& body, QString& answer,
                                  bool bJson, const QString& extra, int timeout)
{
    QString relative = path;
    // baseUrl() already ends in a slash, so "/a/b" and "a/b" both become the base plus "a/b".
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return KXNoteHttpsService::request("POST", baseUrl() + relative, extra, body.toUtf8(), answer, timeout,
                                       bJson ? QByteArray("application/json") : QByteArray());
}
