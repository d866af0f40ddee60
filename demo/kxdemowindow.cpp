/*
 * Runs the notes workspace in a main window and adds what a host needs around it: login, language,
 * menus and remembered placement. The constructor builds the menus before it applies the language,
 * since setLanguage checks the menu actions. Switching the account or the language through the
 * menus, and closing, first pass through saveBeforeLeaving. The frame can be replaced at a new
 * login, so its parts are looked up by object name when needed and not kept. whenLoaded and
 * saveScreenshot let a caller wait for a filled workspace and take its picture.
 */
#include "demo/kxdemowindow.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "demo/kxdemologindialog.h"
#include "frame/kxnotecoreframe.h"
#include "host/kxprivatefile.h"
#include "host/kxwebview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QFile>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace {

const char kModuleTexts[] = ":/translations/kxnotecore_zh_CN.qm";
// English: the renderings of the module's texts whose source is an identifier.
const char kModuleEnglish[] = ":/translations/kxnotecore_en.qm";
const char kDemoTexts[] = ":/translations/kxnotedemo_zh_CN.qm";

// What the workspace's keyboard commands do, for the Help menu. The keys are written
// as Qt names them, so they read as the menus show them in either language.
struct ShortcutLine {
    const char* keys;
    const char* what;
};
// The texts are only marked for translation here and translated in showShortcuts, so they follow
// the current language. The marked context must stay the class name, because tr() looks them up
// under it.
const ShortcutLine kShortcuts[] = {
    {"Ctrl+N", QT_TRANSLATE_NOOP("KXDemoWindow", "New note in the folder shown")},
    {"Ctrl+Shift+N", QT_TRANSLATE_NOOP("KXDemoWindow", "New folder in the folder selected in the tree")},
    {"Ctrl+Shift+S", QT_TRANSLATE_NOOP("KXDemoWindow", "Share the selected note (your own notes)")},
    {"F2", QT_TRANSLATE_NOOP("KXDemoWindow", "Rename the selected folder (a note is renamed in its page)")},
    {"Delete", QT_TRANSLATE_NOOP("KXDemoWindow", "Delete the selected folder or note (asks first)")},
    {"Ctrl+F", QT_TRANSLATE_NOOP("KXDemoWindow", "Search in the list shown")},
    {"Escape", QT_TRANSLATE_NOOP("KXDemoWindow", "Leave the search")},
    {"Backspace, Alt+Left", QT_TRANSLATE_NOOP("KXDemoWindow", "Back to the previous folder")},
    {"Up, Down, Home, End", QT_TRANSLATE_NOOP("KXDemoWindow", "Move in the list; the note opens when you stop")},
    {"Enter", QT_TRANSLATE_NOOP("KXDemoWindow", "Open the folder, or go into the note's page")},
    {"Tab", QT_TRANSLATE_NOOP("KXDemoWindow", "Tree, toolbar, list and page in turn")},
};

} // namespace

KXDemoWindow::KXDemoWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_settings(new QSettings(QStringLiteral("kxnote"), QStringLiteral("kxnote-demo"), this))
{
    setWindowTitle(QStringLiteral("kxNote Demo"));
    frame = new KXNoteCoreFrame(this);
    setCentralWidget(frame);
    buildMenus();
    // The size of a first run; restorePlacement below replaces it when a usable placement is
    // stored.
    resize(1280, 800);
    {
        // Created 0600 before the first write; later rewrites keep the file's mode.
        QFile settingsFile;
        KXPrivateFile::openForAppend(settingsFile, m_settings->fileName());
    }
    restorePlacement();
    m_account = m_settings->value(QStringLiteral("login/account")).toString();
    // The demo's own choice wins over the module setting, which is only the default.
    QString sLanguage = m_settings->value(QStringLiteral("ui/language")).toString();
    // This applies only while no choice is stored: setLanguage writes ui/language even for this
    // default, so the next start finds it there.
    if (sLanguage.isEmpty())
        sLanguage = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::Language);
    setLanguage(sLanguage);
}

// The translators are members, so the application must let go of them before they are destroyed.
// Removing one that is not installed does nothing.
KXDemoWindow::~KXDemoWindow()
{
    QCoreApplication::removeTranslator(&m_moduleTexts);
    QCoreApplication::removeTranslator(&m_qtTexts);
    QCoreApplication::removeTranslator(&m_demoTexts);
}

void KXDemoWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    m_fileMenu = file;
    m_logInAgain = file->addAction(tr("Log in as &Another User..."), this, [this]() {
        // The order matters: the account is asked for only after the text is saved or given up,
        // and cancelling the login dialog leaves the present session as it is.
        if (saveBeforeLeaving(tr("Switch anyway")) && askForAccount())
            logIn(m_account);
    });
    file->addSeparator();
    m_quit = file->addAction(tr("&Quit"), this, &QWidget::close, QKeySequence::Quit);

    QMenu* view = menuBar()->addMenu(tr("&Language"));
    m_languageMenu = view;
    m_languageGroup = new QActionGroup(this);
    m_english = view->addAction(QStringLiteral("English"));
    m_chinese = view->addAction(QStringLiteral("中文"));
    for (QAction* action : {m_english, m_chinese}) {
        action->setCheckable(true);
        m_languageGroup->addAction(action);
    }
    // By the time triggered arrives, the group has already moved the check mark. When the user
    // stays, the mark must go back: with EN active, choosing Chinese and then Stay checks English
    // again. setChecked does not emit triggered, so this does not ask twice.
    const auto switchTo = [this](const QString& sLanguage) {
        if (saveBeforeLeaving(tr("Switch anyway")))
            setLanguage(sLanguage);
        else
            (m_language == QLatin1String("ZH") ? m_chinese : m_english)->setChecked(true);
    };
    connect(m_english, &QAction::triggered, this, [switchTo]() { switchTo(QStringLiteral("EN")); });
    connect(m_chinese, &QAction::triggered, this, [switchTo]() { switchTo(QStringLiteral("ZH")); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    m_helpMenu = help;
    m_shortcutsAction = help->addAction(tr("&Keyboard Shortcuts"), this, &KXDemoWindow::showShortcuts);
}

void KXDemoWindow::showShortcuts()
{
    QString sText = QStringLiteral("<table cellspacing=6>");
    for (const ShortcutLine& line : kShortcuts)
        sText += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                     .arg(QString::fromLatin1(line.keys), tr(line.what));
    sText += QStringLiteral("</table><p>") + tr("The keys are also shown in the menus and tool tips.")
             + QStringLiteral("</p>");
    QMessageBox::information(this, tr("Keyboard Shortcuts"), sText);
}

QString KXDemoWindow::lastAccount() const
{
    return m_account;
}

// Changes m_account only when a name was confirmed; logIn is what stores it in the settings. The
// dialog gets no parent while the window is still hidden.
bool KXDemoWindow::askForAccount()
{
    KXDemoLoginDialog dialog(m_account, isVisible() ? this : nullptr);
    if (dialog.exec() != QDialog::Accepted || dialog.account().isEmpty())
        return false;
    m_account = dialog.account();
    return true;
}

void KXDemoWindow::logIn(const QString& sAccount)
{
    m_account = sAccount;
    m_settings->setValue(QStringLiteral("login/account"), sAccount);
    // The workspace loads its tree once; another user gets a fresh workspace.
    if (frame->findChild<QTreeView*>(QStringLiteral("KXNoteTreeView"))->model()->rowCount() > 0) {
        // Must run before the frame is replaced, because the splitter sizes are read from the old
        // frame and later given to the new one.
        saveWindowState();
        frame->deleteLater();
        frame = new KXNoteCoreFrame(this);
        setCentralWidget(frame);
        m_splitterRestored = false;
        // A window already on screen cannot count on another show event, so the new frame's
        // splitter is restored from here; a hidden window leaves it to showEvent.
        if (isVisible())
            QTimer::singleShot(0, this, &KXDemoWindow::restoreSplitter);
    }
    // Cleared for the new user, then latched: once one load succeeds, a later failed one does not
    // clear it again.
    m_pageLoaded = false;
    if (auto* page = frame->findChild<KXWebView*>())
        connect(page, &KXWebView::pageLoadFinished, this, [this](bool bOk) { m_pageLoaded = m_pageLoaded || bOk; });
    setWindowTitle(QStringLiteral("kxNote Demo - ") + sAccount);
    frame->setCurrentUser(sAccount);
    frame->selectMyNote();
}

void KXDemoWindow::setLanguage(const QString& sLanguage)
{
    // Anything but ZH, in either case, means English: "zh" becomes ZH, while "fr" or an empty
    // value becomes EN. Only these two forms are stored.
    const bool bChinese = sLanguage.compare(QLatin1String("ZH"), Qt::CaseInsensitive) == 0;
    m_language = bChinese ? QStringLiteral("ZH") : QStringLiteral("EN");
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Language, m_language);
    m_settings->setValue(QStringLiteral("ui/language"), m_language);
    (bChinese ? m_chinese : m_english)->setChecked(true);
    // Installing or removing a catalogue sends LanguageChange to every widget.
    QCoreApplication::removeTranslator(&m_moduleTexts);
    QCoreApplication::removeTranslator(&m_qtTexts);
    QCoreApplication::removeTranslator(&m_demoTexts);
    // Chinese needs three catalogues, one each for Qt, the module and the demo. English loads only
    // the module's, since the texts of the other two are English in the source. A catalogue that
    // fails to load is not installed, and its texts stay untranslated.
    if (bChinese) {
        // Qt's own texts (dialog buttons, line edit menus): Debian's qttranslations5-l10n.
        if (m_qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&m_qtTexts);
        else
            qWarning("Qt's Chinese texts (qtbase_zh_CN.qm) are missing: install qttranslations5-l10n");
        if (m_moduleTexts.load(QString::fromLatin1(kModuleTexts)))
            QCoreApplication::installTranslator(&m_moduleTexts);
        if (m_demoTexts.load(QString::fromLatin1(kDemoTexts)))
            QCoreApplication::installTranslator(&m_demoTexts);
    } else if (m_moduleTexts.load(QString::fromLatin1(kModuleEnglish))) {
        QCoreApplication::installTranslator(&m_moduleTexts);
    }
    QLocale::setDefault(QLocale(bChinese ? QLocale::Chinese : QLocale::English,
                                bChinese ? QLocale::China : QLocale::UnitedStates));
    // Called directly as well as from changeEvent, so the menus are right on return even if no
    // catalogue was installed. Running it twice only sets the same texts again.
    retranslateMenus();
}

void KXDemoWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateMenus();
    QMainWindow::changeEvent(event);
}

// Repeats the texts of buildMenus, so a menu text changed there must be changed here too. The two
// language entries are left out because each is written in its own language.
void KXDemoWindow::retranslateMenus()
{
    // m_fileMenu stands for all the menus: until buildMenus has run there is nothing to rename.
    if (!m_fileMenu)
        return;
    m_fileMenu->setTitle(tr("&File"));
    m_logInAgain->setText(tr("Log in as &Another User..."));
    m_quit->setText(tr("&Quit"));
    m_languageMenu->setTitle(tr("&Language"));
    m_helpMenu->setTitle(tr("&Help"));
    m_shortcutsAction->setText(tr("&Keyboard Shortcuts"));
}

void KXDemoWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // After the first layout: the frame sizes its panes on each resize.
    if (!m_splitterRestored)
        QTimer::singleShot(0, this, &KXDemoWindow::restoreSplitter);
}

void KXDemoWindow::restoreSplitter()
{
    // Set even when nothing is stored, so each frame gets one restore; hiding and showing the
    // window later does not undo the user's own splitter position.
    m_splitterRestored = true;
    auto* splitter = frame->findChild<QSplitter*>(QStringLiteral("splitter"));
    const QByteArray state = m_settings->value(QStringLiteral("window/splitter")).toByteArray();
    if (splitter && !state.isEmpty())
        splitter->restoreState(state);
}

void KXDemoWindow::restorePlacement()
{
    // The window's own rectangle (without any frame), not saveGeometry()'s frame-based
    // one: without a window manager that one comes back one title bar lower each run.
    const QRect rect = m_settings->value(QStringLiteral("window/rect")).toRect();
    const bool bMaximized = m_settings->value(QStringLiteral("window/maximized")).toBool();
    // A stored rectangle is used only if its centre still lies on a screen. One centred at x =
    // 3000 with a single screen 1920 wide at the origin gives no screen, and the constructor's
    // default size remains. The window/geometry value is tried only when no valid rectangle is
    // stored; if that is empty too, nothing changes.
    QScreen* screen = rect.isValid() ? QGuiApplication::screenAt(rect.center()) : nullptr;
    if (rect.isValid() && screen && screen->availableGeometry().intersects(rect))
        setGeometry(rect);
    else if (!rect.isValid())
        restoreGeometry(m_settings->value(QStringLiteral("window/geometry")).toByteArray());
    // Comes after the rectangle is set, so that leaving the maximized state returns to it.
    if (bMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void KXDemoWindow::saveWindowState()
{
    // While maximized, geometry() would be the full screen area; normalGeometry() keeps the size
    // to return to.
    m_settings->setValue(QStringLiteral("window/rect"), isMaximized() ? normalGeometry() : geometry());
    m_settings->setValue(QStringLiteral("window/maximized"), isMaximized());
    if (auto* splitter = frame->findChild<QSplitter*>(QStringLiteral("splitter")))
        m_settings->setValue(QStringLiteral("window/splitter"), splitter->saveState());
}

// Returns true when the caller may go on: the save succeeded, or the user chose to lose the
// changes. The question appears only after saveAll has failed, and sGoOn names the action on its
// button.
bool KXDemoWindow::saveBeforeLeaving(const QString& sGoOn)
{
    if (frame->saveAll(saveTimeoutMs))
        return true;
    QMessageBox question(QMessageBox::Warning, tr("Unsaved changes"),
                         tr("The note you are editing could not be saved to the note service, so the latest"
                            " changes would be lost."),
                         QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("KXDemoUnsavedQuestion"));
    question.setInformativeText(tr("Stay to keep the text on the page; it is saved as soon as the service"
                                   " answers again."));
    QPushButton* goOn = question.addButton(sGoOn, QMessageBox::DestructiveRole);
    goOn->setObjectName(QStringLiteral("KXDemoGoOnButton"));
    QPushButton* stay = question.addButton(tr("Stay"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("KXDemoStayButton"));
    // Enter and Escape both mean Stay, so losing text takes a deliberate click or a move to the
    // other button.
    question.setDefaultButton(stay);
    question.setEscapeButton(stay);
    question.exec();
    return question.clickedButton() == goOn;
}

void KXDemoWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything is written, so a refused close leaves both the window and its stored
    // state untouched.
    if (!saveBeforeLeaving(tr("Quit anyway"))) {
        event->ignore();
        return;
    }
    saveWindowState();
    // Writes the pending values out first, so that the mode set next applies to the finished file.
    m_settings->sync();
    // The last account is the user's own business.
    KXPrivateFile::restrict(m_settings->fileName());
    QMainWindow::closeEvent(event);
}

// True once every stage is visible: the tree's first row is expanded with children, the list shown
// has rows, the note page is in front and its web page reported a good load. An account with an
// empty list therefore never counts as loaded.
bool KXDemoWindow::workspaceLoaded() const
{
    auto* tree = frame->findChild<QTreeView*>(QStringLiteral("KXNoteTreeView"));
    auto* centre = frame->findChild<QStackedWidget*>(QStringLiteral("KXCenterStackedWidget"));
    auto* pages = frame->findChild<QStackedWidget*>(QStringLiteral("KXNoteStackedWidget"));
    if (!tree || !centre || !pages || !tree->model() || tree->model()->rowCount() == 0)
        return false;
    const QModelIndex myNotes = tree->model()->index(0, 0);
    auto* list = centre->currentWidget() ? centre->currentWidget()->findChild<QListView*>() : nullptr;
    return tree->model()->rowCount(myNotes) > 0 && tree->isExpanded(myNotes) && list && list->isVisible()
        && list->model() && list->model()->rowCount() > 0 && pages->currentWidget()
        && pages->currentWidget()->objectName() == QLatin1String("pageNote") && m_pageLoaded;
}

// Polls every 100 ms and reports once through done: true when the workspace is filled, false when
// nTimeoutMs runs out first. It returns immediately and needs a running event loop. If the window
// is destroyed before then, done is not called.
void KXDemoWindow::whenLoaded(int nTimeoutMs, std::function<void(bool bLoaded)> done)
{
    auto* poll = new QTimer(this);
    // Shared because the clock must outlive this call; the timer's handler keeps it alive.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, poll, clock, nTimeoutMs, done]() {
        const bool bLoaded = workspaceLoaded();
        // The state is read before the clock, so a workspace that is ready at the last poll still
        // counts as loaded.
        if (!bLoaded && clock->elapsed() < nTimeoutMs)
            return;
        poll->deleteLater();
        // The page draws its document a moment after it reports the load.
        QTimer::singleShot(bLoaded ? 1200 : 0, this, [done, bLoaded]() { done(bLoaded); });
    });
    poll->start(100);
}

bool KXDemoWindow::saveScreenshot(const QString& sPath)
{
    // The X server's picture holds what the embedded browser drew; elsewhere the
    // widgets render themselves.
    QPixmap picture;
    // A window without a native handle yet has no screen of its own, so the primary one is used.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen)
        picture = screen->grabWindow(winId());
    // Covers other platforms as well as a screen grab that returned nothing. The result of the
    // method is whether the PNG was written.
    if (picture.isNull())
        picture = grab();
    return picture.save(sPath, "PNG");
}
