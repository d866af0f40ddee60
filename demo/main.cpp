// kxnote-demo: a small host application that shows the notes workspace in a window.
#include "demo/kxdemowindow.h"

#include "host/kxwebview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

namespace {

// Limit for a screenshot run: after 60000 ms, one minute, whenLoaded() reports bLoaded false and
// the picture is taken of whatever is there.
const int kLoadTimeoutMs = 60000;

struct Options {
    QString user;
    QString screenshot;
    QString language;
    // -1 means the option was not given, which leaves 0 as a usable value: the window then closes
    // as soon as the event loop runs.
    int quitAfterMs = -1;
};

bool parseOptions(QApplication& app, Options& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the kxNote workspace in a window."));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Log in as <account> without asking."), QStringLiteral("account"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Once the tree, the list and the page have loaded, save a picture of the window to <file>,"
                       " print its path and quit."),
        QStringLiteral("file"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Interface language: EN or ZH."),
                                      QStringLiteral("code"));
    const QCommandLineOption quit(QStringLiteral("quit-after"), QStringLiteral("Quit after <ms> milliseconds."),
                                  QStringLiteral("ms"));
    parser.addOptions({user, screenshot, language, quit});
    // process() ends the program itself on --help, an unknown option or a missing value, so the
    // code below sees only options that parsed.
    parser.process(app);
    options.user = parser.value(user).trimmed();
    options.screenshot = parser.value(screenshot);
    options.language = parser.value(language);
    if (parser.isSet(quit)) {
        bool bOk = false;
        options.quitAfterMs = parser.value(quit).toInt(&bOk);
        // Text such as "5s" clears bOk, while "-5" parses and is caught by the second test. Either
        // way main() returns 2.
        if (!bOk || options.quitAfterMs < 0) {
            QTextStream(stderr) << "--quit-after needs a number of milliseconds\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the application object: the embedded browser's process settings.
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kxnote-demo"));
    QApplication::setOrganizationName(QStringLiteral("kxnote"));

    Options options;
    if (!parseOptions(app, options))
        return 2;

    // Declared after app and so destroyed before it: widgets need a living QApplication.
    KXDemoWindow window;
    if (!options.language.isEmpty())
        window.setLanguage(options.language);
    QString sAccount = options.user;
    // A --user value of blanks was trimmed to nothing and asks too. Cancelling ends the program
    // with 0 before the window is shown.
    if (sAccount.isEmpty()) {
        if (!window.askForAccount())
            return 0;
        sAccount = window.lastAccount();
    }
    window.show();
    window.logIn(sAccount);

    int nExitCode = 0;
    if (!options.screenshot.isEmpty()) {
        const QString sPath = options.screenshot;
        // window and nExitCode are captured by reference, which holds because both outlive exec()
        // below.
        window.whenLoaded(kLoadTimeoutMs, [&window, &nExitCode, sPath](bool bLoaded) {
            if (!bLoaded)
                QTextStream(stderr) << "the workspace did not finish loading; saving what it shows\n";
            if (window.saveScreenshot(sPath)) {
                QTextStream(stdout) << "screenshot: " << sPath << '\n';
            } else {
                QTextStream(stderr) << "cannot write " << sPath << '\n';
                nExitCode = 1;
            }
            // A picture of a half-loaded workspace counts as a failure even when it was written.
            if (!bLoaded)
                nExitCode = 1;
            window.close();
            QCoreApplication::quit();
        });
    }
    // With the window as context object, the timer's call is dropped if the window is gone.
    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &window, [&window]() {
            window.close();
            QCoreApplication::quit();
        });
    const int nResult = app.exec();
    // An error from the event loop wins; otherwise the screenshot's result decides, so 0 and 1
    // give 1.
    return nResult != 0 ? nResult : nExitCode;
}
