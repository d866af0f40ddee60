#ifndef KXPAGEPREVIEW_H
#define KXPAGEPREVIEW_H

#include "host/kxnotehost_global.h"
#include "host/kxpageevent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Read-only stand-in for the note page where the page editor cannot run: fetches the
// page from the editor's page API with the token header and shows its title and
// body as rich text under a notice. Nothing the body names (images, style sheets,
// links) is loaded or followed.
class KXNOTEHOST_EXPORT KXPagePreview : public QTextBrowser
{
    Q_OBJECT
public:
    explicit KXPagePreview(QWidget* parent = nullptr);

    // apiUrl: the page's address in the page API (GET answers the page envelope).
    void openPage(const QUrl& apiUrl, const QString& pageId, const QString& token);
    // Fetches the shown page again with a new token.
    void setToken(const QString& token);
    // Shows that the page address given to the view is unusable (stops any fetch).
    void showInvalidAddress();
    void retranslate();

    static QString noticeText();
    // Answers larger than this are refused rather than rendered.
    static const qint64 maxReplyBytes = 8 * 1024 * 1024;

signals:
    void pageEvent(const KXPageEvent& evt);
    void pageLoadFinished(bool ok, qint64 msecs);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void changeEvent(QEvent* event) override;

public:
    // What the preview shows besides a page.
    enum Reason { NoReason, Loading, TokenRefused, HttpError, NetworkError, BadAnswer, Refused, TooLarge,
                  InvalidAddress };

private:
    void fetch();
    void dropReply();
    void onReplyFinished(QNetworkReply* reply);
    bool readPage(const QByteArray& answer);
    void finish(Reason reason, int code = 0);
    void render();

    QNetworkAccessManager* m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_apiUrl;
    QString m_pageId;
    QString m_token;
    Reason m_reason = NoReason;   // NoReason with a title: the page is shown
    int m_code = 0;
    int m_fetchSeq = 0;   // a queued result of an older fetch is dropped
    bool m_hasPage = false;
    QString m_title;
    QString m_body;
    QElapsedTimer m_clock;
};

#endif
