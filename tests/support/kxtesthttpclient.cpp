/*
 * Turns asynchronous network calls into blocking ones. The verb methods all go through send(),
 * which builds the request, runs a local event loop until the reply finishes or is aborted, and
 * copies the result into a plain struct. Other events of the calling thread are also handled
 * during that wait.
 */
#include "tests/support/kxtesthttpclient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

QByteArray KXTestHttpReply::header(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

KXTestHttpClient::KXTestHttpClient(const QString& sBaseUrl, const QString& sToken)
    : m_baseUrl(sBaseUrl), m_token(sToken)
{
}

KXTestHttpReply KXTestHttpClient::get(const QString& sPath)
{
    return send("GET", sPath, QByteArray());
}

KXTestHttpReply KXTestHttpClient::post(const QString& sPath, const QByteArray& body)
{
    return send("POST", sPath, body);
}

KXTestHttpReply KXTestHttpClient::put(const QString& sPath, const QByteArray& body)
{
    return send("PUT", sPath, body);
}

KXTestHttpReply KXTestHttpClient::putJson(const QString& sPath, const QJsonObject& object)
{
    return send("PUT", sPath, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

KXTestHttpReply KXTestHttpClient::del(const QString& sPath)
{
    return send("DELETE", sPath, QByteArray());
}

void KXTestHttpClient::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Runs backwards so that a removal does not shift entries still to be checked. Names are
    // compared case-sensitively here, unlike in KXTestHttpReply::header().
    for (int i = m_headers.size() - 1; i >= 0; --i) {
        if (m_headers.at(i).first == name)
            m_headers.removeAt(i);
    }
    if (!value.isEmpty())
        m_headers.append(qMakePair(name, value));
}

KXTestHttpReply KXTestHttpClient::send(const QByteArray& verb, const QString& sPath, const QByteArray& body,
                                       const QByteArray& contentType)
{
    // Tolerant mode keeps valid escapes as they are, so "%2F" in sPath is not encoded a second
    // time.
    QNetworkRequest request(QUrl::fromEncoded((m_baseUrl + sPath).toUtf8(), QUrl::TolerantMode));
    if (!m_token.isEmpty())
        request.setRawHeader("token", m_token.toUtf8());
    // A new connection per call: on a reused one each body waits ~40 ms for a delayed
    // ACK of its headers (Nagle on the client), which makes a long test suite slow.
    request.setRawHeader("Connection", "close");
    // Applied after the token and Connection headers, so an entry with the same name replaces
    // them.
    for (const auto& header : qAsConst(m_headers))
        request.setRawHeader(header.first, header.second);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* pReply = m_manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting also emits finished, so a timeout leaves the loop the same way as an answer does.
    QObject::connect(&timer, &QTimer::timeout, pReply, &QNetworkReply::abort);
    timer.start(10000);
    loop.exec();
    KXTestHttpReply reply;
    reply.status = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reading empties the reply's buffer, so the JSON below is parsed from this copy.
    reply.body = pReply->readAll();
    for (const auto& pair : pReply->rawHeaderPairs())
        reply.headers.append(pair);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    reply.isJson = document.isObject();
    reply.json = document.object();
    pReply->deleteLater();
    return reply;
}

QByteArray KXTestHttpClient::form(const QList<QPair<QString, QString>>& fields)
{
    QByteArray text;
    for (const auto& field : fields) {
        if (!text.isEmpty())
            text.append('&');
        // Separators inside a value are escaped: "k" with "a&b" gives "k=a%26b".
        text.append(QUrl::toPercentEncoding(field.first)).append('=').append(QUrl::toPercentEncoding(field.second));
    }
    return text;
}

QString KXTestHttpClient::segment(const QString& sId)
{
    // A slash is encoded too, so "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(sId));
}
