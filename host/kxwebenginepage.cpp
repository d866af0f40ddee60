#include "host/kxwebenginepage.h"

#include <QDesktopServices>
#include <QWebEngineSettings>

namespace {

struct PageAttribute
{
    QWebEngineSettings::WebAttribute attribute;
    bool on;
};

// The editor needs scripts and nothing else a general browser offers.
const PageAttribute pageAttributes[] = {
    {QWebEngineSettings::JavascriptEnabled, true},
    {QWebEngineSettings::JavascriptCanOpenWindows, false},
    {QWebEngineSettings::JavascriptCanAccessClipboard, false},
    {QWebEngineSettings::PluginsEnabled, false},
    {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
    {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
    {QWebEngineSettings::FullScreenSupportEnabled, false},
    {QWebEngineSettings::ScreenCaptureEnabled, false},
    {QWebEngineSettings::DnsPrefetchEnabled, false},
    {QWebEngineSettings::ErrorPageEnabled, true},
    {QWebEngineSettings::FocusOnNavigationEnabled, false},
};

} // namespace

KXWebEnginePage::KXWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    for (const PageAttribute& a : pageAttributes)
        settings()->setAttribute(a.attribute, a.on);
}

void KXWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                               int, const QString& sourceId)
{
    KXPageEvent evt;
    if (!KXPageEvent::fromConsole(message, sourceId, url(), m_editorBase, &evt))
        return;
    // Handed on from the event loop, not from inside the engine's callback: the
    // host may fetch a token (waiting in a local loop) and call back into the page.
    QMetaObject::invokeMethod(this, [this, evt]() { emit pageEvent(evt); }, Qt::QueuedConnection);
}

bool KXWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || KXPageEvent::isUnderBase(url, m_editorBase))
        return true;
    // A link in a note opens in the user's browser; nothing else may take the editor's place.
    const QString scheme = url.scheme().toLower();
    if (type == NavigationTypeLinkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* KXWebEnginePage::createWindow(WebWindowType)
{
    return nullptr;
}
