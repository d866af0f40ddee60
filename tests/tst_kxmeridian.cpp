/*
 * Sends usage events through KxMeridian and checks where they show up: in the full id, as a
 * tab-separated line in the event file and in the recent list. setCurrentPage() sets the page that
 * later send() calls are recorded under, so it comes first. A test makes its own KxMeridian and so
 * starts with an empty recent list, while the file path comes from the shared kxAppInfo, which
 * init() points at a new path before each test or data row.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxmeridian.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

// Usage events: the full id of each area page, the event file lines, the in-memory tail.
class tst_KxMeridian : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void fullIds_data();
    void fullIds();
    void eventFileLines();
    void hostileNameStaysOneLine();
    void concurrentSendsLoseNothing();
    void recentKeepsTheTail();

private:
    // A file that cannot be opened reads as no lines, which recentKeepsTheTail() uses to show that
    // nothing was written.
    QStringList fileLines() const;
    QTemporaryDir m_dir;
    QString m_path;
    int m_run = 0;
};

void tst_KxMeridian::init()
{
    QVERIFY(m_dir.isValid());
    // The numbered directory does not exist yet, so the first send() has to create it along with
    // the file.
    m_path = m_dir.filePath(QString("%1/events.tsv").arg(++m_run));
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::EventFile, m_path);
}

QStringList tst_KxMeridian::fileLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void tst_KxMeridian::fullIds_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullId");
    // The full id joins kxVault, the page's area and the event name with underscores: page 14 and
    // "mainEnter" give kxVault_NoteMain_mainEnter.
    QTest::newRow("my notes") << 14 << "mainEnter" << "kxVault_NoteMain_mainEnter";
    QTest::newRow("shared to me") << 15 << "ShareMeEnter" << "kxVault_NoteShareMe_ShareMeEnter";
    QTest::newRow("my share") << 16 << "myShareEnter" << "kxVault_NoteMyShare_myShareEnter";
    QTest::newRow("recycle bin") << 17 << "tarshEnter" << "kxVault_NoteTrash_tarshEnter";
    // A page without an area gives an empty full id, yet the event is still recorded with its page
    // and name.
    QTest::newRow("no page set yet") << 0 << "buttonSearch" << "";
    QTest::newRow("other screen") << 13 << "buttonSearch" << "";
}

void tst_KxMeridian::fullIds()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QString, fullId);
    KxMeridian meridian;
    meridian.setCurrentPage(page);
    meridian.send(name, QString(), false);
    const QList<KXUsageEvent> events = meridian.recentEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().page, page);
    QCOMPARE(events.first().name, name);
    QCOMPARE(events.first().fullId, fullId);
    // The static function must agree with the id stored in the event.
    QCOMPARE(KxMeridian::fullId(page, name), fullId);
}

void tst_KxMeridian::eventFileLines()
{
    KxMeridian meridian;
    meridian.setCurrentPage(17);
    meridian.send("tarshEnter", QString(), true);
    meridian.send("actionNameSort", QString(), false);
    // The page counts at the moment of sending: the same event name gets the NoteTrash id before
    // this call and the NoteMain id after it.
    meridian.setCurrentPage(14);
    meridian.send("actionNameSort", QString(), false);

    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 3);
    // Only the user may read what they did.
    QCOMPARE(QFileInfo(m_path).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QStringList expected[] = {
        {"17", "kxVault_NoteTrash_tarshEnter", "true"},
        {"17", "kxVault_NoteTrash_actionNameSort", "false"},
        {"14", "kxVault_NoteMain_actionNameSort", "false"},
    };
    for (int i = 0; i < 3; ++i) {
        // The fields are time, page, full id and the third argument of send().
        const QStringList fields = lines.at(i).split('\t');
        QCOMPARE(fields.size(), 4);
        QVERIFY(QDateTime::fromString(fields.at(0), "yyyy-MM-dd hh:mm:ss.zzz").isValid());
        // mid(1) leaves out the time, which differs from run to run and is checked for its format
        // only.
        QCOMPARE(fields.mid(1), expected[i]);
    }
}

void tst_KxMeridian::hostileNameStaysOneLine()
{
    KxMeridian meridian;
    meridian.setCurrentPage(15);
    meridian.send("bad\tname\nnext", QString(), false);
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 1);
    // A raw tab would add a fifth field and a raw newline a second line, so neither may reach the
    // file; the event in memory keeps the name unchanged.
    QCOMPARE(lines.first().split('\t').size(), 4);
    QCOMPARE(meridian.recentEvents().first().name, QString("bad\tname\nnext"));
}

void tst_KxMeridian::concurrentSendsLoseNothing()
{
    KxMeridian meridian;
    meridian.setCurrentPage(14);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < 4; ++w) {
        // The threads share one meridian by reference, so it has to outlive them; they are joined
        // before the results are read.
        threads.emplace_back(QThread::create([&meridian] {
            for (int i = 0; i < 100; ++i)
                meridian.send("viewDrag", QString(), false);
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(30000));
    QCOMPARE(fileLines().size(), 400);
    // 400 events stay below the 500 that the recent list holds, so a smaller number means a lost
    // event.
    QCOMPARE(meridian.recentEvents().size(), 400);
}

void tst_KxMeridian::recentKeepsTheTail()
{
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::EventFile, QString());
    KxMeridian meridian;
    meridian.setCurrentPage(16);
    for (int i = 0; i < 520; ++i)
        meridian.send(QString("e%1").arg(i), QString(), false);
    const QList<KXUsageEvent> events = meridian.recentEvents();
    // Of 520 events the oldest 20, e0 to e19, are dropped.
    QCOMPARE(events.size(), 500);
    QCOMPARE(events.first().name, QString("e20"));
    QCOMPARE(events.last().name, QString("e519"));
    // kxAppInfo no longer holds m_path in this test, so no file may have appeared there.
    QVERIFY(fileLines().isEmpty());
    meridian.clearRecent();
    QVERIFY(meridian.recentEvents().isEmpty());
}

QTEST_GUILESS_MAIN(tst_KxMeridian)
#include "tst_kxmeridian.moc"
