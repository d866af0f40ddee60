#ifndef KXDEMOWINDOW_H
#define KXDEMOWINDOW_H

#include <QMainWindow>
#include <QPointer>
#include <QTranslator>
#include <functional>

class KXNoteCoreFrame;
class QAction;
class QActionGroup;
class QMenu;
class QSettings;
class QTimer;

// The demo host's main window: the notes workspace fills it. It logs the workspace in,
// switches the interface language, and keeps its size and the splitter between runs.
class KXDemoWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KXDemoWindow(QWidget* parent = nullptr);
    ~KXDemoWindow() override;

    KXNoteCoreFrame* noteFrame() const { return frame; }

    // Hands the account to a fresh workspace and loads its tree.
    void logIn(const QString& sAccount);
    // Asks for the account; false when the user cancels.
    bool askForAccount();
    // "EN" or "ZH": installs or removes the module's Chinese texts.
    void setLanguage(const QString& sLanguage);
    QString language() const { return m_language; }
    QString lastAccount() const;

    // Calls done once the tree, the list and the note page have loaded (or after
    // nTimeoutMs with bLoaded false).
    void whenLoaded(int nTimeoutMs, std::function<void(bool bLoaded)> done);
    // Before the workspace goes away or changes: saves the note page and, when that
    // cannot complete, asks whether to go on (sGoOn, e.g. "Quit anyway") or stay.
    // True when the caller may go on.
    bool saveBeforeLeaving(const QString& sGoOn);
    // How long saveBeforeLeaving() waits for the service.
    static const int saveTimeoutMs = 5000;

    // Saves a picture of the window; false when it cannot be written.
    bool saveScreenshot(const QString& sPath);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void retranslateMenus();
    void showShortcuts();
    void restoreSplitter();
    void restorePlacement();
    void saveWindowState();
    bool workspaceLoaded() const;

    KXNoteCoreFrame* frame = nullptr;
    QSettings* m_settings = nullptr;
    QTranslator m_moduleTexts;
    QTranslator m_qtTexts;
    QTranslator m_demoTexts;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_logInAgain = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_shortcutsAction = nullptr;
    QString m_language = QStringLiteral("EN");
    QString m_account;
    QActionGroup* m_languageGroup = nullptr;
    QAction* m_english = nullptr;
    QAction* m_chinese = nullptr;
    bool m_splitterRestored = false;
    bool m_pageLoaded = false;
};

#endif
