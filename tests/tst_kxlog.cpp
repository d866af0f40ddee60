/*
 * Drives KXLog through its static write() and compares the lines that reach the log file with
 * those that recentLines() returns. The log takes its target, path and key from the shared
 * kxAppInfo, so init() sets these three before a test, moves to a new path and empties the
 * in-memory tail; a test then overrides just the setting it is about. Methods ending in _data()
 * supply the rows for the test of the same name, and init() runs again for each row.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"

#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

// The log: one line per write in the fixed format, no line lost under concurrent
// writers, the three targets, the in-memory tail and the secret mask.
class tst_KXLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lineFormat();
    void fileIsTheUsersAlone_data();
    void fileIsTheUsersAlone();
    void concurrentWritersLoseNothing();
    void targets_data();
    void targets();
    void recentKeepsTheTail();
    void secretsAreMasked_data();
    void secretsAreMasked();

private:
    // Gives an empty list when the file cannot be opened, which is how targets() sees that nothing
    // was written. Blank parts are dropped, so the newline ending the last line adds no entry.
    QStringList fileLines() const;
    kxAppInfo* info() const { return IKXSingleton<kxAppInfo>::getInstance(); }
    QTemporaryDir m_dir;
    QString m_path;
    // Numbers the log directories, so no two tests or data rows share a file and line counts start
    // from zero.
    int m_run = 0;
};

void tst_KXLog::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QString("log-%1/kxnote.log").arg(++m_run));
    // These settings live in a singleton that outlasts a test, so a target such as "none" left by
    // an earlier one has to be put back here.
    info()->setAppInfo(kxAppInfo::LogTarget, "file");
    info()->setAppInfo(kxAppInfo::LogFile, m_path);
    info()->setAppInfo(kxAppInfo::SignKey, QString());
    KXLog::clearRecent();
}

QStringList tst_KXLog::fileLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void tst_KXLog::lineFormat()
{
    // The newline must come out as a space: a raw one would make two file lines and fail the count
    // below.
    KXLog::write(2, "first\nsecond");
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpression format(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[2\\] first second$");
    QVERIFY2(format.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QCOMPARE(KXLog::recentLines(), lines);
}

void tst_KXLog::fileIsTheUsersAlone_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("file readable by others") << true;
}

void tst_KXLog::fileIsTheUsersAlone()
{
    QFETCH(bool, existing);
    if (existing) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    }
    KXLog::write(2, "line");
    QCOMPARE(fileLines().size(), 1);
    // Qt reports the owner's bits a second time as User bits for the process's own files, hence
    // two pairs. In the "existing" row the file starts readable by group and others, so the log
    // has to narrow it.
    QCOMPARE(QFileInfo(m_path).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void tst_KXLog::concurrentWritersLoseNothing()
{
    const int writers = 4;
    const int perWriter = 500;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back(QThread::create([w] {
            for (int i = 0; i < perWriter; ++i)
                KXLog::write(2, QString("w%1-%2").arg(w).arg(i));
        }));
        threads.back()->start();
    }
    // The writers must have finished before the file is read, or the count would be taken too
    // early.
    for (auto& thread : threads)
        QVERIFY(thread->wait(30000));

    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), writers * perWriter);
    QSet<QString> seen;
    // A line is date, time, [2] and message, so section 3 onwards is the message, such as "w1-7".
    // With exactly 2000 lines and 2000 different messages found, none is lost, doubled or torn.
    for (const QString& line : lines)
        seen.insert(line.section(' ', 3));
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < perWriter; ++i)
            QVERIFY(seen.contains(QString("w%1-%2").arg(w).arg(i)));
    }
}

void tst_KXLog::targets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inFile");
    QTest::newRow("file") << "file" << true;
    QTest::newRow("stderr") << "stderr" << false;
    QTest::newRow("none") << "none" << false;
    QTest::newRow("unknown means file") << "syslog" << true;
}

void tst_KXLog::targets()
{
    QFETCH(QString, target);
    QFETCH(bool, inFile);
    info()->setAppInfo(kxAppInfo::LogTarget, target);
    KXLog::write(2, "hello " + target);
    QCOMPARE(fileLines().size(), inFile ? 1 : 0);
    QCOMPARE(KXLog::recentLines().size(), 1);   // kept in memory whatever the target
}

void tst_KXLog::recentKeepsTheTail()
{
    info()->setAppInfo(kxAppInfo::LogTarget, "none");
    for (int i = 0; i < 250; ++i)
        KXLog::write(2, QString("line %1").arg(i));
    const QStringList recent = KXLog::recentLines();
    QCOMPARE(recent.size(), 200);
    QVERIFY(recent.first().endsWith("line 50"));
    QVERIFY(recent.last().endsWith("line 249"));
}

void tst_KXLog::secretsAreMasked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    // Text that must survive, so that a mask swallowing the rest of the line fails too.
    QTest::addColumn<QString>("kept");
    QTest::newRow("form body") << "appCode=a&sign=0123abcd&forceRefresh=0" << "0123abcd" << "forceRefresh=0";
    QTest::newRow("json") << "{\"token\":\"tok-998877\",\"name\":\"bob\"}" << "tok-998877" << "bob";
    QTest::newRow("header") << "sent header token: Zq81xx to /documents" << "Zq81xx" << "/documents";
    // No name such as sign or token stands before this value; it can be recognised only by being
    // equal to the SignKey the test sets.
    QTest::newRow("configured key") << "odd text s3cr3tKEY here" << "s3cr3tKEY" << "here";
    QTest::newRow("event name untouched") << "page event tokenInvalid" << "" << "tokenInvalid";
}

void tst_KXLog::secretsAreMasked()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    info()->setAppInfo(kxAppInfo::SignKey, "s3cr3tKEY");
    KXLog::write(2, text);
    // value(0) gives an empty string when nothing was written, so the check for the kept text
    // fails instead of an index assertion.
    const QString sLine = fileLines().value(0);
    if (!secret.isEmpty())
        QVERIFY2(!sLine.contains(secret), qPrintable(sLine));
    QVERIFY2(sLine.contains(kept), qPrintable(sLine));
    QCOMPARE(KXLog::recentLines().value(0), sLine);
}

QTEST_GUILESS_MAIN(tst_KXLog)
#include "tst_kxlog.moc"
