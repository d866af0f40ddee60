/*
 * Runs console messages through KXPageEvent and compares the verdict and the fields it filled in.
 * The large table goes through fromConsole(), which weighs the prefix, the script's address, the
 * document's address and the JSON together; errorReason() and savedRow() hand bare JSON to
 * fromJson() to reach fields that table has no columns for. Each check starts from a new event, so
 * a refused row must also leave the compared fields at their empty values.
 */
#include "host/kxpageevent.h"

#include <QtTest>

// The page editor's console bridge: only well-formed events from the editor's own
// documents and scripts are taken; everything else is dropped.
class tst_KXPageEvent : public QObject
{
    Q_OBJECT
private slots:
    void fromConsole_data();
    void fromConsole();
    void errorReason();
    void savedRow_data();
    void savedRow();
};

namespace {
// The editor's folder and, below, a document inside it. Rows pass page both as the document and as
// the script's address unless an address is what they test.
const QString base = QStringLiteral("http://127.0.0.1:8760/page/");
const QString page = QStringLiteral("http://127.0.0.1:8760/page/p1");

// Puts the seven-character prefix before the JSON; the row with the prefix in other case cuts
// those seven off again with mid(7).
QString bridged(const QString& json)
{
    return QStringLiteral("kxnote:") + json;
}
} // namespace

void tst_KXPageEvent::fromConsole_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QString>("editorBase");
    QTest::addColumn<bool>("accepted");
    // The kind travels as int, so the enum needs no metatype for the table.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    // Tells a title that was given from none: a missing title and a JSON null both leave the text
    // empty with this flag false.
    QTest::addColumn<bool>("hasTitle");

    const QString title = bridged(R"({"event":"titleChanged","pageId":"p1","title":"New"})");
    QTest::newRow("title change") << title << page << page << base << true << int(KXPageEvent::TitleChanged) << "New" << true;
    QTest::newRow("saved") << bridged(R"({"event":"saved","pageId":"p1","title":"T"})") << page << page << base << true
                           << int(KXPageEvent::Saved) << "T" << true;
    QTest::newRow("token refused, no title") << bridged(R"({"event":"tokenInvalid","pageId":"p1"})") << page << page << base
                                             << true << int(KXPageEvent::TokenInvalid) << "" << false;
    QTest::newRow("dirty") << bridged(R"({"event":"dirty","pageId":"p1","title":"T"})") << page << page << base << true
                           << int(KXPageEvent::Dirty) << "T" << true;
    // The reason and message have no column here; errorReason() compares them.
    QTest::newRow("error with reason") << bridged(R"({"event":"error","pageId":"p1","reason":"tooLarge","message":"m"})")
                                       << page << page << base << true << int(KXPageEvent::Error) << "" << false;
    QTest::newRow("null title") << bridged(R"({"event":"loaded","pageId":"p1","title":null})") << page << page << base << true
                                << int(KXPageEvent::Loaded) << "" << false;
    QTest::newRow("unicode and quotes") << bridged(R"({"event":"titleChanged","title":"\u7b14\u8bb0 \"q\" <em>"})") << page
                                        << page << base << true << int(KXPageEvent::TitleChanged)
                                        << QString::fromUtf8("笔记 \"q\" <em>") << true;
    // The script needs only the editor's origin, not its folder: /static/ passes here, while a
    // document at /admin is refused below.
    QTest::newRow("script in a subfolder") << title << "http://127.0.0.1:8760/static/editor.js" << page << base << true
                                           << int(KXPageEvent::TitleChanged) << "New" << true;
    // Port 80 is the default of http, so h:80 and h must compare as one origin.
    QTest::newRow("default port written out") << title << "http://h:80/page/p1" << "http://h:80/page/p1"
                                              << "http://h/page/" << true << int(KXPageEvent::TitleChanged) << "New"
                                              << true;
    // A base given without its last slash still stands for the folder, so /page/p1 lies inside it.
    QTest::newRow("base without slash") << title << page << page << "http://127.0.0.1:8760/page" << true
                                        << int(KXPageEvent::TitleChanged) << "New" << true;

    // From here on each row is refused and expects kind None, no title and a false flag.
    const int none = int(KXPageEvent::None);
    QTest::newRow("no prefix") << R"({"event":"titleChanged","title":"x"})" << page << page << base << false << none << "" << false;
    // The prefix is matched case by case: the same JSON that passes above is dropped behind
    // KXNOTE:.
    QTest::newRow("prefix in other case") << "KXNOTE:" + title.mid(7) << page << page << base << false << none << "" << false;
    QTest::newRow("plain text after prefix") << "kxnote: hello" << page << page << base << false << none << "" << false;
    QTest::newRow("broken json") << bridged(R"({"event":"titleChanged")") << page << page << base << false << none << "" << false;
    QTest::newRow("array") << bridged(R"(["titleChanged"])") << page << page << base << false << none << "" << false;
    QTest::newRow("unknown event") << bridged(R"({"event":"deleteAll"})") << page << page << base << false << none << "" << false;
    QTest::newRow("no event") << bridged(R"({"title":"x"})") << page << page << base << false << none << "" << false;
    QTest::newRow("event not text") << bridged(R"({"event":3})") << page << page << base << false << none << "" << false;
    // A title of the wrong type refuses the whole message, unlike null, which counts as no title.
    QTest::newRow("title not text") << bridged(R"({"event":"titleChanged","title":{"a":1}})") << page << page << base << false
                                    << none << "" << false;
    QTest::newRow("reason not text") << bridged(R"({"event":"error","reason":1})") << page << page << base << false
                                     << none << "" << false;
    QTest::newRow("page id not text") << bridged(R"({"event":"saved","pageId":7})") << page << page << base << false << none
                                      << "" << false;
    // Host and scheme agree and only the port differs, which makes it another origin.
    QTest::newRow("script of another port") << title << "http://127.0.0.1:9999/page/p1" << page << base << false << none
                                            << "" << false;
    QTest::newRow("script of another host") << title << "http://evil.example/page/p1" << page << base << false << none << ""
                                            << false;
    // Same host and port written out, so the scheme alone decides.
    QTest::newRow("script over another scheme") << title << "https://127.0.0.1:8760/page/p1" << page << base << false << none
                                                << "" << false;
    QTest::newRow("script without address") << title << "" << page << base << false << none << "" << false;
    QTest::newRow("document of another origin") << title << page << "http://127.0.0.1:9999/page/p1" << base << false << none
                                                << "" << false;
    QTest::newRow("document outside the folder") << title << page << "http://127.0.0.1:8760/admin" << base << false << none
                                                 << "" << false;
    // /pages/p1 begins with /page but not with /page/; the comparison has to end at the slash.
    QTest::newRow("folder name as prefix only") << title << page << "http://127.0.0.1:8760/pages/p1" << base << false << none
                                                << "" << false;
    // As text this path begins with /page/, but once its dot segments are resolved it is /admin.
    QTest::newRow("dot segments") << title << page << "http://127.0.0.1:8760/page/../admin" << base << false << none << ""
                                  << false;
    // The title alone is maxMessageLength characters long, so with the prefix and the JSON around
    // it the message is over the limit.
    QTest::newRow("huge message") << bridged(QStringLiteral(R"({"event":"titleChanged","title":"%1"})")
                                               .arg(QString(KXPageEvent::maxMessageLength, QLatin1Char('a'))))
                                  << page << page << base << false << none << "" << false;
}

// fromJson() takes the JSON without prefix or addresses, so this looks at the parsed fields alone.
void tst_KXPageEvent::errorReason()
{
    KXPageEvent evt;
    QVERIFY(KXPageEvent::fromJson(R"({"event":"error","reason":"unreachable","message":"no route"})", &evt));
    QCOMPARE(evt.reason, QStringLiteral("unreachable"));
    QCOMPARE(evt.message, QStringLiteral("no route"));
}

void tst_KXPageEvent::savedRow_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("updatedAt");
    // An empty preview is a value of its own: "" gives true, a missing or null preview gives
    // false.
    QTest::addColumn<bool>("hasPreview");
    QTest::addColumn<QString>("preview");
    QTest::newRow("time and preview")
        << QByteArray(R"({"event":"saved","pageId":"p1","updatedAt":"2024-05-06T07:08:09.010Z","preview":"\ufffc a"})")
        << true << "2024-05-06T07:08:09.010Z" << true << QString(QChar(0xfffc)) + " a";
    // The time is passed on as the text it came as; "t" is accepted, so no date format is asked
    // for.
    QTest::newRow("empty preview") << QByteArray(R"({"event":"saved","updatedAt":"t","preview":""})") << true << "t"
                                   << true << "";
    QTest::newRow("neither") << QByteArray(R"({"event":"saved","pageId":"p1"})") << true << "" << false << "";
    QTest::newRow("null preview") << QByteArray(R"({"event":"saved","preview":null})") << true << "" << false << "";
    // A number for the time or, below, an array for the preview refuses the event as a whole, and
    // both fields stay empty.
    QTest::newRow("time not text") << QByteArray(R"({"event":"saved","updatedAt":5})") << false << "" << false << "";
    QTest::newRow("preview not text") << QByteArray(R"({"event":"saved","preview":["a"]})") << false << "" << false
                                      << "";
}

// A saved event may tell the note's new time and the start of its text.
void tst_KXPageEvent::savedRow()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    QFETCH(QString, updatedAt);
    QFETCH(bool, hasPreview);
    QFETCH(QString, preview);
    KXPageEvent evt;
    QCOMPARE(KXPageEvent::fromJson(json, &evt), accepted);
    QCOMPARE(evt.updatedAt, updatedAt);
    QCOMPARE(evt.hasPreview, hasPreview);
    QCOMPARE(evt.preview, preview);
}

void tst_KXPageEvent::fromConsole()
{
    QFETCH(QString, message);
    QFETCH(QString, source);
    QFETCH(QString, pageUrl);
    QFETCH(QString, editorBase);
    QFETCH(bool, accepted);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(bool, hasTitle);

    KXPageEvent evt;
    // The verdict alone would not show a refused message that had still filled the event, so the
    // fields are compared after either result.
    QCOMPARE(KXPageEvent::fromConsole(message, source, QUrl(pageUrl), QUrl(editorBase), &evt), accepted);
    QCOMPARE(int(evt.kind), kind);
    QCOMPARE(evt.title, title);
    QCOMPARE(evt.hasTitle, hasTitle);
}

// URLs and JSON need no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_KXPageEvent)
#include "tst_kxpageevent.moc"
