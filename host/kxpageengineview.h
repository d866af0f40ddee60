#ifndef KXPAGEENGINEVIEW_H
#define KXPAGEENGINEVIEW_H

#include "host/kxpageevent.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class KXAttachmentInterceptor;
class KXWebEnginePage;
class QTimer;
class QWebEngineProfile;

// The engine side of the note page: opens the editor, hands it the token once the
// document is there, and reports when the engine cannot run pages at all.
class KXPageEngineView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit KXPageEngineView(QWidget* parent = nullptr);
    ~KXPageEngineView() override;

    void openPage(const QUrl& url, const QUrl& editorBase, const QString& token, bool bReadOnly);
    // Gives the shown editor a new token; loads the page again if it never arrived.
    void handToken(const QString& token);
    void setAcceptLanguage(const QString& languages);
    // Asks the shown editor to save now (kxNoteFlush()); answer gets "clean", "saving",
    // or an empty text when no editor could be asked.
    void flush(std::function<void(const QString&)> answer);

    // The page's own language, "EN" or "ZH": handed over with the token, and at once
    // to a page that is already shown.
    void setPageLanguage(const QString& sLanguage);
    // The page's theme, "light" or "dark": handed over like the language.
    void setPageTheme(const QString& sTheme);

    // The profile every note page shares: local storage (the page's drafts) on disk in
    // a private folder of the user's data; no cookies or HTTP cache on disk. Off the
    // record when that folder cannot be made private.
    static QWebEngineProfile* sharedProfile();

    // Focus into the editor's title field (kxNoteFocusTitle); the editor must have loaded.
    void focusTitle();
    // Tells the editor its page can no longer be saved because its share has stopped
    // (kxNoteShareEnded): it stops trying and offers to keep the text as the user's note.
    void shareEnded();
    // Opens the editor's History panel (kxNoteShowHistory), the keyboard in its list;
    // the editor must have loaded.
    void showHistory();

signals:
    void pageEvent(const KXPageEvent& evt);
    void pageLoadFinished(bool ok, qint64 msecs);
    // The engine could not start a page (no render process, or it keeps dying).
    void engineFailed();

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onRenderProcessTerminated(int status);
    void onStartWatch();
    void runTokenHook();
    void runLanguageHook();
    void runThemeHook();

    QWebEngineProfile* m_profile = nullptr;
    KXWebEnginePage* m_page = nullptr;
    KXAttachmentInterceptor* m_interceptor = nullptr;
    QTimer* m_startWatch = nullptr;
    QUrl m_url;
    QString m_token;
    QString m_language = QStringLiteral("EN");
    QString m_theme = QStringLiteral("light");
    bool m_readOnly = false;
    bool m_loaded = false;       // the current document finished loading
    bool m_loadFailed = false;   // the last load ended in an error
    bool m_everLoaded = false;
    int m_crashes = 0;           // render-process deaths since the last good load
    int m_hookRetries = 0;       // token hand-overs tried before the editor was there
    QElapsedTimer m_clock;
};

#endif
