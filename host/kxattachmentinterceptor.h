#ifndef KXATTACHMENTINTERCEPTOR_H
#define KXATTACHMENTINTERCEPTOR_H

#include <QMutex>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Gives the engine's requests for the service's attachments the token header, so the
// page's plain <img src="../attachments/<id>"> tags load; no other request gets it,
// and the token never appears in an address.
class KXAttachmentInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit KXAttachmentInterceptor(QObject* parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    // folder: "<service base>/attachments/"; an empty token sends nothing.
    void setTarget(const QUrl& folder, const QString& token);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether url names an attachment in folder (same origin, directly below it).
    static bool isAttachment(const QUrl& url, const QUrl& folder);

private:
    QMutex m_mutex;
    QUrl m_folder;
    QByteArray m_token;
};

#endif
