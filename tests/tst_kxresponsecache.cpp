// The answer cache holds at most its size in bytes, drops the least recently used
// answer first, never keeps an answer larger than its share and forgets stale ones.
#include "server/kxresponsecache.h"

#include <QtTest>

#include <string>

class TstKXResponseCache : public QObject
{
    Q_OBJECT

private slots:
    void staysWithinItsSize_data();
    void staysWithinItsSize();
    void leastRecentlyUsedGoesFirst();
    void largeAnswersAreNotKept();
    void staleAnswersAreDropped();
};

void TstKXResponseCache::staysWithinItsSize_data()
{
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("entries");
    QTest::newRow("many small answers") << 64 * 1024 << 100 << 5000;
    QTest::newRow("answers near the share") << 1024 * 1024 << 60 * 1024 << 200;
    QTest::newRow("turned off") << 0 << 10 << 100;
}

void TstKXResponseCache::staysWithinItsSize()
{
    QFETCH(int, maxBytes);
    QFETCH(int, bodyBytes);
    QFETCH(int, entries);
    KXResponseCache cache{size_t(maxBytes)};
    for (int i = 0; i < entries; ++i) {
        cache.store("user\n/documents\nfolder=" + std::to_string(i), 1, std::string(size_t(bodyBytes), 'x'));
        QVERIFY(cache.bytes() <= size_t(maxBytes));
    }
    // The newest answer is there unless nothing fits at all.
    QCOMPARE(cache.find("user\n/documents\nfolder=" + std::to_string(entries - 1), 1) != nullptr, maxBytes > 0);
}

void TstKXResponseCache::leastRecentlyUsedGoesFirst()
{
    KXResponseCache cache(64 * 1024);
    const std::string body(900, 'x');
    cache.store("a", 1, body);
    cache.store("b", 1, body);
    // Twice the cache's size of other answers while a stays in use.
    for (int i = 0; i < 128; ++i) {
        cache.store("filler" + std::to_string(i), 1, body);
        QVERIFY(cache.find("a", 1));
    }
    QVERIFY(!cache.find("b", 1));
    QVERIFY(!cache.find("filler0", 1));
    QVERIFY(cache.find("filler127", 1));
}

void TstKXResponseCache::largeAnswersAreNotKept()
{
    KXResponseCache cache(160 * 1024);
    cache.store("small", 1, std::string(1000, 'x'));
    cache.store("large", 1, std::string(11 * 1024, 'x'));  // above a sixteenth
    QVERIFY(cache.find("small", 1));
    QVERIFY(!cache.find("large", 1));
    // A large answer replaces a small one of the same key: the small one is gone too.
    cache.store("small", 1, std::string(11 * 1024, 'x'));
    QVERIFY(!cache.find("small", 1));
    QCOMPARE(cache.bytes(), size_t(0));
}

void TstKXResponseCache::staleAnswersAreDropped()
{
    KXResponseCache cache(64 * 1024);
    cache.store("a", 1, std::string(1000, 'x'));
    QVERIFY(!cache.find("a", 2));
    QCOMPARE(cache.bytes(), size_t(0));
    QVERIFY(!cache.find("a", 1));
}

QTEST_GUILESS_MAIN(TstKXResponseCache)
#include "tst_kxresponsecache.moc"
