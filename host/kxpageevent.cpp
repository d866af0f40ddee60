/*
 * Turns a text line from the page's script console into a typed event, or rejects it. The line
 * passes the length and prefix tests, then the address checks, and only then the JSON parser. The
 * address checks compare against the editor's base folder and can also be called on their own. No
 * state is kept between calls, and the caller's event is written only on success.
 */
#include "host/kxpageevent.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString bridgePrefix = QStringLiteral("kxnote:");

struct EventName
{
    const char* name;
    KXPageEvent::Kind kind;
};

const EventName eventNames[] = {
    {"loaded", KXPageEvent::Loaded},
    {"titleChanged", KXPageEvent::TitleChanged},
    {"saved", KXPageEvent::Saved},
    {"tokenInvalid", KXPageEvent::TokenInvalid},
    {"error", KXPageEvent::Error},
    {"dirty", KXPageEvent::Dirty},
};

KXPageEvent::Kind kindOf(const QString& name)
{
    for (const EventName& e : eventNames) {
        if (name == QLatin1String(e.name))
            return e.kind;
    }
    return KXPageEvent::None;
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// A member that is absent is fine; one of the wrong type spoils the event.
bool textMember(const QJsonObject& obj, const char* key, QString* out, bool* present = nullptr)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    // JSON null counts as absent, while "title":"" counts as present, so a cleared title differs
    // from one not sent.
    if (present)
        *present = !v.isUndefined() && !v.isNull();
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    *out = v.toString();
    return true;
}

} // namespace

bool KXPageEvent::fromConsole(const QString& message, const QString& sourceId, const QUrl& pageUrl,
                              const QUrl& editorBase, KXPageEvent* evt)
{
    if (message.size() > maxMessageLength || !message.startsWith(bridgePrefix))
        return false;
    // The page must lie below the editor's folder; the script that logged the line need only share
    // its origin.
    if (!isUnderBase(pageUrl, editorBase) || !sameOrigin(QUrl(sourceId), editorBase))
        return false;
    return fromJson(message.midRef(bridgePrefix.size()).toUtf8(), evt);
}

bool KXPageEvent::fromJson(const QByteArray& json, KXPageEvent* evt)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    // Filled locally, so a bad member or unknown event name leaves *evt untouched.
    KXPageEvent parsed;
    QString name;
    if (!textMember(obj, "event", &name) || !textMember(obj, "pageId", &parsed.pageId)
        || !textMember(obj, "title", &parsed.title, &parsed.hasTitle) || !textMember(obj, "reason", &parsed.reason)
        || !textMember(obj, "message", &parsed.message) || !textMember(obj, "updatedAt", &parsed.updatedAt)
        || !textMember(obj, "preview", &parsed.preview, &parsed.hasPreview))
        return false;
    parsed.kind = kindOf(name);
    if (parsed.kind == None)
        return false;
    *evt = parsed;
    return true;
}

bool KXPageEvent::sameOrigin(const QUrl& a, const QUrl& b)
{
    // Without the host test, two file: addresses with no host would match each other.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

bool KXPageEvent::isUnderBase(const QUrl& url, const QUrl& base)
{
    if (!sameOrigin(url, base))
        return false;
    QString folder = base.path(QUrl::FullyEncoded);
    // The closing slash stops base "/page" from accepting "/pages/x"; the bare "/page" is then
    // refused too.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = url.path(QUrl::FullyEncoded);
    // "/page/../secret" must not pass as a page below "/page/".
    if (path.contains(QLatin1String("/../")) || path.contains(QLatin1String("/./")))
        return false;
    return path.startsWith(folder);
}
