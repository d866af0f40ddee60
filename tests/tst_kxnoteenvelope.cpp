/*
 * Feeds raw answer texts to parseEnvelope and parseEnvelopeList and checks the result code and how
 * much of "data" comes back. Each row runs through both parsers, which must agree on the code
 * whatever shape "data" has; members are counted for the object, elements for the list. In the
 * table 0 is success, a failed answer keeps its own usable code, 6 is a status that is present but
 * not recognised, and -1 covers malformed answers and those without a status or usable code.
 */
#include "service/kxnoterequest.h"

#include <QtTest>

// The envelope check of every answer: result codes and the data handed back.
class tst_KXNoteEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
};

void tst_KXNoteEnvelope::codes_data()
{
    // Names and types must match the QFETCH lines in codes(), and rows stream their values in this
    // order.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("objectKeys");   // members of "data" as an object
    QTest::addColumn<int>("arraySize");    // elements of "data" as an array
    QTest::newRow("success, empty object") << R"({"status":"SUCCESS","data":{}})" << 0 << 0 << 0;
    QTest::newRow("success with data") << R"({"status":"SUCCESS","errCode":0,"data":{"a":1,"b":2}})" << 0 << 2 << 0;
    // The object parser returns 0 here too: "data" of the other shape leaves its output empty and
    // is no error.
    QTest::newRow("success with a list") << R"({"status":"SUCCESS","data":[1,2,3]})" << 0 << 0 << 3;
    QTest::newRow("success without data") << R"({"status":"SUCCESS"})" << 0 << 0 << 0;
    QTest::newRow("failed with code") << R"({"status":"failed","errCode":403})" << 403 << 0 << 0;
    QTest::newRow("failed 40004") << R"({"status":"failed","errCode":40004,"message":"x"})" << 40004 << 0 << 0;
    QTest::newRow("failed, code as text") << R"({"status":"failed","errCode":"40009"})" << 40009 << 0 << 0;
    QTest::newRow("failed without code is no success") << R"({"status":"failed"})" << -1 << 0 << 0;
    // Passed through, this 0 would read as success, so it becomes -1.
    QTest::newRow("failed with code 0 is no success") << R"({"status":"failed","errCode":0})" << -1 << 0 << 0;
    QTest::newRow("failed with a junk code") << R"({"status":"failed","errCode":"x"})" << -1 << 0 << 0;
    // A valid JSON number, but far outside the range of int.
    QTest::newRow("failed with a huge code") << R"({"status":"failed","errCode":1e300})" << -1 << 0 << 0;
    QTest::newRow("failed keeps no data") << R"({"status":"failed","errCode":5,"data":{"a":1}})" << 5 << 0 << 0;
    QTest::newRow("unknown status") << R"({"status":"ok"})" << 6 << 0 << 0;
    QTest::newRow("status case matters") << R"({"status":"success","data":{"a":1}})" << 6 << 0 << 0;
    QTest::newRow("status not text") << R"({"status":1})" << 6 << 0 << 0;
    QTest::newRow("no status") << R"({"data":{}})" << -1 << 0 << 0;
    QTest::newRow("array") << "[]" << -1 << 0 << 0;
    QTest::newRow("empty") << "" << -1 << 0 << 0;
    QTest::newRow("not json") << "<html>502</html>" << -1 << 0 << 0;
    QTest::newRow("truncated") << R"({"status":"SUCCESS","data":{)" << -1 << 0 << 0;
    QTest::newRow("number") << "42" << -1 << 0 << 0;
    // A repeated envelope member could read as either value: malformed, never a 401.
    QTest::newRow("errCode twice") << R"({"status":"failed","errCode":0,"errCode":401})" << -1 << 0 << 0;
    QTest::newRow("status twice") << R"({"status":"failed","status":"SUCCESS","data":{}})" << -1 << 0 << 0;
    QTest::newRow("errCode twice, once escaped") << R"({"status":"failed","errCode":5,"err\u0043ode":401})" << -1 << 0 << 0;
    QTest::newRow("same name inside data is fine") << R"({"status":"SUCCESS","data":{"a":{"id":1},"b":{"id":2}}})" << 0 << 2 << 0;
    QTest::newRow("a value that looks like a name") << R"({"status":"SUCCESS","data":{"k":"status"},"x":"status:"})" << 0 << 1 << 0;
    QTest::newRow("an escaped quote, then a name twice")
        << R"({"status":"failed","errCode":5,"x":"a\"b","errCode":401})" << -1 << 0 << 0;
    // A quote ends a text only after an even number of backslashes: n closes after two, while in m
    // the quote after three belongs to the text and the next one closes it.
    QTest::newRow("escaped quotes, then a name twice")
        << R"({"status":"failed","errCode":5,"n":"a \"b\" \\","m":"\\\"","errCode":401})" << -1 << 0 << 0;
    // Ending x at its first escaped quote would expose a second "status" name and wrongly give -1.
    QTest::newRow("an escaped quote is no end of text")
        << R"({"status":"SUCCESS","data":{"a":1},"x":"\",\"status\":\\"})" << 0 << 1 << 0;
    // Names with NUL, or named twice at any depth, never reach Qt's reader: it leaks on
    // them (a name thrice with containers as values) and keeps one repeat silently.
    QTest::newRow("a name twice deep in data")
        << R"({"status":"SUCCESS","data":{"folders":[{"id":"a","id":"b"}]}})" << -1 << 0 << 0;
    QTest::newRow("a name twice, once escaped, deep in data")
        << R"({"status":"SUCCESS","data":{"x":{"name":1,"n\u0061me":2}}})" << -1 << 0 << 0;
    QTest::newRow("a NUL name") << R"({"status":"SUCCESS","data":{"\u0000":1}})" << -1 << 0 << 0;
    QTest::newRow("a name ending in NUL") << R"({"status":"SUCCESS","data":{"a\u0000":1}})" << -1 << 0 << 0;
    QTest::newRow("NUL names thrice with containers")
        << R"({"a":{"\u0000":{"q":{"z":1}},"\u0000":{"q":{"z":1}},"\u0000":[{"k":1}]}})" << -1 << 0 << 0;
    QTest::newRow("one name in many objects is fine")
        << R"({"status":"SUCCESS","data":[{"id":1},{"id":2},{"id":3,"sub":{"id":4}}]})" << 0 << 0 << 3;
    QTest::newRow("a surrogate pair and its half differ")
        << R"({"status":"SUCCESS","data":{"\ud83d\udcdd":1,"\ud83d":2,"\ud83d\udcde":3}})" << 0 << 3 << 0;
    // Past a few names an object keeps them in a set: the same answers either way.
    QString sMany = QStringLiteral(R"({"status":"SUCCESS","data":{)");
    for (int i = 0; i < 40; ++i)
        sMany += QStringLiteral("\"n%1\":%1,").arg(i);
    // The loop leaves a trailing comma, so a final member must follow: n0 to n39 plus last make
    // 41.
    QTest::newRow("forty names") << QString(sMany + QStringLiteral(R"("last":0}})")) << 0 << 41 << 0;
    QTest::newRow("forty names, then the third again") << QString(sMany + QStringLiteral(R"("n2":0}})")) << -1 << 0 << 0;
    QTest::newRow("escaped slash names the same member")
        << R"({"status":"SUCCESS","data":{"a/b":1,"a\/b":2}})" << -1 << 0 << 0;
}

void tst_KXNoteEnvelope::codes()
{
    QFETCH(QString, answer);
    QFETCH(int, expected);
    QFETCH(int, objectKeys);
    QFETCH(int, arraySize);
    // New for each row, so a count of 0 means nothing was handed back.
    QJsonObject object;
    QJsonArray array;
    // A failed QCOMPARE returns at once, so the counts are compared only when both codes are
    // right.
    QCOMPARE(KXNoteRequest::parseEnvelope(answer, object), expected);
    QCOMPARE(KXNoteRequest::parseEnvelopeList(answer, array), expected);
    QCOMPARE(object.size(), objectKeys);
    QCOMPARE(array.size(), arraySize);
}

QTEST_GUILESS_MAIN(tst_KXNoteEnvelope)
#include "tst_kxnoteenvelope.moc"
