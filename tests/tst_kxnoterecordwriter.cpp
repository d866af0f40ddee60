// The records a folder listing is made of, byte for byte: times, the one-line preview and
// the note record with strings that need escaping.
#include "server/kxnoterecordwriter.h"
#include "server/kxservertext.h"

#include <QDateTime>
#include <QtTest>

#include <string>
#include <vector>

// Checks the text the server makes for a folder listing, by comparing it with fixed bytes or with
// Qt's own result. Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot
// without that ending then runs once for each row, reading the columns by the names given there.
// The expected bytes are written out by hand, so a change in key order, escaping or blank handling
// makes a row fail. Times are also checked against Qt in mixed order, and previews and records are
// made twice from the same input.
class TstKXNoteRecordWriter : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void timesOfDaysInTurn();
    void preview_data();
    void preview();
    void noteRecord_data();
    void noteRecord();
};

namespace {

// The reference for times in range. T and Z are no format letters to Qt, so they come out as they
// stand.
QString viaQt(qint64 nMs)
{
    return QDateTime::fromMSecsSinceEpoch(nMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString viaService(qint64 nMs)
{
    return QString::fromStdString(KXServerText::formatTime(nMs));
}

} // namespace

void TstKXNoteRecordWriter::timeText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << QStringLiteral("1970-01-01T00:00:00.000Z");
    // Division in C++ rounds towards zero, so -1 / 86400000 gives day 0. The right answer needs
    // day -1 with 86399999 ms left over.
    QTest::newRow("before the epoch") << qint64(-1) << QStringLiteral("1969-12-31T23:59:59.999Z");
    // 2000 divides by 400, so it keeps its leap day although it is a century year.
    QTest::newRow("leap day's last millisecond") << qint64(951868799999) << QStringLiteral("2000-02-29T23:59:59.999Z");
    QTest::newRow("day after a leap day") << qint64(951868800000) << QStringLiteral("2000-03-01T00:00:00.000Z");
    QTest::newRow("milliseconds") << qint64(1700000000123) << QStringLiteral("2023-11-14T22:13:20.123Z");
    QTest::newRow("year 0") << qint64(-62167219200000) << QStringLiteral("0000-01-01T00:00:00.000Z");
    QTest::newRow("last of year 9999") << qint64(253402300799999) << QStringLiteral("9999-12-31T23:59:59.999Z");
    // One millisecond outside either end of years 0 to 9999 gives empty text. A null QString
    // compares equal to an empty one, so QString() matches it.
    QTest::newRow("before year 0") << qint64(-62167219200001) << QString();
    QTest::newRow("after year 9999") << qint64(253402300800000) << QString();
}

void TstKXNoteRecordWriter::timeText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(viaService(ms), text);
}

// A thread formats many times in turn, of the same day and of other days, before the
// epoch and out of range among them: each is the time Qt gives.
void TstKXNoteRecordWriter::timesOfDaysInTurn()
{
    const qint64 nDay = 86400000;
    // The order matters. The list goes from 2023-11-14 to the next day and back, enters 1969-12-31
    // at its first and last millisecond, and returns to 2023 right after an out-of-range time. A
    // result kept from the previous call would show up as a wrong date. The last entry is
    // 2023-11-15T11:14:21.001Z.
    const std::vector<qint64> times{1700000000000,       1700000000000 + 1, 1700000000000 + nDay, 1700000000000 - 5,
                                    -nDay - 1,           -nDay,             -1,                   0,
                                    253402300800000,     1700000000000 + 7, 951782400000,         951868800000 - 1,
                                    1700000000000 + 3600000 * 13 + 61001};
    for (qint64 nMs : times) {
        // Only the upper limit is tested, as no time in the list lies before year 0. Adding one
        // would need a lower limit here too.
        const QString sExpected = nMs >= 253402300800000 ? QString() : viaQt(nMs);
        QCOMPARE(viaService(nMs), sExpected);
    }
}

void TstKXNoteRecordWriter::preview_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("chars");
    QTest::addColumn<QByteArray>("preview");
    QTest::newRow("empty") << QByteArray() << 80 << QByteArray();
    QTest::newRow("blanks only") << QByteArray(" \t\n ") << 80 << QByteArray();
    QTest::newRow("blanks around") << QByteArray("  a  ") << 80 << QByteArray("a");
    QTest::newRow("runs of blanks") << QByteArray("\t\na\r\n b\f\vc ") << 80 << QByteArray("a b c");
    QTest::newRow("cut at a word's end") << QByteArray("abc def") << 3 << QByteArray("abc");
    // The fourth character is the blank after abc, and a preview never ends in a blank, so three
    // characters come out.
    QTest::newRow("no blank at the end") << QByteArray("abc def") << 4 << QByteArray("abc");
    QTest::newRow("cut inside a word") << QByteArray("abc def") << 5 << QByteArray("abc d");
    QTest::newRow("exactly the length") << QByteArray("abc def") << 7 << QByteArray("abc def");
    const QByteArray sHan = QByteArray("\xe7\xac\x94");
    // 300 bytes go in and 240 come out: the limit counts characters, here three bytes each.
    QTest::newRow("characters, not bytes") << sHan.repeated(100) << 80 << sHan.repeated(80);
    const QByteArray sFace = QByteArray("\xf0\x9f\x98\x80");
    // Each face is four bytes but one character, so face, blank, face uses up the limit of 3.
    QTest::newRow("non-BMP kept whole") << (sFace + " " + sFace + sFace) << 3 << (sFace + " " + sFace);
    // Bytes that are not valid UTF-8 are passed on unchanged, neither dropped nor replaced.
    QTest::newRow("stray continuation bytes") << QByteArray("\x80\x80 \x80x\x80") << 80 << QByteArray("\x80\x80 \x80x\x80");
    QTest::newRow("stray byte counts as one") << QByteArray("\x80 \x80xy") << 3 << QByteArray("\x80 \x80");
    QTest::newRow("control characters stay") << QByteArray("a\x01\"\\b", 5) << 80 << QByteArray("a\x01\"\\b", 5);
    // The length must be given, since a QByteArray made from a bare literal would stop at the NUL.
    QTest::newRow("NUL stays") << QByteArray("a\0b", 3) << 80 << QByteArray("a\0b", 3);
}

void TstKXNoteRecordWriter::preview()
{
    QFETCH(QByteArray, text);
    QFETCH(int, chars);
    QFETCH(QByteArray, preview);
    // Twice: the second call must not see what the first left behind.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QByteArray::fromStdString(KXNoteRecordWriter::oneLinePreview(text.toStdString(), size_t(chars))),
                 preview);
}

void TstKXNoteRecordWriter::noteRecord_data()
{
    QTest::addColumn<bool>("hostile");
    QTest::addColumn<bool>("withPreview");
    QTest::addColumn<QByteArray>("highlighted");
    QTest::addColumn<QByteArray>("json");
    const QByteArray sTitle = "a\\\"b\\\\c\\u0001\\u001f\\n\\t\\r\\b\\f\\u0000z\xf0\x9f\x98\x80\xe7\xac\x94";
    const QByteArray sTimes = "\"status\":0,\"updated_at\":\"2000-02-29T23:59:59.999Z\",\"created_at\":\"2023-11-14T22:13:20.000Z\"";
    // The row's one owner fills both owner_id and created_by. noteRecord() sets neither tenant nor
    // status, yet "local" and 0 are expected.
    const QByteArray sHead = "{\"id\":\"d-1\",\"tenant_id\":\"local\",\"folder_id\":\"f\\\\1\",\"page_id\":\"p-1\",\"title\":\""
                             + sTitle + "\",\"owner_id\":\"u-\\\"alice\\\"\",\"created_by\":\"u-\\\"alice\\\"\"," + sTimes;
    const QByteArray sTail = ",\"page\":{\"id\":\"p-1\",\"title\":\"" + sTitle + "\"}}";
    QTest::newRow("folder listing") << true << true << QByteArray()
                                    << (sHead + ",\"preview\":\"one \\\"two\\\" \\u0002three\"" + sTail);
    // Without a preview the key is left out altogether, not written as an empty string.
    QTest::newRow("without preview") << true << false << QByteArray() << (sHead + sTail);
    const QByteArray sPlainHead = "{\"id\":\"d-2\",\"tenant_id\":\"local\",\"folder_id\":\"f-1\",\"page_id\":\"p-2\",\"title\":\"";
    const QByteArray sPlainOwner = "\",\"owner_id\":\"u-alice\",\"created_by\":\"u-alice\"," + sTimes;
    const QByteArray sPlainTail = ",\"page\":{\"id\":\"p-2\",\"title\":\"Plain \xe7\xac\x94\xe8\xae\xb0\"}}";
    QTest::newRow("plain folder listing")
        << false << true << QByteArray()
        << (sPlainHead + "Plain \xe7\xac\x94\xe8\xae\xb0" + sPlainOwner + ",\"preview\":\"one two\"" + sPlainTail);
    QTest::newRow("plain without preview")
        << false << false << QByteArray() << (sPlainHead + "Plain \xe7\xac\x94\xe8\xae\xb0" + sPlainOwner + sPlainTail);
    // A highlighted title replaces only the outer title and adds document_id before page. The
    // title inside page stays the row's own.
    QTest::newRow("plain, highlighted title")
        << false << false << QByteArray("<em>Plain</em>")
        << (sPlainHead + "<em>Plain</em>" + sPlainOwner + ",\"document_id\":\"d-2\"" + sPlainTail);
    // Highlighting is escaped like other strings: quotes get a backslash, while angle brackets and
    // the slash stay.
    QTest::newRow("plain, highlighted title to escape")
        << false << false << QByteArray("<em class=\"x\">Plain</em>")
        << (sPlainHead + "<em class=\\\"x\\\">Plain</em>" + sPlainOwner + ",\"document_id\":\"d-2\"" + sPlainTail);
}

// The record's keys, their order and every escape, for rows with and without strings
// that need them.
void TstKXNoteRecordWriter::noteRecord()
{
    QFETCH(bool, hostile);
    QFETCH(bool, withPreview);
    QFETCH(QByteArray, highlighted);
    QFETCH(QByteArray, json);
    KXNoteRow row;
    row.createdAt = 1700000000000;
    row.updatedAt = 951868799999;
    if (hostile) {
        row.id = "d-1";
        row.ownerId = "u-\"alice\"";
        row.folderId = "f\\1";
        row.pageId = "p-1";
        // The explicit lengths, 12 and 2, carry the NUL into the string. Change a literal and its
        // count must change with it.
        row.title = std::string("a\"b\\c\x01\x1f\n\t\r\b\f", 12) + std::string("\0z", 2) + "\xf0\x9f\x98\x80\xe7\xac\x94";
        row.preview = "  one\t\t\"two\"\n\n\x02three  ";
    } else {
        row.id = "d-2";
        row.ownerId = "u-alice";
        row.folderId = "f-1";
        row.pageId = "p-2";
        row.title = "Plain \xe7\xac\x94\xe8\xae\xb0";
        row.preview = " one  two\n";
    }
    const std::string sHighlighted = highlighted.toStdString();
    // A new writer each time but the same row, so a difference in the second pass comes from
    // something the first left behind.
    for (int i = 0; i < 2; ++i) {
        KXJsonWriter writer;
        writer.beginArray();
        // An empty column stands for no highlighting and is passed as a null pointer, not as a
        // pointer to an empty string.
        KXNoteRecordWriter::writeNote(writer, row, highlighted.isEmpty() ? nullptr : &sHighlighted, withPreview);
        writer.endArray();
        QCOMPARE(QByteArray::fromStdString(writer.text()), "[" + json + "]");
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TstKXNoteRecordWriter)
#include "tst_kxnoterecordwriter.moc"
