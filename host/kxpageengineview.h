#ifndef KXPAGEENGINEVIEW_H
#define KXPAGEENGINEVIEW_H

#include "kxpageevent.h"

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
    // Focus into the editor's title field (kxNoteFocusTitle); the editor must have loaded.
    void focusTitle();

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

    QWebEngineProfile* m_profile = nullptr;
    KXWebEnginePage* m_page = nullptr;
    KXAttachmentInterceptor* m_interceptor = nullptr;
    QTimer* m_startWatch = nullptr;
    QUrl m_url;
    QString m_token;
    bool m_readOnly = false;
    bool m_loaded = false;       // the current document finished loading
    bool m_loadFailed = false;   // the last load ended in an error
    bool m_everLoaded = false;
    int m_crashes = 0;           // render-process deaths since the last good load
    QElapsedTimer m_clock;
};

#endif
