// Close matches are said: when nothing matches the search text the service answers the
// hits of a corrected text ("approximate": true, "corrected": ...), and the My Notes list
// says so above the hits until the next exact search or until the search is left. Against
// a scripted note service.
#include "views/kxmynoteviewwidget.h"
#include "service/kxnoterecords.h"
#include "service/kxnotesearchanswer.h"
#include "store/kxnotedatabase.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestviews.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>
#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

const char kToken[] = "tok-close-1";

// The id also serves as document_id and, with "P-" in front, as page_id: "D1" gives page "P-D1".
// The tests tell rows apart by id, so the title is free to carry marks such as <em>.
QJsonObject hit(const QString& sId, const QString& sTitle)
{
    return {{"id", sId}, {"document_id", sId}, {"title", sTitle}, {"folder_id", "F1"},
            {"page_id", QStringLiteral("P-") + sId}, {"updated_at", "2024-01-02T10:00:00.000Z"}};
}

// A search answer's data: two hits and the given extra keys.
QJsonObject answerData(const QJsonObject& extra)
{
    // The total equals the number of hits listed; the "2 of 2" label and the counts checked after
    // mapSearch rely on that.
    QJsonObject data{{"pages", QJsonArray{hit("D1", "<em>Plan</em> A"), hit("D2", "Plans")}}, {"total", 2}};
    // Inserted last, so a key in extra replaces one of the same name: an extra "total" would win
    // over the 2.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// Both ways into the code under test use this text: the scripted server sends it to the view, and
// answerSaysWhatItMatched hands it to mapSearch directly.
QByteArray envelopeOf(const QJsonObject& data)
{
    return Srv::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

} // namespace

// The server is shared by all tests, while each test gets a view of its own from init. One test
// checks how an answer is mapped to its fields without using the view; the others drive the view
// and read its labels.
class tst_KXMyNoteCloseMatches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answerSaysWhatItMatched_data();
    void answerSaysWhatItMatched();
    void lineAboveTheHits_data();
    void lineAboveTheHits();
    void lineGoesWithTheCloseMatches();
    void lineInChinese();

private:
    void searchAndWait(const QString& sKey, const QJsonObject& extra);

    Srv m_server;
    // Declared after the server, so it is destroyed before it even if cleanup did not run.
    std::unique_ptr<KXMyNoteViewWidget> m_view;
};

void tst_KXMyNoteCloseMatches::initTestCase()
{
    QVERIFY(KXTestViews::setUp(m_server, kToken, "ROOT"));
}

void tst_KXMyNoteCloseMatches::init()
{
    // The scripted server is reset before the view opens, so nothing scripted by the test before
    // is left for the new view's requests.
    KXTestViews::reset(m_server, "notes");
    QVERIFY(KXTestViews::openView(m_view));
}

void tst_KXMyNoteCloseMatches::cleanup()
{
    m_view.reset();
}

// A check that fails in here returns from this helper only: the test is marked as failed, but its
// remaining lines still run.
void tst_KXMyNoteCloseMatches::searchAndWait(const QString& sKey, const QJsonObject& extra)
{
    // The answer has to be in place before search() sends the request it is meant for.
    m_server.addJson("POST", "search/document", envelopeOf(answerData(extra)), 200, 1);
    m_view->search(sKey);
    // Each search made through this helper yields the same two ids, so after an earlier search
    // they do not tell the new answer from the old one. The settle below must therefore come
    // before a caller reads the labels.
    QTRY_COMPARE(KXTestViews::listIds(*m_view), (QStringList{"D1", "D2"}));
    QVERIFY(m_view->isSearching());
    QVERIFY(KXTestViews::settle(*m_view));
}

void tst_KXMyNoteCloseMatches::answerSaysWhatItMatched_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<bool>("approximate");
    QTest::addColumn<QString>("corrected");
    QTest::newRow("no such keys: exact") << QJsonObject() << false << "";
    // A corrected text counts only together with close matches: "plan" is dropped here because
    // approximate is false.
    QTest::newRow("exact") << QJsonObject{{"approximate", false}, {"corrected", "plan"}} << false << "";
    QTest::newRow("close matches") << QJsonObject{{"approximate", true}, {"corrected", "plan"}} << true << "plan";
    QTest::newRow("close matches, no corrected text") << QJsonObject{{"approximate", true}} << true << "";
    // White space at the ends goes and a run of it inside becomes one space: " project\n plan\t"
    // gives "project plan".
    QTest::newRow("corrected text on one line")
        << QJsonObject{{"approximate", true}, {"corrected", " project\n plan\t"}} << true << "project plan";
    // The ellipsis counts towards the limit: MaxCorrectedLength - 1 letters and the one character
    // U+2026 make exactly MaxCorrectedLength.
    QTest::newRow("long corrected text is cut")
        << QJsonObject{{"approximate", true}, {"corrected", QString(5000, QLatin1Char('x'))}} << true
        << QString(KXNoteSearchAnswer::MaxCorrectedLength - 1, QLatin1Char('x')) + QChar(0x2026);
    // Only the JSON value true says the hits are close matches.
    QTest::newRow("approximate as text") << QJsonObject{{"approximate", "true"}, {"corrected", "plan"}} << false << "";
    QTest::newRow("approximate as number") << QJsonObject{{"approximate", 1}, {"corrected", "plan"}} << false << "";
    // A corrected value of the wrong type is taken as empty but does not undo approximate, which
    // stays true.
    QTest::newRow("corrected not text") << QJsonObject{{"approximate", true}, {"corrected", 7}} << true << "";
}

void tst_KXMyNoteCloseMatches::answerSaysWhatItMatched()
{
    QFETCH(QJsonObject, extra);
    QFETCH(bool, approximate);
    QFETCH(QString, corrected);
    std::shared_ptr<KXTable> notes = KXNoteDataBase::instance()->getTable("notes");
    int nRows = 0;
    int nTotal = 0;
    KXNoteSearchAnswer answer;
    // Starts as the opposite of what is expected, so the test fails if mapSearch leaves the field
    // untouched.
    answer.approximate = !approximate;
    const QString sAnswer = QString::fromUtf8(envelopeOf(answerData(extra)));
    QCOMPARE(KXNoteRecords::mapSearch(sAnswer, notes, &nRows, 0, &nTotal, &answer), 0);
    QCOMPARE(nRows, 2);
    QCOMPARE(nTotal, 2);
    QCOMPARE(answer.total, 2);
    QCOMPARE(answer.approximate, approximate);
    QCOMPARE(answer.corrected, corrected);
    // What the worker hands the view carries the same.
    const KXNoteSearchAnswer passed = KXNoteSearchAnswer::fromVariant(answer.toVariant());
    QCOMPARE(passed.total, 2);
    QCOMPARE(passed.approximate, approximate);
    QCOMPARE(passed.corrected, corrected);
    // A failed answer says nothing of close matches.
    QVERIFY(KXNoteRecords::mapSearch(QString::fromUtf8(Srv::failed(50000)), notes, &nRows, 0, &nTotal, &answer) != 0);
    // The same answer object still held total 2 from the call above, and approximate true in some
    // rows, so these checks show that a failure resets it.
    QVERIFY(!answer.approximate);
    QCOMPARE(answer.total, 0);
}

void tst_KXMyNoteCloseMatches::lineAboveTheHits_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<QString>("line"); // empty: no line
    QTest::newRow("exact, no such keys") << QJsonObject() << "";
    QTest::newRow("exact") << QJsonObject{{"approximate", false}} << "";
    QTest::newRow("close matches")
        << QJsonObject{{"approximate", true}, {"corrected", "plan"}}
        << QStringLiteral("No exact hits — showing close matches for “plan”");
    // The service's text is shown as it is, never read as markup.
    QTest::newRow("markup in the corrected text")
        << QJsonObject{{"approximate", true}, {"corrected", "<b>plan</b> & <img src=x>"}}
        << QStringLiteral("No exact hits — showing close matches for “<b>plan</b> & <img src=x>”");
    // Without a corrected text the line falls back on "plna", which lineAboveTheHits searches for
    // in each row.
    QTest::newRow("no corrected text: the text searched for")
        << QJsonObject{{"approximate", true}} << QStringLiteral("No exact hits — showing close matches for “plna”");
    // A long name gets places to break (it wraps in the narrow list): the same text.
    QTest::newRow("a long name")
        << QJsonObject{{"approximate", true}, {"corrected", "QAbstractItemModelTesterFailureReportingMode"}}
        << QStringLiteral("No exact hits — showing close matches for “QAbstractItemModelTesterFailureReportingMode”");
}

void tst_KXMyNoteCloseMatches::lineAboveTheHits()
{
    QFETCH(QJsonObject, extra);
    QFETCH(QString, line);
    searchAndWait(QStringLiteral("plna"), extra);
    QLabel* label = m_view->closeMatchLabel();
    QVERIFY(label);
    // The count is the same whether or not the hits are close matches.
    QCOMPARE(m_view->hitCountLabel()->text(), QStringLiteral("2 of 2"));
    QCOMPARE(label->isVisible(), !line.isEmpty());
    if (line.isEmpty())
        return;
    // (Places to break a long word are no text.)
    QCOMPARE(label->text().remove(QChar(0x200b)), line);
    // text() returns the same string whatever the format, so the comparison above cannot notice
    // markup being rendered. With QLabel's default format "<b>plan</b>" would be shown as bold
    // text.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Above the hits, under their count.
    QVERIFY(label->geometry().bottom() <= m_view->pageStack()->geometry().top());
    // geometry() is relative to the parent widget, so these comparisons hold only while label,
    // count and page stack share one parent.
    QVERIFY(label->geometry().top() >= m_view->hitCountLabel()->geometry().bottom());
}

void tst_KXMyNoteCloseMatches::lineGoesWithTheCloseMatches()
{
    // Used for opening the folder and again for leaving the search. Its id N1 is not among the
    // hits D1 and D2, so waiting for N1 proves that the list shows the folder.
    const QByteArray rootListing = Srv::envelope(
        R"({"folders":[],"documents":[{"id":"N1","title":"n","folder_id":"ROOT","page_id":"P-N1"}],)"
        R"("parent":{"id":"ROOT"}})");
    m_server.addJson("GET", "documents", rootListing, 200, 1);
    // The folder is opened before the first search so that there are folder rows to come back to
    // when the search is left.
    m_view->openFolder(QStringLiteral("ROOT"));
    QTRY_COMPARE(KXTestViews::listIds(*m_view), QStringList{"N1"});
    const QJsonObject closeMatches{{"approximate", true}, {"corrected", "plan"}};
    searchAndWait(QStringLiteral("plna"), closeMatches);
    QVERIFY(m_view->closeMatchLabel()->isVisible());

    // The next exact search: no line.
    searchAndWait(QStringLiteral("plan"), QJsonObject{{"approximate", false}});
    QVERIFY(!m_view->closeMatchLabel()->isVisible());

    // Close matches again, then a search that finds nothing at all.
    searchAndWait(QStringLiteral("plna"), closeMatches);
    QVERIFY(m_view->closeMatchLabel()->isVisible());
    // Scripted by hand because searchAndWait waits for two hits; here the empty page is the sign
    // that the answer has arrived.
    m_server.addJson("POST", "search/document", envelopeOf({{"pages", QJsonArray()}, {"total", 0}}), 200, 1);
    m_view->search(QStringLiteral("zzzz"));
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), m_view->emptyPage());
    QVERIFY(!m_view->closeMatchLabel()->isVisible());

    // Close matches again, then the search is left: the folder's rows, no line.
    searchAndWait(QStringLiteral("plna"), closeMatches);
    QVERIFY(m_view->closeMatchLabel()->isVisible());
    m_server.addJson("GET", "documents", rootListing, 200, 1);
    m_view->search(QString());
    QTRY_COMPARE(KXTestViews::listIds(*m_view), QStringList{"N1"});
    QVERIFY(!m_view->isSearching());
    QVERIFY(!m_view->closeMatchLabel()->isVisible());
    QVERIFY(!m_view->hitCountLabel()->isVisible());
}

void tst_KXMyNoteCloseMatches::lineInChinese()
{
    // Being local, it is removed from the application by its destructor if a check below ends the
    // test early, so the language does not stay switched.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")));
    searchAndWait(QStringLiteral("plna"), QJsonObject{{"approximate", true}, {"corrected", "plan"}});
    // Taken before the translator is installed; loading it alone changes no text.
    const QString sEnglish = m_view->closeMatchLabel()->text();
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Context and source text must match the view's own exactly. Otherwise translate() returns the
    // English source, which the next check catches.
    const QString sChinese = QCoreApplication::translate("KXMyNoteViewWidget",
                                                         "No exact hits — showing close matches for “%1”");
    QVERIFY2(sChinese != QStringLiteral("No exact hits — showing close matches for “%1”"), "no Chinese text");
    // Without the placeholder, arg() would have nowhere to put the corrected text and the
    // comparisons below would mean nothing.
    QVERIFY(sChinese.contains(QLatin1String("%1")));
    // The shown line follows the language at once.
    QTRY_COMPARE(m_view->closeMatchLabel()->text(), sChinese.arg(QStringLiteral("plan")));
    // A search made in Chinese says it in Chinese from the start.
    searchAndWait(QStringLiteral("plna"), QJsonObject{{"approximate", true}, {"corrected", "计划"}});
    QCOMPARE(m_view->closeMatchLabel()->text(), sChinese.arg(QStringLiteral("计划")));
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    // The corrected text survives the change of language: only the sentence around it returns to
    // English. The change reaches the widgets through events, hence the wait.
    QTRY_COMPARE(m_view->closeMatchLabel()->text(),
                 QStringLiteral("No exact hits — showing close matches for “计划”"));
    QVERIFY(sEnglish.startsWith(QLatin1String("No exact hits")));
}

QTEST_MAIN(tst_KXMyNoteCloseMatches)
#include "tst_kxmynoteclosematches.moc"
