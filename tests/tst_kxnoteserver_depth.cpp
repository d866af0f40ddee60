// Folders nested without end, as attacks make them: a create or move beyond the depth
// limit is refused and names the limit; a tree made deeper before the limit existed
// still lists, in pages bounded in bytes whose cost does not depend on where they lie,
// and so do the bin of its folders and the search hits in them (each carrying its path).
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestdeepchain.h"
#include "tests/support/kxtesthttpclient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <vector>

class TstKXNoteServerDepth : public QObject
{
    Q_OBJECT

private slots:
    void foldersStopAtTheDepthLimit();
    void deepTreeListsInBoundedPages();
    void searchHitsOfDeepFoldersComeInBoundedPages();
};

// Creates and moves stop at the deepest level the service allows, and say which it is.
void TstKXNoteServerDepth::foldersStopAtTheDepthLimit()
{
    KXLocalNoteService limited;
    QVERIFY2(limited.start(QString(), {"--max-folder-depth", "4"}), qPrintable(limited.lastError()));
    const QJsonObject user = limited.login(QStringLiteral("alice"));
    KXTestHttpClient http(limited.baseUrl(), user.value("token").toString());
    const auto create = [&](const QString& sName, const QString& sParent) {
        return http.post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}}));
    };
    QStringList levels{user.value("app_folder_id").toString()};
    for (int i = 1; i <= 4; ++i) {
        const KXTestHttpReply made = create(QStringLiteral("Level %1").arg(i), levels.last());
        QCOMPARE(made.errCode(), 0);
        levels << made.data().value("id").toString();
    }
    const KXTestHttpReply tooDeep = create(QStringLiteral("Level 5"), levels.last());
    QCOMPARE(tooDeep.errCode(), 40009);
    QVERIFY2(tooDeep.json.value("message").toString().contains("limit of 4 levels"), tooDeep.body.constData());
    // A folder with a child (two levels) fits below level 2, not below level 3.
    const QString sSub = create(QStringLiteral("Sub"), levels.at(1)).data().value("id").toString();
    QCOMPARE(create(QStringLiteral("Child"), sSub).errCode(), 0);
    const KXTestHttpReply moved = http.put("folders/" + sSub + "/moveTo", "folderId=" + levels.at(3).toLatin1());
    QCOMPARE(moved.errCode(), 40009);
    QVERIFY(moved.json.value("message").toString().contains("limit of 4 levels"));
    QCOMPARE(http.put("folders/" + sSub + "/moveTo", "folderId=" + levels.at(2).toLatin1()).errCode(), 0);
}

// A tree made deeper than the limit before it existed still lists, and nothing about it
// costs without bound: each tree, window or bin page ends early at its byte bound with
// the total and where the next one starts, the pages hold every folder once in order, and
// a window far down costs about what the first one costs.
void TstKXNoteServerDepth::deepTreeListsInBoundedPages()
{
    KXLocalNoteService deep;
    QVERIFY2(deep.prepare(), qPrintable(deep.lastError()));
    KXTestDeepChain chain;
    QVERIFY(chain.write(deep, 600, 255, 40));
    QVERIFY2(deep.restart(), qPrintable(deep.lastError()));
    KXTestHttpClient http(deep.baseUrl(), chain.token);
    // A page may pass the bound by its last record (one folder's paths: 600 levels).
    const int nBound = 4 * 1024 * 1024 + 200 * 1024;
    const QString sTree = "folders/" + chain.root + "/tree";
    const auto walk = [&](const QString& sPath, const char* sList, QStringList& ids) {
        int nPages = 0;
        for (int nStart = 0;; ++nPages) {
            const KXTestHttpReply page = http.get(sPath + QStringLiteral("start=%1&length=5000").arg(nStart));
            if (page.errCode() != 0 || page.body.size() > nBound)
                return -1;
            const QJsonArray items = page.data().value(QLatin1String(sList)).toArray();
            for (const QJsonValue& item : items)
                ids << item.toObject().value("id").toVariant().toString();
            nStart += items.size();
            const int nTotal = page.data().value("total").toInt();
            if (nStart >= nTotal || items.isEmpty())
                return page.data().contains("next") ? -1 : nPages + 1;
            if (page.data().value("next").toInt() != nStart)
                return -1;
        }
    };
    QStringList listed;
    const int nTreePages = walk(sTree + "?", "folders", listed);
    QVERIFY2(nTreePages > 1, qPrintable(QString::number(nTreePages)));
    qInfo("tree: %d folders in %d pages", int(listed.size()), nTreePages);
    QCOMPARE(listed, chain.chain + chain.leaves);

    const auto medianMs = [&](const QString& sPath) {
        std::vector<qint64> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            if (http.get(sPath).errCode() != 0)
                return qint64(1000000);
            times.push_back(clock.elapsed());
        }
        std::sort(times.begin(), times.end());
        return std::max<qint64>(1, times[2]);
    };
    const qint64 nFirst = medianMs(sTree + "?start=0&length=1");
    const qint64 nLast = medianMs(sTree + QStringLiteral("?start=%1&length=1").arg(listed.size() - 1));
    const qint64 nBeyond = medianMs(sTree + "?start=100000000&length=5000");
    QVERIFY2(nLast <= 5 * nFirst && nBeyond <= 5 * nFirst,
             qPrintable(QStringLiteral("first %1 ms, last %2 ms, beyond the end %3 ms").arg(nFirst).arg(nLast).arg(nBeyond)));

    // A window of the bottom folder's listing (its folders carry their 600 levels) ends
    // early too, and its cursor goes on where it ended.
    QStringList windowed;
    QString sCursor;
    for (int nWindows = 1;; ++nWindows) {
        const KXTestHttpReply window = http.get("documents?folder=" + chain.chain.last() + "&length=1000"
                                                + (sCursor.isEmpty() ? QString() : "&cursor=" + sCursor));
        QCOMPARE(window.errCode(), 0);
        // Beside its folders a window holds the folder's own record ("parent").
        QVERIFY2(window.body.size() <= nBound + 200 * 1024, qPrintable(QString::number(window.body.size())));
        for (const QJsonValue& folder : window.data().value("folders").toArray())
            windowed << folder.toObject().value("id").toString();
        sCursor = window.data().value("next").toString();
        if (sCursor.isEmpty()) {
            QVERIFY(nWindows > 1);
            break;
        }
    }
    QCOMPARE(windowed, chain.leaves);

    // The bin: each entry carries the 600 levels it was deleted from.
    for (const QString& sLeaf : chain.leaves)
        QCOMPARE(http.del("folders/" + sLeaf).errCode(), 0);
    QStringList binned;
    QVERIFY(walk("trashes?", "trashes", binned) > 1);
    QCOMPARE(binned.size(), chain.leaves.size());
    QCOMPARE(QSet<QString>(binned.begin(), binned.end()).size(), chain.leaves.size());
}

// A hit carries its folder's path (600 names of 255 characters here): a page of such
// hits ends early with "next", and paging by it finds every hit once.
void TstKXNoteServerDepth::searchHitsOfDeepFoldersComeInBoundedPages()
{
    KXLocalNoteService deep;
    QVERIFY2(deep.prepare(), qPrintable(deep.lastError()));
    KXTestDeepChain chain;
    QVERIFY(chain.write(deep, 600, 255, 0));
    QVERIFY2(deep.restart(), qPrintable(deep.lastError()));
    KXTestHttpClient http(deep.baseUrl(), chain.token);
    QSet<QString> made;
    for (int i = 0; i < 40; ++i) {
        const KXTestHttpReply note = http.post("documents", KXTestHttpClient::form({{"folder_id", chain.chain.last()},
                                                                                   {"title", QStringLiteral("bottomword %1").arg(i)}}));
        QCOMPARE(note.errCode(), 0);
        made << note.data().value("id").toString();
    }
    QSet<QString> found;
    int nPages = 0;
    for (int nStart = 0; nStart < made.size(); ++nPages) {
        const KXTestHttpReply page = http.post("search/document", QStringLiteral("search=bottomword&start=%1&length=100")
                                                                       .arg(nStart).toLatin1());
        QCOMPARE(page.errCode(), 0);
        QVERIFY2(page.body.size() <= 4 * 1024 * 1024 + 200 * 1024, qPrintable(QString::number(page.body.size())));
        QCOMPARE(page.data().value("total").toInt(), made.size());
        const QJsonArray hits = page.data().value("pages").toArray();
        QVERIFY(!hits.isEmpty());
        for (const QJsonValue& hit : hits)
            found << hit.toObject().value("id").toString();
        nStart += hits.size();
        QCOMPARE(page.data().contains("next"), nStart < made.size());
        if (page.data().contains("next"))
            QCOMPARE(page.data().value("next").toInt(), nStart);
    }
    QVERIFY(nPages > 1);
    QCOMPARE(found, made);
}

QTEST_GUILESS_MAIN(TstKXNoteServerDepth)
#include "tst_kxnoteserver_depth.moc"
