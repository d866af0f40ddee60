/*
 * Adds the token header only when a token is set and the address passes isAttachment(); the mutex
 * keeps a request from seeing a new folder with an old token.
 */
#include "host/kxattachmentinterceptor.h"

#include "host/kxpageevent.h"

#include <QMutexLocker>

void KXAttachmentInterceptor::setTarget(const QUrl& folder, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    m_folder = folder;
    m_token = token.toUtf8();
}

bool KXAttachmentInterceptor::isAttachment(const QUrl& url, const QUrl& folder)
{
    if (!folder.isValid() || !KXPageEvent::isUnderBase(url, folder))
        return false;
    // Below /a/attachments/, the path /a/attachments/7 leaves "7" and passes, while "7/x" is
    // refused.
    const QString rest = url.path(QUrl::FullyEncoded).mid(folder.path(QUrl::FullyEncoded).size());
    return !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
}

void KXAttachmentInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QMutexLocker lock(&m_mutex);
    if (!m_token.isEmpty() && isAttachment(info.requestUrl(), m_folder))
        info.setHttpHeader("token", m_token);
}
