/*
 * These tests check how a kxAppInfo object resolves a setting, going from an override set in code,
 * to the environment, to the INI file, to a built-in default. Each test prepares the outside state
 * first and then builds its own object, because values are cached until reload() is called. init()
 * gives each test and each data row a private config path and a clean environment. writeIni()
 * supplies the file text where a test needs it.
 */
#include "host/kxappinfo.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Settings: built-in defaults, values from the INI file, environment overrides, and
// what unknown types give.
class tst_KXAppInfo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaults_data();
    void defaults();
    void fileValues_data();
    void fileValues();
    void environmentWins();
    void editorBaseFollowsBaseUrl();
    void unknownTypeIsEmpty_data();
    void unknownTypeIsEmpty();
    void overrideAndReload();
    void defaultConfigPath();

private:
    void writeIni(const QString& sText);
    QTemporaryDir m_dir;
};

void tst_KXAppInfo::init()
{
    QVERIFY(m_dir.isValid());
    // Environment variables belong to the process and would leak from one test into the next, so
    // every name in the settings table is unset before each run.
    for (const kxAppInfo::SettingKey& key : kxAppInfo::settingKeys())
        qunsetenv(key.envName.toLatin1().constData());
    // The file is removed because the temporary directory is shared by all tests; without this,
    // defaults() could read what an earlier test wrote.
    QFile::remove(m_dir.filePath("kxnote.ini"));
    qputenv("KXNOTE_CONFIG", m_dir.filePath("kxnote.ini").toLocal8Bit());
}

void tst_KXAppInfo::writeIni(const QString& sText)
{
    QFile file(m_dir.filePath("kxnote.ini"));
    // Truncate lets a test write twice, as overrideAndReload() does, with nothing left of the
    // longer or older text. The file is flushed and closed when the local QFile goes out of scope,
    // so a kxAppInfo built afterwards sees it whole.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(sText.toUtf8());
}

void tst_KXAppInfo::defaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("image dir") << int(kxAppInfo::ImageDir) << ":/ui/";
    QTest::newRow("app code has no built-in value") << int(kxAppInfo::AppCode) << "";
    QTest::newRow("sign key has no built-in value") << int(kxAppInfo::SignKey) << "";
    QTest::newRow("base url") << int(kxAppInfo::BaseUrl) << "http://127.0.0.1:8760/";
    QTest::newRow("editor base") << int(kxAppInfo::EditorBase) << "http://127.0.0.1:8760/page/";
    QTest::newRow("language") << int(kxAppInfo::Language) << "EN";
    QTest::newRow("token timeout") << int(kxAppInfo::TokenTimeout) << "10";
    QTest::newRow("request timeout") << int(kxAppInfo::RequestTimeout) << "60";
    QTest::newRow("loader pause") << int(kxAppInfo::LoaderPause) << "100";
    QTest::newRow("log target") << int(kxAppInfo::LogTarget) << "file";
    // The expected path is computed when the row is built, since it depends on the user's account
    // and on the application name.
    QTest::newRow("log file")
        << int(kxAppInfo::LogFile)
        << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/kxnote.log";
    QTest::newRow("event file") << int(kxAppInfo::EventFile) << "";
    QTest::newRow("ca file") << int(kxAppInfo::CaFile) << "";
}

void tst_KXAppInfo::defaults()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    kxAppInfo info;
    QCOMPARE(info.appInfo(type), expected);
}

void tst_KXAppInfo::fileValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("app code") << int(kxAppInfo::AppCode) << "app-1";
    QTest::newRow("sign key") << int(kxAppInfo::SignKey) << "k3y";
    // The INI text holds the address without a final slash, so "/api" must come back as "/api/".
    QTest::newRow("base url gains its slash") << int(kxAppInfo::BaseUrl) << "https://notes.example:9/api/";
    QTest::newRow("editor base") << int(kxAppInfo::EditorBase) << "https://edit.example/p/";
    QTest::newRow("language") << int(kxAppInfo::Language) << "ZH";
    QTest::newRow("loader pause") << int(kxAppInfo::LoaderPause) << "5";
    // An INI reader such as QSettings takes an unquoted comma as a list separator, so this path
    // must survive as one string.
    QTest::newRow("comma kept") << int(kxAppInfo::EventFile) << "/tmp/a,b.log";
    // The key is present but blank in the file, and the result must equal the built-in default.
    QTest::newRow("empty value falls back") << int(kxAppInfo::LogTarget) << "file";
}

void tst_KXAppInfo::fileValues()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    writeIni("[service]\nappCode=app-1\nsignKey=k3y\nbaseUrl=https://notes.example:9/api\n"
             "editorBase=https://edit.example/p/\n[ui]\nlanguage=ZH\n[tree]\nloaderPause=5\n"
             "[events]\nfile=/tmp/a,b.log\n[log]\ntarget=\n");
    kxAppInfo info;
    QCOMPARE(info.appInfo(type), expected);
}

void tst_KXAppInfo::environmentWins()
{
    writeIni("[service]\nappCode=from-file\nsignKey=file-key\n[ui]\nlanguage=ZH\n");
    qputenv("KXNOTE_APP_CODE", "from-env");
    qputenv("KXNOTE_LANGUAGE", "");   // empty counts as unset
    kxAppInfo info;
    QCOMPARE(info.appInfo(kxAppInfo::AppCode), QString("from-env"));
    QCOMPARE(info.appInfo(kxAppInfo::SignKey), QString("file-key"));
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("ZH"));
}

void tst_KXAppInfo::editorBaseFollowsBaseUrl()
{
    // Only the base address is given, without its slash. It becomes ":4321/" first, and the editor
    // address is then built on that result as ":4321/page/".
    qputenv("KXNOTE_BASE_URL", "http://127.0.0.1:4321");
    kxAppInfo info;
    QCOMPARE(info.appInfo(kxAppInfo::BaseUrl), QString("http://127.0.0.1:4321/"));
    QCOMPARE(info.appInfo(kxAppInfo::EditorBase), QString("http://127.0.0.1:4321/page/"));
}

void tst_KXAppInfo::unknownTypeIsEmpty_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("zero") << 0;
    QTest::newRow("between known types") << 9;
    QTest::newRow("negative") << -1;
    QTest::newRow("past the table") << 1000;
}

void tst_KXAppInfo::unknownTypeIsEmpty()
{
    QFETCH(int, type);
    writeIni("[service]\nappCode=x\n");
    kxAppInfo info;
    // QString comparison treats null and empty as equal, so either result passes.
    QCOMPARE(info.appInfo(type), QString());
}

void tst_KXAppInfo::overrideAndReload()
{
    writeIni("[ui]\nlanguage=ZH\n");
    kxAppInfo info;
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("ZH"));
    // The override is set before the variable changes, and must hide both the file's ZH and the
    // new XX.
    info.setAppInfo(kxAppInfo::Language, "EN");
    qputenv("KXNOTE_LANGUAGE", "XX");
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("EN"));
    info.clearAppInfo(kxAppInfo::Language);
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("ZH"));   // cached until reload
    info.reload();
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("XX"));
    qunsetenv("KXNOTE_LANGUAGE");
    writeIni("[ui]\nlanguage=de_DE\n");
    info.reload();
    QCOMPARE(info.appInfo(kxAppInfo::Language), QString("de_DE"));
}

void tst_KXAppInfo::defaultConfigPath()
{
    QCOMPARE(kxAppInfo::configPath(), m_dir.filePath("kxnote.ini"));
    // With the variable gone the path falls back to the platform's shared config folder. The
    // function is static, so no object and no reload are involved.
    qunsetenv("KXNOTE_CONFIG");
    QCOMPARE(kxAppInfo::configPath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + "/kxnote/kxnote.ini");
}

QTEST_GUILESS_MAIN(tst_KXAppInfo)
#include "tst_kxappinfo.moc"
