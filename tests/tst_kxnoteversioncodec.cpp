// Kept versions rebuild byte for byte, whole or from a chain of deltas, stay small for
// small edits, and broken rows fail as values without reading past what they hold.
#include "server/kxnoteversioncodec.h"

#include <QtTest>

#include <string>
#include <vector>

class TstKXNoteVersionCodec : public QObject
{
    Q_OBJECT

private slots:
    void chainsRebuildEveryText_data();
    void chainsRebuildEveryText();
    void smallEditsKeepSmallDeltas();
    void brokenRowsFail_data();
    void brokenRowsFail();
};

namespace {

// A body of n paragraphs of varied words, about 60 bytes each.
std::string body(int nParagraphs, int nSeed)
{
    static const char* const words[] = {"plan", "note", "旅行", "draft", "review", "会议", "budget", "and", "the"};
    std::string sText;
    for (int i = 0; i < nParagraphs; ++i) {
        sText += "<p>";
        for (int w = 0; w < 8; ++w)
            sText += std::string(words[(i * 7 + w * 3 + nSeed) % 9]) + ' ';
        sText += std::to_string(i) + "</p>";
    }
    return sText;
}

// Each edit of the chain, applied to the text before it: at (from the end where
// negative), the bytes removed there and the text inserted.
struct Edit {
    long at;
    size_t removed;
    const char* inserted;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Edit>)

void TstKXNoteVersionCodec::chainsRebuildEveryText_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<std::vector<Edit>>("edits");
    const QByteArray large = QByteArray::fromStdString(body(400, 1));
    QTest::newRow("typing at the end") << large << std::vector<Edit>{{-1, 0, "<p>a</p>"}, {-1, 0, "<p>b</p>"}};
    QTest::newRow("edits at the start, middle and end") << large
        << std::vector<Edit>{{0, 3, "<h1>"}, {9000, 40, "changed 变更"}, {-5, 4, "</p><p>x</p>"}};
    QTest::newRow("from and to nothing") << QByteArray()
        << std::vector<Edit>{{0, 0, "<p>first</p>"}, {0, 12, ""}, {0, 0, "<p>again</p>"}};
    QTest::newRow("the same text again") << large << std::vector<Edit>{{100, 0, ""}, {100, 0, ""}};
    QTest::newRow("a repeated run moved by one") << QByteArray("aaaaaaaaaa")
        << std::vector<Edit>{{5, 0, "a"}, {0, 1, ""}, {3, 0, "b"}};
}

void TstKXNoteVersionCodec::chainsRebuildEveryText()
{
    QFETCH(QByteArray, start);
    QFETCH(std::vector<Edit>, edits);
    // texts[0] is the oldest; each later one an edit of the one before.
    std::vector<std::string> texts{start.toStdString()};
    for (const Edit& edit : edits) {
        std::string sNext = texts.back();
        sNext.replace(edit.at < 0 ? sNext.size() + 1 + edit.at : size_t(edit.at), edit.removed, edit.inserted);
        texts.push_back(sNext);
    }
    // As the history keeps them: the newest whole, each older one a delta from the next.
    std::string sWhole = KXNoteVersionCodec::encodeWhole(texts.back());
    std::string sRebuilt;
    QVERIFY(KXNoteVersionCodec::rebuild(sWhole, {}, sRebuilt));
    QCOMPARE(sRebuilt, texts.back());
    std::vector<std::string> deltas;  // newest first
    for (size_t i = texts.size() - 1; i-- > 0;) {
        std::string sDelta = KXNoteVersionCodec::encodeDelta(texts[i], texts[i + 1],
                                                             KXNoteVersionCodec::encodeWhole(texts[i]));
        // A delta no smaller than the whole text is not kept: the version stays whole
        // and older ones lead to it.
        if (sDelta.empty()) {
            QVERIFY(texts[i].size() < 64);
            sWhole = KXNoteVersionCodec::encodeWhole(texts[i]);
            deltas.clear();
            continue;
        }
        QVERIFY(KXNoteVersionCodec::isDelta(sDelta));
        deltas.push_back(sDelta);
        QVERIFY(KXNoteVersionCodec::rebuild(sWhole, deltas, sRebuilt));
        QCOMPARE(sRebuilt, texts[i]);
    }
}

void TstKXNoteVersionCodec::smallEditsKeepSmallDeltas()
{
    const std::string sNewer = body(1600, 2);  // about 100 KB
    std::string sOlder = sNewer;
    sOlder.replace(50000, 5, "edited");
    const std::string sWhole = KXNoteVersionCodec::encodeWhole(sOlder);
    const std::string sDelta = KXNoteVersionCodec::encodeDelta(sOlder, sNewer, sWhole);
    QVERIFY2(sDelta.size() < 32, std::to_string(sDelta.size()).c_str());
    // Whole texts are compressed.
    QVERIFY2(sWhole.size() < sOlder.size() / 3, std::to_string(sWhole.size()).c_str());
}

void TstKXNoteVersionCodec::brokenRowsFail_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("delta");
    const std::string sNewer = body(100, 3);
    const std::string sOlder = std::string(sNewer).replace(300, 20, "an older text of it");
    const QByteArray whole = QByteArray::fromStdString(KXNoteVersionCodec::encodeWhole(sNewer));
    const QByteArray delta = QByteArray::fromStdString(
        KXNoteVersionCodec::encodeDelta(sOlder, sNewer, KXNoteVersionCodec::encodeWhole(sOlder)));
    QVERIFY(!delta.isEmpty());
    QTest::newRow("empty whole") << QByteArray() << QByteArray();
    QTest::newRow("a delta where the whole text belongs") << delta << QByteArray();
    QTest::newRow("whole cut short") << whole.left(whole.size() / 2) << QByteArray();
    QTest::newRow("unknown kind") << QByteArray("Xabc") << QByteArray();
    // 'W', zlib, a length of 2^62: refused before anything is allocated.
    QTest::newRow("whole claims a huge length") << QByteArray::fromHex("575a8080808080808080407801") << QByteArray();
    QTest::newRow("delta cut short") << whole << delta.left(delta.size() - 3);
    QTest::newRow("delta keeps more than the text has") << whole << QByteArray::fromHex("44ffff03ffff035200");
    QTest::newRow("delta number without its end") << whole << QByteArray::fromHex("44ffffffff");
    QTest::newRow("whole text as a delta") << whole << whole;
}

void TstKXNoteVersionCodec::brokenRowsFail()
{
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, delta);
    std::vector<std::string> deltas;
    if (!delta.isEmpty())
        deltas.push_back(delta.toStdString());
    std::string sText = "left as it was";
    QVERIFY(!KXNoteVersionCodec::rebuild(whole.toStdString(), deltas, sText));
}

QTEST_APPLESS_MAIN(TstKXNoteVersionCodec)
#include "tst_kxnoteversioncodec.moc"
