#include "host/kxpageengineview.h"

#include "host/kxattachmentinterceptor.h"
#include "host/kxwebenginepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cstring>

namespace {

// How long a first load may go without a render process before the engine is
// taken for unusable on this machine.
const int startWatchMsecs = 15000;
// How often, and how many times, the token goes over again while the editor is not there yet.
const int hookRetryMsecs = 100;
const int hookRetryLimit = 100;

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

// The folder of the page's own storage, made private (0700); empty when it cannot be.
QString privateStorageFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    const QString path = base + QStringLiteral("/kxnote/page-storage");
    if (!QDir().mkpath(path))
        return QString();
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(path, owner) || QFile::permissions(path) != (owner | QFileDevice::ReadUser
                                                                            | QFileDevice::WriteUser | QFileDevice::ExeUser))
        return QString();
    return path;
}

} // namespace

QWebEngineProfile* KXPageEngineView::sharedProfile()
{
    // One per process: two profiles over the same folder would fight over its files.
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    const QString folder = privateStorageFolder();
    if (folder.isEmpty()) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
    } else {
        profile = new QWebEngineProfile(QStringLiteral("kxnote-page"), QCoreApplication::instance());
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/cache"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    return profile;
}

KXPageEngineView::KXPageEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
    m_profile = sharedProfile();
    m_interceptor = new KXAttachmentInterceptor(this);
    m_page = new KXWebEnginePage(m_profile, this);
    // The profile is shared; each page sends its own token to its own attachments.
    m_page->setUrlRequestInterceptor(m_interceptor);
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

void KXPageEngineView::setPageLanguage(const QString& sLanguage)
{
    m_language = sLanguage;
    if (m_loaded)
        runLanguageHook();
}

void KXPageEngineView::setPageTheme(const QString& sTheme)
{
    m_theme = sTheme;
    // The engine's own background shows before the page has its colours.
    m_page->setBackgroundColor(m_theme == QLatin1String("dark") ? QColor(0x1e, 0x1f, 0x22) : QColor(Qt::white));
    if (m_loaded)
        runThemeHook();
}

void KXPageEngineView::focusTitle()
{
    setFocus(Qt::OtherFocusReason);
    m_page->runJavaScript(QStringLiteral("window.kxNoteFocusTitle && window.kxNoteFocusTitle();"));
}

void KXPageEngineView::shareEnded()
{
    m_page->runJavaScript(QStringLiteral("window.kxNoteShareEnded && window.kxNoteShareEnded();"));
}

void KXPageEngineView::showHistory()
{
    setFocus(Qt::OtherFocusReason);
    m_page->runJavaScript(QStringLiteral("window.kxNoteShowHistory && window.kxNoteShowHistory();"));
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
        m_hookRetries = 0;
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
    // Language and theme go in the same script: as separate scripts, the editor's own
    // script could run between them and the token, and the page kept its default texts.
    const QString script = QStringLiteral(
        "(function(){ if (typeof kxNoteSetToken !== 'function') return false;"
        " if (typeof kxNoteSetLanguage === 'function') kxNoteSetLanguage(%3);"
        " if (typeof kxNoteSetTheme === 'function') kxNoteSetTheme(%4);"
        " kxNoteSetToken(%1, %2); return true; })()")
        .arg(jsString(m_token), m_readOnly ? QStringLiteral("true") : QStringLiteral("false"), jsString(m_language),
             jsString(m_theme));
    // The engine can report a load as finished before the editor's script has run (a
    // late finish of the document before): try again until the hook is there.
    QPointer<KXPageEngineView> self(this);
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [self](const QVariant& done) {
        if (!self || done.toBool() || self->m_hookRetries >= hookRetryLimit)
            return;
        ++self->m_hookRetries;
        QTimer::singleShot(hookRetryMsecs, self, [self]() {
            if (self && self->m_loaded)
                self->runTokenHook();
        });
    });
}

void KXPageEngineView::runLanguageHook()
{
    if (!KXPageEvent::isUnderBase(m_page->url(), m_page->editorBase()))
        return;
    m_page->runJavaScript(QStringLiteral("(function(){ if (typeof kxNoteSetLanguage === 'function')"
                                         " kxNoteSetLanguage(%1); })()").arg(jsString(m_language)),
                          QWebEngineScript::MainWorld);
}

void KXPageEngineView::runThemeHook()
{
    if (!KXPageEvent::isUnderBase(m_page->url(), m_page->editorBase()))
        return;
    m_page->runJavaScript(QStringLiteral("(function(){ if (typeof kxNoteSetTheme === 'function')"
                                         " kxNoteSetTheme(%1); })()").arg(jsString(m_theme)),
                          QWebEngineScript::MainWorld);
}
