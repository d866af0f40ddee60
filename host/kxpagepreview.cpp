/*
 * Fetches a note over HTTP and shows it as read-only rich text. A new address or token starts a
 * fetch, which cancels the one before, shows the loading text and sends a GET. The finished reply
 * is sorted into a reason, its title and body are taken from the JSON, and finish() stores the
 * outcome, draws it and emits the signals. Drawing relies only on the stored reason, code, title
 * and body, so these must be set first. A fetch counter and the current reply pointer keep results
 * of an abandoned fetch from reaching the view.
 */
#include "host/kxpagepreview.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxnotehttpsservice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

const int defaultTimeoutSecs = 60;
// Marks a reply that was aborted for its size, so that onReplyFinished() can tell this from a
// network failure.
const char tooLargeProperty[] = "kxTooLarge";

struct ReasonText
{
    KXPagePreview::Reason reason;
    const char* text;
};

// The texts are only marked for translation here and looked up when shown, so they follow a later
// language change.
const ReasonText reasonTexts[] = {
    {KXPagePreview::Loading, QT_TRANSLATE_NOOP("KXPagePreview", "Loading...")},
    {KXPagePreview::TokenRefused,
     QT_TRANSLATE_NOOP("KXPagePreview", "Your sign-in was refused. The note loads again as soon as a new one arrives.")},
    {KXPagePreview::HttpError, QT_TRANSLATE_NOOP("KXPagePreview", "The note could not be loaded (HTTP %1).")},
    {KXPagePreview::NetworkError, QT_TRANSLATE_NOOP("KXPagePreview", "The note service could not be reached.")},
    {KXPagePreview::BadAnswer,
     QT_TRANSLATE_NOOP("KXPagePreview", "The note service sent an answer that could not be read.")},
    {KXPagePreview::Refused, QT_TRANSLATE_NOOP("KXPagePreview", "The note could not be loaded (error %1).")},
    {KXPagePreview::TooLarge, QT_TRANSLATE_NOOP("KXPagePreview", "The note is too large to preview.")},
    {KXPagePreview::InvalidAddress, QT_TRANSLATE_NOOP("KXPagePreview", "The note page address is not valid.")},
};

// The code goes in only where the text has a %1. A reason without a row, such as NoReason, gives
// an empty text.
QString reasonText(KXPagePreview::Reason reason, int code)
{
    for (const ReasonText& r : reasonTexts) {
        if (r.reason == reason) {
            const QString text = QCoreApplication::translate("KXPagePreview", r.text);
            return text.contains(QLatin1String("%1")) ? text.arg(code) : text;
        }
    }
    return QString();
}

bool headerSafe(const QString& value)
{
    // A line break inside a header value would end the header and let the rest pass as another
    // one.
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'));
}

} // namespace

KXPagePreview::KXPagePreview(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("KXPagePreview"));
    setReadOnly(true);
    // A clicked link must not replace the note in this view or open elsewhere by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    m_net = new QNetworkAccessManager(this);
}

QString KXPagePreview::noticeText()
{
    return tr("Read-only preview: the page editor is not available on this machine.");
}

void KXPagePreview::openPage(const QUrl& apiUrl, const QString& pageId, const QString& token)
{
    m_apiUrl = apiUrl;
    m_pageId = pageId;
    m_token = token;
    fetch();
}

void KXPagePreview::setToken(const QString& token)
{
    m_token = token;
    // Before openPage() and after showInvalidAddress() there is no address, so the token is only
    // kept. Otherwise the note is fetched again, even if it is already shown.
    if (m_apiUrl.isValid() && m_reason != InvalidAddress)
        fetch();
}

void KXPagePreview::showInvalidAddress()
{
    // Comes first, so that a running fetch or a queued refusal cannot replace the message later.
    dropReply();
    m_apiUrl = QUrl();
    m_hasPage = false;
    m_reason = InvalidAddress;
    render();
}

void KXPagePreview::retranslate()
{
    // Builds the texts anew from the stored state, without a new request.
    render();
}

QVariant KXPagePreview::loadResource(int type, const QUrl&)
{
    // A non-null answer keeps the document from reading the resource itself.
    if (type == QTextDocument::ImageResource) {
        // One transparent pixel stands in for each picture the note body names, so displaying a
        // note does not load its images.
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QString::fromLatin1("");
}

void KXPagePreview::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        render();
    QTextBrowser::changeEvent(event);
}

void KXPagePreview::fetch()
{
    dropReply();
    m_hasPage = false;
    m_reason = Loading;
    m_clock.start();
    render();
    const int seq = ++m_fetchSeq;
    if (!headerSafe(m_token)) {
        // Reported from the event loop, as a refused answer would be.
        QMetaObject::invokeMethod(this, [this, seq]() {
            if (seq == m_fetchSeq)
                finish(TokenRefused);
        }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(m_apiUrl);
    request.setRawHeader("token", m_token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // A redirect would carry the token header to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The note is neither read from a cache nor written to one, so a reload shows what the service
    // holds now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const int secs = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::RequestTimeout).toInt();
    // The setting is in seconds; missing, non-numeric, zero or negative values give 60, that is
    // 60000 ms. The limit applies to a transfer that makes no progress, not to its total length.
    request.setTransferTimeout(1000 * (secs > 0 ? secs : defaultTimeoutSecs));
    QNetworkReply* reply = m_net->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > maxReplyBytes) {
            // Must be set before abort(), because abort() emits finished() and the handler reads
            // this mark.
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { onReplyFinished(reply); });
}

void KXPagePreview::dropReply()
{
    // Also cancels a refusal still waiting in the event loop, which has no reply to abort.
    ++m_fetchSeq;
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Must precede abort(), whose finished() signal would otherwise report the dropped fetch as a
    // failure.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void KXPagePreview::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Cleared before finish(), because a receiver of its signals may start a new fetch, which must
    // not find the old reply.
    m_reply = nullptr;
    // Stays 0 when no HTTP answer came. Size is tested first, since a reply cut off by the limit
    // may already carry status 200. Redirects are not followed, so a 302 ends as HttpError with
    // that number.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property(tooLargeProperty).toBool() || reply->size() > maxReplyBytes)
        finish(TooLarge);
    else if (status == KXNoteHttpsService::code(KXNoteHttpsService::Result::Unauthorized))
        finish(TokenRefused);
    else if (status == 0)
        finish(NetworkError);
    else if (status != 200)
        finish(HttpError, status);
    else if (!readPage(reply->readAll()))
        finish(m_code ? Refused : BadAnswer, m_code);
    else
        finish(NoReason);
}

bool KXPagePreview::readPage(const QByteArray& answer)
{
    // Tells the caller why reading failed: a non-zero code means the service refused, 0 that the
    // answer made no sense.
    m_code = 0;
    // Text that is not JSON gives an empty object, so it fails the status test with code 0 and
    // ends as BadAnswer; an errCode of 12 would end as Refused.
    const QJsonObject envelope = QJsonDocument::fromJson(answer).object();
    if (envelope.value(QLatin1String("status")).toString() != QLatin1String("SUCCESS")) {
        m_code = envelope.value(QLatin1String("errCode")).toInt();
        return false;
    }
    const QJsonObject data = envelope.value(QLatin1String("data")).toObject();
    const QJsonValue title = data.value(QLatin1String("title"));
    const QJsonValue body = data.value(QLatin1String("body"));
    // Title and body may each be missing or null and then become empty, but a value of another
    // type or an empty data object spoils the answer.
    if (data.isEmpty() || !(title.isString() || title.isNull() || title.isUndefined())
        || !(body.isString() || body.isNull() || body.isUndefined()))
        return false;
    m_title = title.toString();
    m_body = body.toString();
    return true;
}

void KXPagePreview::finish(Reason reason, int code)
{
    // State is stored and drawn before the signals go out, so receivers find the view up to date
    // and may start another fetch.
    m_reason = reason;
    m_code = code;
    m_hasPage = reason == NoReason;
    render();
    KXPageEvent evt;
    evt.pageId = m_pageId;
    if (reason == NoReason) {
        evt.kind = KXPageEvent::Loaded;
        evt.title = m_title;
        evt.hasTitle = true;
    } else {
        // Only a refused token gets its own kind, which tells the host that a new one is needed;
        // other failures go out as Error.
        evt.kind = reason == TokenRefused ? KXPageEvent::TokenInvalid : KXPageEvent::Error;
    }
    emit pageEvent(evt);
    emit pageLoadFinished(reason == NoReason, m_clock.elapsed());
}

void KXPagePreview::render()
{
    clear();
    if (m_reason == NoReason && !m_hasPage)
        return;
    QTextCursor cursor(document());
    // An invalid address shows its message alone, without the preview notice.
    if (m_reason != InvalidAddress) {
        cursor.insertHtml(QStringLiteral("<p style=\"color:#8D5A00; background-color:#FFF6E0;\">%1</p>")
                              .arg(noticeText().toHtmlEscaped()));
    }
    if (!m_hasPage) {
        cursor.insertHtml(QStringLiteral("<p>%1</p>").arg(reasonText(m_reason, m_code).toHtmlEscaped()));
        return;
    }
    // A title made only of spaces is treated as missing.
    const QString title = m_title.trimmed().isEmpty() ? tr("No Title") : m_title;
    // The title is plain text and is escaped, so "<b>" in it appears literally, while the body is
    // taken as HTML.
    cursor.insertHtml(QStringLiteral("<h2>%1</h2>").arg(title.toHtmlEscaped()));
    cursor.insertBlock();
    // The body is parsed on its own, so its markup cannot restyle the notice above.
    cursor.insertFragment(QTextDocumentFragment::fromHtml(m_body, document()));
    // Brings the view back to the top, so a long note opens at its beginning.
    moveCursor(QTextCursor::Start);
}
