#include "host/kxwebview.h"
#include "host/kxwebview_p.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "host/kxnotetheme.h"
#include "host/kxpagepreview.h"
#ifdef KX_HAVE_WEBENGINE
#include "host/kxpageengineview.h"
#endif

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStackedLayout>

#include <memory>
#ifndef QT_NO_OPENGL
#include <QOpenGLContext>
#endif

#ifdef Q_OS_UNIX
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

// A refused token raises tokenInvalid() at most this often; the flag stays set
// in between, so a host that keeps getting refused tokens cannot spin.
const qint64 invalidSignalGapMsecs = 1000;

// How long opening another note waits for the shown one to save what was just typed;
// past it the text stays the page's draft, offered back when the note opens again.
const int kLeaveSaveMs = 3000;

// Set once the engine failed to start a page in this process; later views go
// straight to the preview.
bool engineBroken = false;

struct PageLanguage
{
    const char* setting;      // the host's language setting, and the page's own
    const char* acceptLanguage;
};

const PageLanguage pageLanguages[] = {
    {"EN", "en-US, en"},
    {"ZH", "zh-CN, zh, en"},
};

// The host's language setting, or without one the system's.
const PageLanguage* hostLanguage()
{
    const QString setting = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::Language);
    for (const PageLanguage& l : pageLanguages) {
        if (setting.compare(QLatin1String(l.setting), Qt::CaseInsensitive) == 0)
            return &l;
    }
    return nullptr;
}

// What the editor is asked to speak, after the host's language setting.
QString acceptLanguage()
{
    const PageLanguage* l = hostLanguage();
    return l ? QLatin1String(l->acceptLanguage) : QLocale().uiLanguages().join(QLatin1String(", "));
}

// The page's own texts: "ZH" or "EN".
QString pageLanguage()
{
    const PageLanguage* l = hostLanguage();
    if (l)
        return QLatin1String(l->setting);
    return QLocale().language() == QLocale::Chinese ? QStringLiteral("ZH") : QStringLiteral("EN");
}

QUrl editorFolder(const QString& editorBase)
{
    QUrl base(editorBase.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    base.setQuery(QString());
    base.setFragment(QString());
    base.setUserInfo(QString());
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path, QUrl::StrictMode);
    return base;
}

QUrl withSegment(QUrl folder, const QString& pageId)
{
    if (!folder.isValid() || pageId.isEmpty())
        return QUrl();
    const QString path = folder.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(pageId));
    folder.setPath(path, QUrl::StrictMode);
    return folder.isValid() ? folder : QUrl();
}

bool headlessPlatform()
{
    QString platform;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName();
    else
        platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

#ifdef Q_OS_UNIX
QByteArray& runtimeDir()
{
    static QByteArray dir;
    return dir;
}

void removeRuntimeDir()
{
    if (!runtimeDir().isEmpty())
        QDir(QFile::decodeName(runtimeDir())).removeRecursively();
}

void makeRuntimeDir()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1String("/kxnote-runtime-XXXXXX"));
    if (!::mkdtemp(pattern.data()))   // mkdtemp makes it 0700
        return;
    runtimeDir() = pattern;
    qputenv("XDG_RUNTIME_DIR", pattern);
    qAddPostRoutine(removeRuntimeDir);
}
#endif

#ifdef KX_HAVE_WEBENGINE
bool helperProcessPresent()
{
    QString path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (path.isEmpty())
        path = QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath) + QLatin1String("/QtWebEngineProcess");
    return QFileInfo(path).isExecutable();
}

// The engine draws through Qt Quick, which aborts the process when it wants OpenGL
// and none is there; the software renderer always works.
bool quickBackendUsable()
{
    if (qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software"))
        return true;
#ifndef QT_NO_OPENGL
    QOpenGLContext probe;
    if (probe.create())
        return true;
#endif
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return false;
    qputenv("QT_QUICK_BACKEND", "software");
    return true;
}

// Checked once, before the first engine object of the process exists.
bool engineUsable()
{
    static const bool usable = helperProcessPresent() && quickBackendUsable();
    return usable;
}
#endif

} // namespace

KXWebViewPrivate::KXWebViewPrivate(KXWebView* owner)
    : QObject(owner)
    , q(owner)
{
    useEngine = KXWebView::engineBuilt() && !engineBroken
        && qEnvironmentVariable("KXNOTE_WEBVIEW").compare(QLatin1String("text"), Qt::CaseInsensitive) != 0;
}

KXPagePreview* KXWebViewPrivate::ensurePreview()
{
    if (!preview) {
        preview = new KXPagePreview(q);
        connect(preview, &KXPagePreview::pageEvent, this, &KXWebViewPrivate::onPageEvent);
        connect(preview, &KXPagePreview::pageLoadFinished, q, &KXWebView::pageLoadFinished);
        stack->addWidget(preview);
    }
    return preview;
}

bool KXWebViewPrivate::ensureEngine()
{
#ifdef KX_HAVE_WEBENGINE
    if (engine)
        return true;
    // The engine starts with its first view, so the first page pays for it, not the host's start.
    KXWebView::prepareEnvironment();
    if (!engineUsable()) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("KXWebView: the page editor cannot run here; read-only preview in use"));
        engineBroken = true;
        useEngine = false;
        return false;
    }
    engine = new KXPageEngineView(q);
    engine->setObjectName(QStringLiteral("KXPageEngineView"));
    // Focus given to the view (Tab, Enter on a note) goes on into the page.
    q->setFocusProxy(engine);
    connect(engine, &KXPageEngineView::pageEvent, this, &KXWebViewPrivate::onPageEvent);
    connect(engine, &KXPageEngineView::pageLoadFinished, q, &KXWebView::pageLoadFinished);
    connect(engine, &KXPageEngineView::engineFailed, this, &KXWebViewPrivate::onEngineFailed);
    stack->addWidget(engine);
    applyLanguage();
    applyTheme();
    return true;
#else
    useEngine = false;
    return false;
#endif
}

void KXWebViewPrivate::showPage()
{
    loadedPage.clear();
    const QUrl url = KXWebView::pageUrl(editorBase, pageId);
    if (!url.isValid()) {
        ensurePreview()->showInvalidAddress();
        stack->setCurrentWidget(preview);
        return;
    }
#ifdef KX_HAVE_WEBENGINE
    if (useEngine && ensureEngine()) {
        // readOnly stays false: the editor follows the page API's "editable".
        engine->openPage(url, editorFolder(editorBase), token, false);
        stack->setCurrentWidget(engine);
        return;
    }
#endif
    ensurePreview()->openPage(KXWebView::pageApiUrl(editorBase, pageId), pageId, token);
    stack->setCurrentWidget(preview);
}

void KXWebViewPrivate::handToken()
{
    if (pageId.isEmpty() || !KXWebView::pageUrl(editorBase, pageId).isValid())
        return;
#ifdef KX_HAVE_WEBENGINE
    if (engine && stack->currentWidget() == engine) {
        engine->handToken(token);
        return;
    }
#endif
    if (preview && stack->currentWidget() == preview)
        preview->setToken(token);
}

void KXWebViewPrivate::onPageEvent(const KXPageEvent& evt)
{
    // A late event of the page shown before belongs to nobody.
    if (!evt.pageId.isEmpty() && evt.pageId != pageId)
        return;
    switch (evt.kind) {
    case KXPageEvent::Loaded:
        unsaved = false;
        errorReason.clear();
        errorMessage.clear();
        loadedPage = pageId;
        if (!historyPage.isEmpty() && historyPage == pageId) {
            historyPage.clear();
#ifdef KX_HAVE_WEBENGINE
            if (engine && stack->currentWidget() == engine)
                engine->showHistory();
#endif
        }
        if (!focusTitlePage.isEmpty() && focusTitlePage == pageId) {
            focusTitlePage.clear();
#ifdef KX_HAVE_WEBENGINE
            if (engine && stack->currentWidget() == engine)
                engine->focusTitle();
#endif
        }
        break;
    case KXPageEvent::Dirty:
        unsaved = true;
        emit q->pageDirty();
        break;
    case KXPageEvent::Error:
        errorReason = evt.reason.isEmpty() ? QStringLiteral("service") : evt.reason;
        errorMessage = evt.message;
        emit q->pageFailed(errorReason, errorMessage);
        break;
    case KXPageEvent::TitleChanged:
    case KXPageEvent::Saved:
        if (evt.kind == KXPageEvent::Saved) {
            unsaved = false;
            errorReason.clear();
            errorMessage.clear();
        }
        if (evt.hasTitle)
            emit q->velTitleChanged(pageId, evt.title);
        if (evt.kind == KXPageEvent::Saved && !evt.updatedAt.isEmpty())
            emit q->noteRowSaved(pageId, evt.updatedAt,
                                 !evt.hasPreview ? QString() : evt.preview.isNull() ? QStringLiteral("") : evt.preview);
        if (evt.kind == KXPageEvent::Saved)
            emit q->pageSaved();
        break;
    case KXPageEvent::TokenInvalid:
        flag = true;
        if (!lastInvalid.isValid() || lastInvalid.elapsed() >= invalidSignalGapMsecs) {
            lastInvalid.start();
            emit q->tokenInvalid();
        }
        break;
    default:
        break;
    }
}

void KXWebViewPrivate::onEngineFailed()
{
#ifdef KX_HAVE_WEBENGINE
    KXLog::write(KXLog::Level::Info, QStringLiteral("KXWebView: the page editor's engine failed to start; read-only preview in use"));
    engineBroken = true;
    useEngine = false;
    if (engine) {
        q->setFocusProxy(nullptr);
        stack->removeWidget(engine);
        engine->deleteLater();
        engine = nullptr;
    }
    if (!pageId.isEmpty())
        showPage();
#endif
}

void KXWebViewPrivate::applyTheme()
{
#ifdef KX_HAVE_WEBENGINE
    if (engine)
        engine->setPageTheme(KXNoteTheme::isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
#endif
}

void KXWebViewPrivate::applyLanguage()
{
#ifdef KX_HAVE_WEBENGINE
    if (engine) {
        engine->setAcceptLanguage(acceptLanguage());
        engine->setPageLanguage(pageLanguage());
    }
#endif
    if (preview)
        preview->retranslate();
}

KXWebView::KXWebView(QWidget* parent)
    : QWidget(parent)
    , d(new KXWebViewPrivate(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXWebView"));
    setFocusPolicy(Qt::StrongFocus);
    d->stack = new QStackedLayout(this);
    d->stack->setContentsMargins(0, 0, 0, 0);
}

KXWebView::~KXWebView()
{
    // The pages go while the view is still whole, so nothing they send meets a half-destroyed owner.
#ifdef KX_HAVE_WEBENGINE
    delete d->engine;
    d->engine = nullptr;
#endif
    delete d->preview;
    d->preview = nullptr;
}

void KXWebView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        d->applyLanguage();
    else if (event->type() == QEvent::ApplicationPaletteChange)
        d->applyTheme();
    QWidget::changeEvent(event);
}

void KXWebView::onShowPage(const QString& pageId, const QString& editorBase, const QString& token, bool bShare)
{
    d->next = {pageId, editorBase, token, bShare};
    // A page asked for while the shown one saves opens once that is done.
    if (d->leaving)
        return;
    // Text typed just before another note opens is saved first. The page's own save on
    // its way out covers small notes only (the engine drops a keep-alive request over
    // 64 KB); without this a large note's last changes would only be a draft.
    if (d->unsaved) {
        d->leaving = true;
        flush(kLeaveSaveMs);
        d->leaving = false;
    }
    const KXWebViewPrivate::Request next = d->next;
    d->unsaved = false;
    d->errorReason.clear();
    d->errorMessage.clear();
    d->pageId = next.pageId;
    d->editorBase = next.editorBase;
    d->token = next.token;
    d->bShare = next.bShare;
    d->flag = false;
    d->showPage();
}

void KXWebView::focusTitle()
{
    // The title takes the focus once the page has its note; a preview has no title field.
    d->focusTitlePage = d->pageId;
}

void KXWebView::showHistory(const QString& pageId)
{
    // The read-only preview has no history to show.
    if (pageId.isEmpty() || pageId != d->pageId || !d->engine || backend() != EngineBackend)
        return;
    if (d->loadedPage == pageId)
        d->engine->showHistory();
    else
        d->historyPage = pageId;
}

void KXWebView::shareEnded(const QString& pageId)
{
    // A preview never holds typed text.
    if (!pageId.isEmpty() && pageId == d->pageId && d->engine && backend() == EngineBackend)
        d->engine->shareEnded();
}

void KXWebView::resetPage(const QString& token)
{
    d->token = token;
    d->flag = false;
    d->handToken();
}

bool KXWebView::resetFlag() const
{
    return d->flag;
}

void KXWebView::resetLanguage(const QString& token)
{
    d->applyLanguage();
    resetPage(token);
}

void KXWebView::resetTheme()
{
    d->applyTheme();
}

bool KXWebView::hasUnsavedChanges() const
{
    return d->unsaved;
}

QString KXWebView::lastErrorReason() const
{
    return d->errorReason;
}

QString KXWebView::lastErrorMessage() const
{
    return d->errorMessage;
}

bool KXWebView::flush(int timeoutMs)
{
    if (!d->unsaved)
        return true;
#ifdef KX_HAVE_WEBENGINE
    if (!d->engine || d->stack->currentWidget() != d->engine)
        return false;
    // The engine's answer may come after this call gave up; it finds the loop gone.
    struct Wait {
        QPointer<QEventLoop> loop;
        bool saved = false;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    const auto finish = [wait](bool bSaved) {
        wait->saved = bSaved;
        if (wait->loop)
            wait->loop->quit();
    };
    QTimer::singleShot(qMax(0, timeoutMs), &loop, &QEventLoop::quit);
    connect(this, &KXWebView::pageSaved, &loop, [finish] { finish(true); });
    connect(this, &KXWebView::pageFailed, &loop, [finish] { finish(false); });
    d->engine->flush([finish](const QString& answer) {
        if (answer == QLatin1String("clean"))
            finish(true);
        else if (answer != QLatin1String("saving"))
            finish(false);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (wait->saved)
        d->unsaved = false;
    return wait->saved;
#else
    Q_UNUSED(timeoutMs)
    return false;
#endif
}

KXWebView::Backend KXWebView::backend() const
{
    return d->useEngine ? EngineBackend : PreviewBackend;
}

QString KXWebView::currentPageId() const
{
    return d->pageId;
}

QUrl KXWebView::pageUrl(const QString& editorBase, const QString& pageId)
{
    return withSegment(editorFolder(editorBase), pageId);
}

QUrl KXWebView::pageApiUrl(const QString& editorBase, const QString& pageId)
{
    const QUrl folder = editorFolder(editorBase);
    if (!folder.isValid())
        return QUrl();
    return withSegment(folder.resolved(QUrl(QStringLiteral("../page-api/"))), pageId);
}

void KXWebView::prepareEnvironment()
{
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Without the sandbox the zygote only forks helpers, and when its helper dies at
    // start the engine aborts the whole host; without it a dead helper is a renderer
    // that ended, and the view falls back to the preview.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && !flags.contains("--no-zygote"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-zygote") : flags + " --no-zygote");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        makeRuntimeDir();
#endif
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && headlessPlatform())
        qputenv("QT_QUICK_BACKEND", "software");
}

bool KXWebView::engineBuilt()
{
#ifdef KX_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}
