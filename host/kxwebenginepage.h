#ifndef KXWEBENGINEPAGE_H
#define KXWEBENGINEPAGE_H

#include "host/kxpageevent.h"

#include <QUrl>
#include <QWebEnginePage>

// The note editor's page in the engine: keeps the main frame inside the editor's
// folder and turns the editor's console bridge into page events. Nothing the page
// writes to its console is logged.
class KXWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    KXWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    void setEditorBase(const QUrl& base) { m_editorBase = base; }
    QUrl editorBase() const { return m_editorBase; }

signals:
    void pageEvent(const KXPageEvent& evt);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl m_editorBase;
};

#endif
