// Hostile ids, broken or huge bodies, unknown endpoints and raw garbage: a clear error,
// nothing stored, and the service keeps serving.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// Sends broken input to one running service and, in many slots, compares what is stored before and
// after. initTestCase() logs alice in once and leaves a client, her root folder and one page in
// members that the later slots share. Well-formed requests go through m_http; where the client
// classes would mend or refuse the bytes, rawExchange() or a bare socket is used. Two slots save
// the shared page, so a slot that means to save must first read its current version.
// cleanupTestCase() comes last and checks that the service still stops properly.
class TstKXNoteServerBadInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileIds_data();
    void hostileIds();
    void brokenEscapes_data();
    void brokenEscapes();
    void oversizedBody();
    void malformedPageJson_data();
    void malformedPageJson();
    void controlCharacters_data();
    void controlCharacters();
    void controlCharactersLeaveThePageBody();
    void badPaging_data();
    void badPaging();
    void unknownEndpoints_data();
    void unknownEndpoints();
    void rawGarbage_data();
    void rawGarbage();
    void cleanupTestCase();

private:
    int rootItemCount();
    // The request exactly as given (QUrl would mend broken escapes), over a plain socket.
    KXTestHttpReply rawExchange(const QByteArray& verb, const QString& sPath, const QByteArray& body);

    KXLocalNoteService m_service;
    // Held by pointer because the address and token are known only once the service has started
    // and alice is logged in.
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
    // The page the JSON and control character tests write to. Its content changes during the run,
    // so compare it with a snapshot taken in the same slot and not with fixed text.
    QString m_page;
};

void TstKXNoteServerBadInput::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login("alice");
    m_root = user.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
    // A failed request leaves no page_id and so an empty string. The check below then ends the run
    // here, before later slots build paths without an id.
    m_page = m_http->post("documents", "folder_id=" + m_root.toLatin1()).data().value("page_id").toString();
    QVERIFY(!m_page.isEmpty());
}

// Asks the service itself for the folders and notes directly in the root. After initTestCase()
// that is 0 folders and 1 note, so 1. A count does not notice a rename or changed text, which is
// why the page tests compare the whole page as well.
int TstKXNoteServerBadInput::rootItemCount()
{
    const QJsonObject data = m_http->get("documents?folder=" + m_root).data();
    return data.value("folders").toArray().size() + data.value("documents").toArray().size();
}

// Writes the request by hand and reads until the service closes the connection. The path goes out
// as it stands after a slash, so the caller must pass it already escaped. Without a connection the
// reply comes back as constructed, and the caller's status check has to catch that.
KXTestHttpReply TstKXNoteServerBadInput::rawExchange(const QByteArray& verb, const QString& sPath, const QByteArray& body)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(m_service.port()));
    KXTestHttpReply reply;
    if (!socket.waitForConnected(5000))
        return reply;
    // "Connection: close" lets the read loop end with the answer; on a connection kept open it
    // would wait for its five-second timeout. The valid token makes sure the broken part is what
    // gets judged.
    socket.write(verb + " /" + sPath.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\ntoken: "
                 + m_http->token().toLatin1() + "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // False once the peer has closed or nothing came for five seconds. An answer may arrive in
    // several pieces, so they are joined.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // The blank line ends the headers, and the body starts four bytes after its position. The body
    // is taken as it is, so a chunked answer would not be put together.
    const int nSplit = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 " has nine characters, so for "HTTP/1.1 400 Bad Request" the three from position 9
    // are "400".
    reply.status = answer.mid(9, 3).toInt();
    reply.body = answer.mid(nSplit + 4);
    // Text that is not JSON gives a null document: isJson becomes false and json an empty object.
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    reply.isJson = document.isObject();
    reply.json = document.object();
    return reply;
}

// The ids hold characters that mean something in a path, a query, a form or SQL. Sent without
// escaping, many of them would become a different request and not an odd id.
void TstKXNoteServerBadInput::hostileIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("question mark") << "a?b=c";
    QTest::newRow("ampersand") << "a&folderId=x";
    QTest::newRow("hash") << "a#b";
    QTest::newRow("percent") << "100%";
    QTest::newRow("dot dot") << "../../etc/passwd";
    QTest::newRow("sql") << "' OR '1'='1";
    QTest::newRow("quote and semicolon") << "x\"; DROP TABLE folders; --";
    QTest::newRow("unicode") << QString::fromUtf8("笔记✓");
    // ROOT is replaced by the real root id in hostileIds(), and %00 is meant as three plain
    // characters. A service that decoded twice would see the root id followed by a zero byte and
    // might take it for the root.
    QTest::newRow("root id with suffix") << "ROOT%00";
    // The letter z needs no escaping, so the id takes up 8000 characters in the request line.
    QTest::newRow("long") << QString(8000, 'z');
}

// Each id reaches the service as one encoded path segment (or query value) and is not found.
void TstKXNoteServerBadInput::hostileIds()
{
    QFETCH(QString, id);
    id.replace("ROOT", m_root);
    // The same escaped form serves as path segment, query value and form value.
    const QString sSegment = KXTestHttpClient::segment(id);
    const int nBefore = rootItemCount();
    // The id stands where a folder, note, page or trash entry is named, or the parent of a new
    // one. The other fields are valid, for example the real root as the target of a move, so only
    // the id can cause the refusal.
    const struct {
        const char* verb;
        QString path;
        QByteArray body;
    } calls[] = {
        {"GET", "documents?folder=" + sSegment, {}},
        {"GET", "folders/" + sSegment + "/children", {}},
        {"PUT", "folders/" + sSegment + "/rename", "name=x"},
        {"PUT", "folders/" + sSegment + "/moveTo", "folderId=" + m_root.toLatin1()},
        {"DELETE", "folders/" + sSegment, {}},
        {"PUT", "documents/" + sSegment + "/moveTo", "folderId=" + m_root.toLatin1()},
        {"DELETE", "documents/" + sSegment, {}},
        {"POST", "documents", "folder_id=" + sSegment.toLatin1()},
        {"POST", "folders", "name=n&parent=" + sSegment.toLatin1()},
        {"POST", "documents/copy-to", "pageId=" + sSegment.toLatin1() + "&folderId=" + m_root.toLatin1()},
        {"GET", "page-api/" + sSegment, {}},
        {"PUT", "trashes/" + sSegment + "/restore", {}},
        {"DELETE", "trashes/" + sSegment, {}},
    };
    for (const auto& call : calls) {
        const KXTestHttpReply reply = m_http->send(call.verb, call.path, call.body);
        // An unknown path gives 404, so 200 shows that the id stayed in one piece. If "a/b" were
        // split, folders/a/b/children would have one segment too many. The path is cut to 80
        // characters to keep the long id out of the message.
        QVERIFY2(reply.status == 200, qPrintable(QString("%1 %2 -> %3").arg(call.verb, call.path.left(80)).arg(reply.status)));
        QVERIFY2(reply.errCode() == 40004, qPrintable(QString("%1 %2").arg(call.verb, call.path.left(80))));
    }
    // The list contains deletes and creates; neither may have touched the root.
    QCOMPARE(rootItemCount(), nBefore);
}

// Text that cannot be decoded is expected to give 400, wherever it stands. A request that can be
// read but lacks a field gives 200 with an error in the envelope.
void TstKXNoteServerBadInput::brokenEscapes_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("path escape") << QByteArray("GET") << "folders/%zz/children" << QByteArray() << 400;
    // Only one hex digit follows the percent sign before the slash.
    QTest::newRow("cut path escape") << QByteArray("GET") << "folders/%4/children" << QByteArray() << 400;
    QTest::newRow("query escape") << QByteArray("GET") << "documents?folder=%g1" << QByteArray() << 400;
    QTest::newRow("body escape") << QByteArray("POST") << "folders" << QByteArray("name=%%&parent=x") << 400;
    // The bytes FF and FE do not occur in UTF-8, so the escapes are valid but the text behind them
    // is not.
    QTest::newRow("body not UTF-8") << QByteArray("POST") << "folders" << QByteArray("name=%FF%FE&parent=x") << 400;
    // C3 opens a two-byte character and needs a byte from 80 to BF next; 28 is outside that range.
    QTest::newRow("path not UTF-8") << QByteArray("DELETE") << "documents/%C3%28" << QByteArray() << 400;
    QTest::newRow("no name field") << QByteArray("POST") << "folders" << QByteArray("parent=x") << 200;
    // The length is given because the array starts with a zero byte, where the constructor without
    // a length would stop.
    QTest::newRow("binary body") << QByteArray("POST") << "documents" << QByteArray("\x00\x01\x02=\xff", 5) << 400;
}

void TstKXNoteServerBadInput::brokenEscapes()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const int nBefore = rootItemCount();
    // The status is parsed by rawExchange(), so a dropped connection or a timeout fails in the
    // next check.
    const KXTestHttpReply reply = rawExchange(verb, path, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
    // The rows fail for different reasons, so only the lower bound of the code and a non-empty
    // message are asked for.
    QVERIFY(reply.errCode() >= 40000);
    QVERIFY(!reply.json.value("message").toString().isEmpty());
    QCOMPARE(rootItemCount(), nBefore);
}

void TstKXNoteServerBadInput::oversizedBody()
{
    // 2,097,152 letters in an otherwise correct form, so size alone is the reason to refuse it.
    const QByteArray huge = "name=" + QByteArray(2 * 1024 * 1024, 'a') + "&parent=" + m_root.toLatin1();
    const KXTestHttpReply reply = m_http->post("folders", huge);
    QCOMPARE(reply.status, 413);
    QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
    // Supplies the current version for the saves below and is the state the page must keep after
    // the refused one.
    const QJsonObject page = m_http->get("page-api/" + m_page).data();
    // 1100 * 1024 is 1,126,400 letters, and the accepted body further down has 921,600, so the
    // limit lies between the two. Change these sizes together with the limit.
    const QByteArray hugeJson = "{\"title\":\"t\",\"version\":" + QByteArray::number(page.value("version").toInt())
                                + ",\"body\":\"" + QByteArray(1100 * 1024, 'b') + "\"}";
    QCOMPARE(m_http->send("PUT", "page-api/" + m_page, hugeJson, "application/json").status, 413);
    QCOMPARE(m_http->get("page-api/" + m_page).data(), page);
    // A body just under the limit is fine.
    const QByteArray bigJson = "{\"title\":\"t\",\"version\":" + QByteArray::number(page.value("version").toInt())
                               + ",\"body\":\"" + QByteArray(900 * 1024, 'b') + "\"}";
    // The version read above still fits, because the refused save changed nothing. This save does
    // go through, so the shared page holds the long text from here on.
    QCOMPARE(m_http->send("PUT", "page-api/" + m_page, bigJson, "application/json").errCode(), 0);
}

// Covers text that is not JSON, JSON that is not an object, a missing field and fields of the
// wrong type. The types are strict: "1" as text and 1.5 do not count as a version.
void TstKXNoteServerBadInput::malformedPageJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut") << QByteArray("{\"title\":\"t\",");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("title number") << QByteArray("{\"title\":1,\"body\":\"\",\"version\":1}");
    QTest::newRow("version text") << QByteArray("{\"title\":\"t\",\"body\":\"\",\"version\":\"1\"}");
    QTest::newRow("version fraction") << QByteArray("{\"title\":\"t\",\"body\":\"\",\"version\":1.5}");
    QTest::newRow("no body") << QByteArray("{\"title\":\"t\",\"version\":1}");
    // A valid form, but malformedPageJson() sends it with the JSON content type.
    QTest::newRow("form instead") << QByteArray("title=t&body=b&version=1");
}

void TstKXNoteServerBadInput::malformedPageJson()
{
    QFETCH(QByteArray, body);
    const QJsonObject before = m_http->get("page-api/" + m_page).data();
    const KXTestHttpReply reply = m_http->send("PUT", "page-api/" + m_page, body, "application/json");
    // Unlike a broken escape, which gives 400, bad JSON is answered with 200 and code 40002. The
    // whole page is compared afterwards, so a partly stored save would show.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), 40002);
    QCOMPARE(m_http->get("page-api/" + m_page).data(), before);
}

// PUTJSON is not an HTTP method; it tells controlCharacters() to send a PUT with a JSON body.
// Titles and names with control characters are refused with 40000, and even renaming the root
// gives that code for a zero byte.
void TstKXNoteServerBadInput::controlCharacters_data()
{
    // {root} the root folder, {page} a page of the caller. The same answer on every engine.
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errCode");

    QTest::newRow("NUL in a note title") << QByteArray("POST") << "documents" << QByteArray("folder_id={root}&title=a%00b") << 40000;
    QTest::newRow("NUL in a folder name") << QByteArray("POST") << "folders" << QByteArray("name=a%00b&parent={root}") << 40000;
    QTest::newRow("escape in a folder name") << QByteArray("POST") << "folders" << QByteArray("name=a%1Bb&parent={root}") << 40000;
    QTest::newRow("NUL renaming the root") << QByteArray("PUT") << "folders/{root}/rename" << QByteArray("name=%00") << 40000;
    QTest::newRow("NUL in a page title") << QByteArray("PUTJSON") << "page-api/{page}"
                                         << QByteArray(R"({"title":"a\u0000b","body":"","version":1})") << 40000;
    QTest::newRow("bell in a page title") << QByteArray("PUTJSON") << "page-api/{page}"
                                          << QByteArray(R"({"title":"a\u0007b","body":"","version":1})") << 40000;
    // Searches read a control character as a blank: no error, no stored text matches it.
    QTest::newRow("NUL in a note search") << QByteArray("POST") << "search/document"
                                          << QByteArray("search=%00&start=0&length=20") << 0;
    QTest::newRow("NUL in a people search") << QByteArray("GET") << "users?search=a%00b" << QByteArray() << 0;
    // Here the text only names an account to look up, so the expected answer is 40004 and not the
    // 40000 for text that would be stored.
    QTest::newRow("NUL in a share's account") << QByteArray("POST") << "pages/{page}/share"
                                              << QByteArray("user=bob%00&permission=read") << 40004;
}

void TstKXNoteServerBadInput::controlCharacters()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, errCode);
    const int nItems = rootItemCount();
    const QJsonObject page = m_http->get("page-api/" + m_page).data();
    // Takes its argument by value, so the row's data stays as it is. The result is returned as a
    // copy too, although replace() yields a reference.
    const auto fill = [&](QByteArray text) {
        return text.replace("{root}", m_root.toLatin1()).replace("{page}", m_page.toLatin1());
    };
    const QString sPath = QString::fromLatin1(fill(path.toLatin1()));
    // A GET goes out without the row's body, which is empty in that case.
    const KXTestHttpReply reply = verb == "PUTJSON" ? m_http->send("PUT", sPath, fill(body), "application/json")
                                  : verb == "GET"   ? m_http->get(sPath)
                                                    : m_http->send(verb, sPath, fill(body), "application/x-www-form-urlencoded");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), errCode);
    // Rows with code 0 are the searches. Their empty result is looked for as raw bytes, so the
    // answer must be written without a blank after the colon.
    if (errCode != 0)
        QVERIFY2(!reply.json.value("message").toString().isEmpty(), reply.body.constData());
    else
        QVERIFY(reply.body.contains("\"total\":0"));
    // Nothing was stored.
    QCOMPARE(rootItemCount(), nItems);
    QCOMPARE(m_http->get("page-api/" + m_page).data(), page);
}

// In the body of a page control characters are dropped, where the same characters in a title make
// the save fail. The tab stays.
void TstKXNoteServerBadInput::controlCharactersLeaveThePageBody()
{
    const QJsonObject before = m_http->get("page-api/" + m_page).data();
    // The zero character, the bell and 0x7f are added one by one. "a", "b" and "c" close up, the
    // tab before "d" is kept, and "<p>abc\td</p>" remains.
    const QJsonObject saved = m_http->putJson("page-api/" + m_page,
        {{"title", "Controls"}, {"body", QStringLiteral("<p>a") + QChar(0) + "b" + QChar(7) + "c\td" + QChar(0x7f) + "</p>"},
         {"version", before.value("version").toInt()}}).data();
    QCOMPARE(saved.value("body").toString(), QStringLiteral("<p>abc\td</p>"));
    // Read again, because the answer to the save could differ from what was stored.
    QCOMPARE(m_http->get("page-api/" + m_page).data().value("body").toString(), QStringLiteral("<p>abc\td</p>"));
    // The listing's preview comes from the same text.
    bool bListed = false;
    for (const QJsonValue& note : m_http->get("documents?folder=" + m_root).data().value("documents").toArray()) {
        if (note.toObject().value("page_id").toString() == m_page) {
            // The tags are gone and the tab has become a blank.
            QCOMPARE(note.toObject().value("preview").toString(), QStringLiteral("abc d"));
            bListed = true;
        }
    }
    // Without this the test would pass if the page were missing from the listing, as the
    // comparison in the loop would not run.
    QVERIFY(bListed);
}

// Values that are not whole numbers in range give 40002. Leaving both out is fine, and so is a
// length that is too large.
void TstKXNoteServerBadInput::badPaging_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("code");
    QTest::newRow("defaults") << "" << 0;
    QTest::newRow("negative start") << "?start=-1&length=20" << 40002;
    QTest::newRow("zero length") << "?start=0&length=0" << 40002;
    QTest::newRow("text") << "?start=zero&length=20" << 40002;
    QTest::newRow("huge length is capped") << "?start=0&length=99999999" << 0;
    // Twenty digits, more than a 64-bit integer can hold. It must be refused and not wrap round to
    // some other start.
    QTest::newRow("overflow") << "?start=99999999999999999999&length=20" << 40002;
}

void TstKXNoteServerBadInput::badPaging()
{
    QFETCH(QString, query);
    QFETCH(int, code);
    for (const char* sPath : {"trashes", "pages/shares", "pages/share-by-self"})
        QCOMPARE(m_http->get(sPath + query).errCode(), code);
    // The search takes the same fields in its form. mid(1) drops the question mark:
    // "?start=-1&length=20" becomes "search=x&start=-1&length=20". The empty row leaves
    // "search=x&", whose trailing & must do no harm.
    QCOMPARE(m_http->post("search/document", "search=x&" + query.mid(1).toLatin1()).errCode(), code);
}

// A path the service does not know gives 404; a known path with a method it does not offer gives
// 405. In the row with documents/x the id does not exist, so the method has to be judged before
// the id.
void TstKXNoteServerBadInput::unknownEndpoints_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown") << QByteArray("GET") << "nothing/here" << 404;
    QTest::newRow("empty path") << QByteArray("GET") << "" << 404;
    QTest::newRow("extra segment") << QByteArray("GET") << "folders/a/children/more" << 404;
    QTest::newRow("wrong method") << QByteArray("GET") << "folders" << 405;
    QTest::newRow("wrong method on id") << QByteArray("POST") << "documents/x/moveTo" << 405;
    QTest::newRow("odd method") << QByteArray("PATCH") << "documents" << 405;
    QTest::newRow("search by GET") << QByteArray("GET") << "search/document?search=x" << 405;
}

void TstKXNoteServerBadInput::unknownEndpoints()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, status);
    // Sent with a valid token, so path and method alone decide the answer.
    const KXTestHttpReply reply = m_http->send(verb, path, QByteArray());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
}

void TstKXNoteServerBadInput::rawGarbage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not http") << QByteArray("HELLO THERE\r\n\r\n");
    // The length is given because the bytes include zeros, which would otherwise cut the array
    // short.
    QTest::newRow("binary") << QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11);
    QTest::newRow("bad content length") << QByteArray("POST /folders HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n");
    QTest::newRow("huge header") << ("GET /documents HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'h') + "\r\n\r\n");
    // Announces 100 bytes and sends the five of "name=", so the service is still waiting for 95
    // when the connection goes away.
    QTest::newRow("cut request") << QByteArray("POST /folders HTTP/1.1\r\nContent-Length: 100\r\n\r\nname=");
}

void TstKXNoteServerBadInput::rawGarbage()
{
    QFETCH(QByteArray, bytes);
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(5000));
    // The result is ignored on purpose: a row may get an answer or none, as with the cut request.
    // The wait gives the service up to 300 ms to deal with the bytes.
    socket.waitForReadyRead(300);
    // Drops the connection at once, without the orderly close of disconnectFromHost(), so the
    // service also has to cope with a client that vanishes.
    socket.abort();
    // Still serving.
    QVERIFY(m_service.isRunning());
    // A process can be alive and yet hang, so a normal request has to succeed as well.
    QCOMPARE(m_http->get("documents?folder=" + m_root).errCode(), 0);
}

void TstKXNoteServerBadInput::cleanupTestCase()
{
    // Called here so that its result is checked: after all the bad input the service must still
    // shut down properly.
    QVERIFY(m_service.stop());
}

QTEST_GUILESS_MAIN(TstKXNoteServerBadInput)
#include "tst_kxnoteserver_badinput.moc"
