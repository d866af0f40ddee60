// kxnote-demo: a small host application that shows the notes workspace in a window.
#include "kxdemowindow.h"

#include "ikxsingleton.h"
#include "kxappinfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

namespace {

const int kScreenshotDelay = 1500;

// Loads the module's catalogue for the configured language ("EN" needs none).
void installTranslator(QApplication& app, QTranslator& translator)
{
    const QString sLanguage = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::Language);
    if (sLanguage.compare(QLatin1String("ZH"), Qt::CaseInsensitive) == 0
        && translator.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")))
        app.installTranslator(&translator);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kxnote-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the kxNote workspace in a window."));
    parser.addHelpOption();
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window after 1.5 s to <file>, print its path and quit."),
        QStringLiteral("file"));
    const QCommandLineOption quitOption(QStringLiteral("quit-after"),
                                        QStringLiteral("Quit after <ms> milliseconds."),
                                        QStringLiteral("ms"));
    parser.addOption(screenshotOption);
    parser.addOption(quitOption);
    parser.process(app);

    QTranslator translator;
    installTranslator(app, translator);

    KXDemoWindow window;
    window.show();

    int nExitCode = 0;
    if (parser.isSet(screenshotOption)) {
        const QString sPath = parser.value(screenshotOption);
        QTimer::singleShot(kScreenshotDelay, &window, [&window, &nExitCode, sPath]() {
            if (window.saveScreenshot(sPath)) {
                QTextStream(stdout) << sPath << '\n';
            } else {
                QTextStream(stderr) << "cannot write " << sPath << '\n';
                nExitCode = 1;
            }
            QCoreApplication::quit();
        });
    }
    if (parser.isSet(quitOption)) {
        bool bOk = false;
        const int nMs = parser.value(quitOption).toInt(&bOk);
        if (!bOk || nMs < 0) {
            QTextStream(stderr) << "--quit-after needs a number of milliseconds\n";
            return 2;
        }
        QTimer::singleShot(nMs, &app, &QCoreApplication::quit);
    }
    const int nResult = app.exec();
    return nResult != 0 ? nResult : nExitCode;
}
