/*
 * Writes a batch of notes to the service over HTTP, each in two chained requests: a POST creates
 * the document, then a PUT fills its page using the page id from the first answer. A note holds
 * one of the parallel slots across both requests, and the end of its save starts the next note in
 * that slot. The first failure stops further notes from starting, while requests already sent run
 * to their end before finished is emitted.
 */
#include "tests/support/kxcorpusimporter.h"

#include "tests/support/kxtesthttpclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// A page of a new note starts at this version; its first save names it.
const int firstPageVersion = 1;
// One request may take this long before it counts as failed.
const int requestTimeoutMs = 60000;
} // namespace

KXCorpusImporter::KXCorpusImporter(const QString& sBaseUrl, const QString& sToken, QObject* pParent)
    : QObject(pParent), m_baseUrl(sBaseUrl), m_token(sToken)
{
}

// Call it only when no batch is running: replies in flight carry indexes into the lists replaced
// here. With an empty list finished(true) is emitted before this returns, so connect to it first.
void KXCorpusImporter::start(const QVector<Note>& notes, int nParallel)
{
    m_notes = notes;
    m_stored = QVector<Stored>(notes.size());
    m_error.clear();
    m_nNext = 0;
    m_nRunning = 0;
    m_bFinished = false;
    // next() advances m_nNext itself; 3 notes with nParallel 8 start three requests, and an
    // nParallel below 1 counts as 1.
    for (int i = 0; i < qMax(1, nParallel) && m_nNext < m_notes.size(); ++i)
        next();
    settle();
}

void KXCorpusImporter::next()
{
    if (!m_error.isEmpty() || m_nNext >= m_notes.size())
        return;
    ++m_nRunning;
    create(m_nNext++);
}

QNetworkReply* KXCorpusImporter::send(const QByteArray& verb, const QString& sPath, const QByteArray& body,
                                      const QByteArray& contentType)
{
    // The paths passed in have no leading slash, so the base URL must end with one.
    QNetworkRequest request(QUrl(m_baseUrl + sPath));
    request.setRawHeader("token", m_token.toUtf8());
    // A connection per request, as KXTestHttpClient does: on a reused one each body would
    // wait for the delayed acknowledgement of its headers.
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A timeout aborts the reply, which still emits finished, so the slot is released through the
    // ordinary failure path.
    request.setTransferTimeout(requestTimeoutMs);
    return m_manager.sendCustomRequest(request, verb, body);
}

void KXCorpusImporter::create(int nIndex)
{
    const Note& note = m_notes.at(nIndex);
    QNetworkReply* pReply = send("POST", QStringLiteral("documents"),
                                 KXTestHttpClient::form({{QStringLiteral("folder_id"), note.folderId},
                                                         {QStringLiteral("title"), note.title}}),
                                 "application/x-www-form-urlencoded");
    connect(pReply, &QNetworkReply::finished, this, [this, pReply, nIndex] { onCreated(pReply, nIndex); });
}

void KXCorpusImporter::save(int nIndex)
{
    const Note& note = m_notes.at(nIndex);
    const QJsonObject page{{QStringLiteral("title"), note.title},
                           {QStringLiteral("body"), note.body},
                           {QStringLiteral("version"), firstPageVersion}};
    QNetworkReply* pReply = send("PUT", QStringLiteral("page-api/") + KXTestHttpClient::segment(m_stored.at(nIndex).pageId),
                                 QJsonDocument(page).toJson(QJsonDocument::Compact), "application/json");
    connect(pReply, &QNetworkReply::finished, this, [this, pReply, nIndex] { onSaved(pReply, nIndex); });
}

// Success is judged by the "status" field of the JSON answer, not by the HTTP code. A body that is
// not a JSON object reads as empty, giving errCode -1 and the network error text. Only the first
// failure's message is kept.
QJsonObject KXCorpusImporter::dataOf(QNetworkReply* pReply, int nIndex, const char* sStep)
{
    pReply->deleteLater();
    const QByteArray body = pReply->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (answer.value(QStringLiteral("status")).toString() == QLatin1String("SUCCESS"))
        return answer.value(QStringLiteral("data")).toObject();
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("%1 of \"%2\" (%3): HTTP %4, errCode %5, %6")
                      .arg(QLatin1String(sStep), m_notes.at(nIndex).title)
                      .arg(pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                      .arg(answer.value(QStringLiteral("errCode")).toInt(-1))
                      .arg(answer.isEmpty() ? pReply->errorString() : answer.value(QStringLiteral("message")).toString());
    }
    return QJsonObject();
}

void KXCorpusImporter::onCreated(QNetworkReply* pReply, int nIndex)
{
    const QJsonObject data = dataOf(pReply, nIndex, "creating the note");
    // Results go in by index, so they match the order of the notes whatever order the replies
    // arrive in.
    m_stored[nIndex].documentId = data.value(QStringLiteral("id")).toString();
    m_stored[nIndex].pageId = data.value(QStringLiteral("page_id")).toString();
    if (data.isEmpty() || !m_error.isEmpty()) {
        --m_nRunning;
        settle();
        return;
    }
    save(nIndex);
}

void KXCorpusImporter::onSaved(QNetworkReply* pReply, int nIndex)
{
    const QJsonObject data = dataOf(pReply, nIndex, "saving the page");
    m_stored[nIndex].body = data.value(QStringLiteral("body")).toString();
    m_notes[nIndex].body.clear();   // sent; the service's copy is what counts from here
    --m_nRunning;
    next();
    settle();
}

void KXCorpusImporter::settle()
{
    // With 5 notes and 3 slots, a failure of the first leaves two running; when both end,
    // finished(false) is emitted and the last two notes are not sent.
    if (m_bFinished || m_nRunning > 0 || (m_error.isEmpty() && m_nNext < m_notes.size()))
        return;
    // Set before the emit, because a slot may call start() again, and setting it afterwards would
    // mark the new batch as finished.
    m_bFinished = true;
    emit finished(m_error.isEmpty());
}
