#ifndef KXPAGEEVENT_H
#define KXPAGEEVENT_H

#include "host/kxnotehost_global.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

// One event the note page editor reported to its host through the console bridge
// (console.log("kxnote:" + JSON)), after it passed the origin and format checks.
class KXNOTEHOST_EXPORT KXPageEvent
{
public:
    enum Kind { None, Loaded, TitleChanged, Saved, TokenInvalid, Error, Dirty };

    Kind kind = None;
    QString pageId;      // empty when the page did not name one
    QString title;
    bool hasTitle = false;
    // Error events: why ("unreachable", "timeout", "unavailable", "signin", "tooLarge", "conflict",
    // "service") and the service's own text, if any.
    QString reason;
    QString message;
    // Saved events: the saved note's time as the service wrote it, and the start of its
    // text as a folder listing shows it (hasPreview: the page said it, maybe empty).
    QString updatedAt;
    QString preview;
    bool hasPreview = false;

    // Parses a console message. Accepted only when the message carries the bridge
    // prefix, the document (pageUrl) lies under editorBase, the script that logged
    // it (sourceId) has editorBase's origin, and the JSON is an object with a known
    // "event" and text members. Anything else yields false and leaves evt alone.
    static bool fromConsole(const QString& message, const QString& sourceId, const QUrl& pageUrl,
                            const QUrl& editorBase, KXPageEvent* evt);
    // Parses the JSON object of an event (without the prefix).
    static bool fromJson(const QByteArray& json, KXPageEvent* evt);

    // Same scheme, host and port (default ports filled in).
    static bool sameOrigin(const QUrl& a, const QUrl& b);
    // Same origin and url's path lies inside base's folder.
    static bool isUnderBase(const QUrl& url, const QUrl& base);

    static const int maxMessageLength = 64 * 1024;
};

Q_DECLARE_METATYPE(KXPageEvent)

#endif
