#include "kxpageengineview.h"

#include "kxattachmentinterceptor.h"
#include "kxwebenginepage.h"

#include <QJsonArray>
#include <cstring>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace {

// How long a first load may go without a render process before the engine is
// taken for unusable on this machine.
const int startWatchMsecs = 15000;

// A JS string literal for any text: JSON quoting, plus the two line separators
// that older script parsers do not accept inside literals.
QString jsString(const QString& text)
{
    QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    quoted = quoted.mid(1, quoted.size() - 2);
    quoted.replace(QChar(0x2028), QLatin1String("\\u2028"));
    quoted.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return quoted;
}

} // namespace

KXPageEngineView::KXPageEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
    // Off the record: no cookies, cache or page storage of the editor reach the disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_interceptor = new KXAttachmentInterceptor(this);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_page = new KXWebEnginePage(m_profile, this);
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_startWatch = new QTimer(this);
    m_startWatch->setSingleShot(true);
    m_startWatch->setInterval(startWatchMsecs);
    connect(m_startWatch, &QTimer::timeout, this, &KXPageEngineView::onStartWatch);
    connect(m_page, &KXWebEnginePage::pageEvent, this, &KXPageEngineView::pageEvent);
    connect(m_page, &QWebEnginePage::loadStarted, this, &KXPageEngineView::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &KXPageEngineView::onLoadFinished);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](const QWebEnginePage::RenderProcessTerminationStatus& status, int) {
                // When its helper cannot start the engine reports a status outside the
                // enumeration (-1); read it as a plain number.
                int nStatus = 0;
                static_assert(sizeof status == sizeof nStatus, "status is int-sized");
                std::memcpy(&nStatus, &status, sizeof nStatus);
                onRenderProcessTerminated(nStatus);
            });
}

KXPageEngineView::~KXPageEngineView()
{
    // The page must go before its profile.
    delete m_page;
    m_page = nullptr;
}

void KXPageEngineView::openPage(const QUrl& url, const QUrl& editorBase, const QString& token, bool bReadOnly)
{
    m_url = url;
    m_token = token;
    m_readOnly = bReadOnly;
    m_loaded = false;
    m_loadFailed = false;
    m_page->setEditorBase(editorBase);
    m_interceptor->setTarget(editorBase.resolved(QUrl(QStringLiteral("../attachments/"))), token);
    m_clock.start();
    if (!m_everLoaded)
        m_startWatch->start();
    m_page->load(url);
}

void KXPageEngineView::handToken(const QString& token)
{
    m_token = token;
    m_interceptor->setTarget(m_page->editorBase().resolved(QUrl(QStringLiteral("../attachments/"))), token);
    if (m_url.isEmpty())
        return;
    if (m_loaded) {
        runTokenHook();
    } else if (m_loadFailed) {
        m_loadFailed = false;
        m_clock.start();
        m_page->load(m_url);
    }
    // Still loading: the token goes over when the document is there.
}

void KXPageEngineView::setAcceptLanguage(const QString& languages)
{
    m_profile->setHttpAcceptLanguage(languages);
}

void KXPageEngineView::flush(std::function<void(const QString&)> answer)
{
    if (!m_loaded || !KXPageEvent::isUnderBase(m_page->url(), m_page->editorBase())) {
        answer(QString());
        return;
    }
    m_page->runJavaScript(QStringLiteral("(function(){ return typeof kxNoteFlush === 'function' ? kxNoteFlush() : ''; })()"),
                          QWebEngineScript::MainWorld,
                          [answer](const QVariant& result) { answer(result.toString()); });
}

void KXPageEngineView::focusTitle()
{
    setFocus(Qt::OtherFocusReason);
    m_page->runJavaScript(QStringLiteral("window.kxNoteFocusTitle && window.kxNoteFocusTitle();"));
}

void KXPageEngineView::onLoadStarted()
{
    m_loaded = false;
}

void KXPageEngineView::onLoadFinished(bool ok)
{
    m_startWatch->stop();
    m_loaded = ok;
    m_loadFailed = !ok;
    if (ok) {
        m_everLoaded = true;
        m_crashes = 0;
        runTokenHook();
    }
    emit pageLoadFinished(ok, m_clock.isValid() ? m_clock.elapsed() : -1);
}

void KXPageEngineView::onRenderProcessTerminated(int status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    m_loaded = false;
    ++m_crashes;
    if (!m_everLoaded || m_crashes > 1) {
        emit engineFailed();
        return;
    }
    // One death after good loads: a fresh render process usually does it.
    m_clock.start();
    m_page->load(m_url);
}

void KXPageEngineView::onStartWatch()
{
    if (!m_everLoaded && m_page->renderProcessPid() <= 0)
        emit engineFailed();
}

void KXPageEngineView::runTokenHook()
{
    // Only a document of the editor's own folder ever sees the token.
    if (!KXPageEvent::isUnderBase(m_page->url(), m_page->editorBase()))
        return;
    const QString script = QStringLiteral(
        "(function(){ if (typeof kxNoteSetToken !== 'function') return false;"
        " kxNoteSetToken(%1, %2); return true; })()")
        .arg(jsString(m_token), m_readOnly ? QStringLiteral("true") : QStringLiteral("false"));
    m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}
