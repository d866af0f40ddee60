#ifndef KXWEBVIEW_H
#define KXWEBVIEW_H

#include "host/kxnotehost_global.h"

#include <QString>
#include <QUrl>
#include <QWidget>

class KXWebViewPrivate;

// The note page beside the list: shows the local note service's page editor for one
// page in an embedded browser (Qt WebEngine) and keeps it supplied with the user's
// access token. The token is handed to the loaded editor through its script hook
// kxNoteSetToken(token, readOnly); it never appears in an address, a log line or the
// console. The editor reports back through console.log("kxnote:" + JSON), accepted
// only from documents of the editor's own folder and origin.
//
// Read-only: the view passes readOnly = false for every page and the editor decides
// from the page API's "editable" member, which the service also enforces on save;
// so a shared note without edit permission shows read-only and an editable share
// stays editable.
//
// Where the engine cannot run (built without it, KXNOTE_WEBVIEW=text, or its render
// process does not start) the view shows a read-only preview fetched from the page
// API instead, under a notice that says so; never a blank pane.
class KXNOTEHOST_EXPORT KXWebView : public QWidget
{
    Q_OBJECT
public:
    enum Backend { EngineBackend, PreviewBackend };

    explicit KXWebView(QWidget* parent = nullptr);
    ~KXWebView() override;

    // Opens the editor at editorBase + the percent-encoded page id and hands it the
    // token once loaded. bShare is kept for the host's information; see above. When the
    // shown page holds unsaved changes it is asked to save first (flush, up to 3 s); a
    // page asked for meanwhile is the one that opens then.
    void onShowPage(const QString& pageId, const QString& editorBase, const QString& token, bool bShare);
    // Hands a new token to the shown page, which loads its data again; clears resetFlag().
    void resetPage(const QString& token);
    // True once the shown page reported that its token was refused or expired,
    // until resetPage() (or a new page) hands over another.
    bool resetFlag() const;
    // Re-applies the view's texts and the page language for later loads, then hands
    // the token over as resetPage() does. The shown page is not reloaded, so nothing
    // typed into it is lost.
    void resetLanguage(const QString& token);
    // Hands the module's theme (light or dark) to the shown page and later loads; the
    // view calls it itself when the application's palette changes.
    void resetTheme();

    // Whether the shown page holds changes the service has not confirmed yet (the page
    // reported them and no save has succeeded since).
    bool hasUnsavedChanges() const;
    // Asks the shown page to save now and waits (running events) until it reports the
    // outcome or timeoutMs pass; true when nothing is left unsaved.
    bool flush(int timeoutMs);
    // Why the last save or load of the page failed ("unreachable", "timeout", "unavailable", "signin",
    // "tooLarge", "conflict", "service"), and the service's text; empty after a success.
    QString lastErrorReason() const;
    QString lastErrorMessage() const;
    // Puts the keyboard focus into the title of the page just shown, once it has
    // loaded its note, through the page's kxNoteFocusTitle().
    void focusTitle();
    // The share of pageId has stopped while the shown page held text the service did
    // not take: the page stops trying to save and offers to keep the text as a new note
    // of the user's (kxNoteShareEnded). Nothing happens when another page is shown.
    void shareEnded(const QString& pageId);
    // Opens the History panel of the page shown, pageId, once it has its note
    // (kxNoteShowHistory), with the keyboard in its list of versions. Nothing happens
    // when another page is shown, or in the read-only preview.
    void showHistory(const QString& pageId);

    // Which of the two ways of showing pages this view uses now.
    Backend backend() const;
    QString currentPageId() const;

    // The editor's address for a page: editorBase (http or https, made to end in '/')
    // plus the page id as one percent-encoded path segment; empty if either is unusable.
    static QUrl pageUrl(const QString& editorBase, const QString& pageId);
    // The page API's address for a page: the "page-api" folder beside the editor's.
    static QUrl pageApiUrl(const QString& editorBase, const QString& pageId);

    // Prepares the process for Qt WebEngine. Call it in main() before the
    // QApplication is created; the view calls it again by itself, but then only the
    // parts that can still take effect do. It
    //  - sets Qt::AA_ShareOpenGLContexts (must precede the QApplication);
    //  - sets QTWEBENGINE_DISABLE_SANDBOX=1 when the process runs as root and the
    //    variable is unset (Chromium refuses to run as root with its sandbox on);
    //  - adds --no-zygote to QTWEBENGINE_CHROMIUM_FLAGS when the sandbox is off (a
    //    helper process that dies at start then ends a renderer, not the host);
    //  - sets QT_QUICK_BACKEND=software on the offscreen and minimal platforms, or
    //    where no OpenGL context can be made, when the variable is unset (the engine
    //    aborts the process otherwise);
    //  - points XDG_RUNTIME_DIR at a fresh 0700 folder when it is unset.
    static void prepareEnvironment();
    // Whether this build contains the engine at all.
    static bool engineBuilt();

signals:
    void velTitleChanged(const QString& pageId, const QString& title);
    void tokenInvalid();
    // A page load ended (engine: the document; preview: the page API answer), with
    // the milliseconds since it started.
    void pageLoadFinished(bool ok, qint64 msecs);
    // The page first holds unsaved changes / the service confirmed a save / a save or
    // load failed (reason as lastErrorReason()).
    void pageDirty();
    void pageSaved();
    // The service confirmed a save of pageId and answered the note's time (the service's
    // text, UTC) and the start of its text as a folder listing shows it; sPreview is
    // null when the page did not say. Emitted before pageSaved.
    void noteRowSaved(const QString& pageId, const QString& sUpdatedAt, const QString& sPreview);
    void pageFailed(const QString& reason, const QString& message);

protected:
    // A language change re-applies the texts of the view and of the shown page.
    void changeEvent(QEvent* event) override;

private:
    friend class KXWebViewPrivate;
    KXWebViewPrivate* d = nullptr;
};

#endif
