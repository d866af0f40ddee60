#ifndef KXTESTHTTPCLIENT_H
#define KXTESTHTTPCLIENT_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>

// One answer of KXTestHttpClient. status is the HTTP status (0 when no answer came).
struct KXTestHttpReply {
    int status = 0;
    QByteArray body;
    QJsonObject json;      // the body parsed as a JSON object (empty otherwise)
    bool isJson = false;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
    // Envelope shortcuts: json "status", "errCode" and "data".
    QString envelopeStatus() const { return json.value(QStringLiteral("status")).toString(); }
    int errCode() const { return json.value(QStringLiteral("errCode")).toInt(-1); }
    QJsonObject data() const { return json.value(QStringLiteral("data")).toObject(); }
};

// Blocking HTTP calls for tests (a local event loop around QNetworkAccessManager, 10 s
// limit each). Paths are appended to the base address as given, so a test controls the
// encoding; the "token" header is sent when a token is set.
class KXTestHttpClient
{
public:
    explicit KXTestHttpClient(const QString& sBaseUrl, const QString& sToken = QString());

    void setToken(const QString& sToken) { m_token = sToken; }
    void setBaseUrl(const QString& sBaseUrl) { m_baseUrl = sBaseUrl; }
    QString token() const { return m_token; }
    // A header sent with every later call (an empty value stops sending it).
    void setHeader(const QByteArray& name, const QByteArray& value);

    KXTestHttpReply get(const QString& sPath);
    KXTestHttpReply post(const QString& sPath, const QByteArray& body);
    KXTestHttpReply put(const QString& sPath, const QByteArray& body);
    KXTestHttpReply putJson(const QString& sPath, const QJsonObject& object);
    KXTestHttpReply del(const QString& sPath);
    KXTestHttpReply send(const QByteArray& verb, const QString& sPath, const QByteArray& body,
                         const QByteArray& contentType = "application/x-www-form-urlencoded");

    // "k=v&k=v" with every key and value percent-encoded once.
    static QByteArray form(const QList<QPair<QString, QString>>& fields);
    // One percent-encoded path segment.
    static QString segment(const QString& sId);

private:
    QString m_baseUrl;
    QString m_token;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QNetworkAccessManager m_manager;
};

#endif
