#ifndef KXWEBVIEW_P_H
#define KXWEBVIEW_P_H

#include "host/kxpageevent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class KXPageEngineView;
class KXPagePreview;
class KXWebView;
class QStackedLayout;

// State of a KXWebView: the page shown, its token and refusal flag, and which of
// the engine view and the read-only preview shows it.
class KXWebViewPrivate : public QObject
{
    Q_OBJECT
public:
    explicit KXWebViewPrivate(KXWebView* owner);

    void showPage();
    void handToken();
    void onPageEvent(const KXPageEvent& evt);
    void onEngineFailed();
    KXPagePreview* ensurePreview();
    bool ensureEngine();
    void applyLanguage();
    void applyTheme();

    KXWebView* q;
    QStackedLayout* stack = nullptr;
    KXPagePreview* preview = nullptr;
    KXPageEngineView* engine = nullptr;
    bool useEngine = false;

    QString pageId;
    QString editorBase;
    QString token;
    bool bShare = false;
    bool flag = false;
    bool unsaved = false;
    QString errorReason;
    QString errorMessage;
    QString focusTitlePage;      // the page whose title takes the focus once loaded
    QString historyPage;         // the page whose History panel opens once loaded
    QString loadedPage;          // the page shown, once it reported it has its note
    // While the page shown saves before another opens: the page asked for last.
    bool leaving = false;
    struct Request {
        QString pageId, editorBase, token;
        bool bShare = false;
    };
    Request next;
    QElapsedTimer lastInvalid;   // when tokenInvalid() was last emitted
};

#endif
