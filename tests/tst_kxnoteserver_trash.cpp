// The recycle bin over HTTP: paged listing, restore, delete for good, empty.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

// All tests share one running service, but init() logs in a new account before each test and each
// data row, so a bin holds only what the current test deleted. A bin entry has an id of its own,
// apart from the id of the item it came from. That is why the tests keep the item's id and use
// trashIdOf() to find the entry to restore or delete.
class TstKXNoteServerTrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listingPages();
    void restore_data();
    void restore();
    void restoredFolderGetsFreeName();
    void deleteForGood();
    void emptyBin();
    void badEntryIds_data();
    void badEntryIds();

private:
    QString folder(const QString& sName, const QString& sParent);
    QString note(const QString& sFolder, const QString& sTitle, QString* pPage = nullptr);
    qint64 trashIdOf(const QString& sOriginId);
    QJsonObject listing(const QString& sFolder);
    QStringList ids(const QJsonArray& items);

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
};

void TstKXNoteServerTrash::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
}

void TstKXNoteServerTrash::init()
{
    // A fresh account per test keeps each bin's content known.
    static int nCount = 0;
    // Qt Test calls init() once per data row too, so the four rows of restore() use four different
    // accounts. The counter is static and goes up before use: the first login is "trash1".
    const QJsonObject user = m_service.login(QStringLiteral("trash%1").arg(++nCount));
    m_root = user.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
}

QString TstKXNoteServerTrash::folder(const QString& sName, const QString& sParent)
{
    // There is no error check here: a reply without an id gives an empty string, which
    // restoredFolderGetsFreeName() tests for.
    return m_http->post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}})).data().value("id").toString();
}

// A note and its page have different ids. Deleting takes the note id, while sharing and reading
// the content take the page id, so callers that need the latter pass pPage.
QString TstKXNoteServerTrash::note(const QString& sFolder, const QString& sTitle, QString* pPage)
{
    const QJsonObject created = m_http->post("documents", KXTestHttpClient::form({{"folder_id", sFolder}, {"title", sTitle}})).data();
    if (pPage)
        *pPage = created.value("page_id").toString();
    return created.value("id").toString();
}

qint64 TstKXNoteServerTrash::trashIdOf(const QString& sOriginId)
{
    // One request is enough because no test here puts more than 25 entries in a bin.
    const QJsonArray entries = m_http->get("trashes?start=0&length=1000").data().value("trashes").toArray();
    for (const QJsonValue& entry : entries) {
        if (entry.toObject().value("origin_id").toString() == sOriginId)
            return qint64(entry.toObject().value("id").toDouble());
    }
    // -1 stands for "not in the bin". Callers compare with qint64(-1) because QCOMPARE needs the
    // same type on both sides.
    return -1;
}

QJsonObject TstKXNoteServerTrash::listing(const QString& sFolder)
{
    return m_http->get("documents?folder=" + sFolder).data();
}

QStringList TstKXNoteServerTrash::ids(const QJsonArray& items)
{
    QStringList result;
    for (const QJsonValue& item : items)
        result << item.toObject().value("id").toString();
    return result;
}

void TstKXNoteServerTrash::listingPages()
{
    // Each note is deleted before the next one is created, so the order of deletion is n0 to n24.
    for (int i = 0; i < 25; ++i)
        QCOMPARE(m_http->del("documents/" + note(m_root, QStringLiteral("n%1").arg(i))).errCode(), 0);
    // 25 entries in pages of 20 give 20 and then 5, while "total" counts the whole bin and not the
    // page.
    const KXTestHttpReply first = m_http->get("trashes?start=0&length=20");
    const KXTestHttpReply second = m_http->get("trashes?start=20&length=20");
    QCOMPARE(first.data().value("total").toInt(), 25);
    QCOMPARE(first.data().value("trashes").toArray().size(), 20);
    QCOMPARE(second.data().value("trashes").toArray().size(), 5);
    // Newest first.
    QCOMPARE(first.data().value("trashes").toArray().first().toObject().value("title").toString(), QStringLiteral("n24"));
    // With the newest first, the last entry of the last page is the oldest one, n0. It was made
    // directly in the root, so its path consists of the root alone.
    const QJsonObject entry = second.data().value("trashes").toArray().last().toObject();
    // isString() is false for a missing key as well as for null or a number, so this checks
    // presence and type together. The key is the failure message.
    for (const char* sKey : {"tenant_id", "business", "origin_id", "title", "path_ids", "path_names", "deleted_by",
                             "created_at", "updated_at", "deleted_user"})
        QVERIFY2(entry.value(sKey).isString(), sKey);
    QCOMPARE(entry.value("path_ids").toString(), m_root);
    QCOMPARE(entry.value("path_names").toString(), QStringLiteral("My Notes"));
}

void TstKXNoteServerTrash::restore_data()
{
    // The two columns give four cases: which kind of item is restored, and whether the folder it
    // was in still exists by then.
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("note into its folder") << "note" << false;
    QTest::newRow("note into root, folder deleted") << "note" << true;
    QTest::newRow("folder into its parent") << "folder" << false;
    QTest::newRow("folder into root, parent deleted") << "folder" << true;
}

void TstKXNoteServerTrash::restore()
{
    QFETCH(QString, item);
    QFETCH(bool, folderGone);
    const QString sHome = folder("Home", m_root);
    const QString sId = item == "note" ? note(sHome, "back again") : folder("Inner", sHome);
    // The item goes first, while Home still exists, so that it has a bin entry of its own even
    // when Home is deleted after it.
    QCOMPARE(m_http->del((item == "note" ? "documents/" : "folders/") + sId).errCode(), 0);
    if (folderGone)
        QCOMPARE(m_http->del("folders/" + sHome).errCode(), 0);
    const qint64 nEntry = trashIdOf(sId);
    QVERIFY(nEntry > 0);
    QCOMPARE(m_http->put("trashes/" + QString::number(nEntry) + "/restore", QByteArray()).errCode(), 0);
    // With Home in the bin as well there is no parent to go back to, and the item has to turn up
    // in the root.
    const QString sExpected = folderGone ? m_root : sHome;
    const QJsonObject data = listing(sExpected);
    QVERIFY(ids(data.value(item == "note" ? "documents" : "folders").toArray()).contains(sId));
    // A restore uses the entry up: it leaves the bin, and a second restore with the same number is
    // answered with 40004.
    QCOMPARE(trashIdOf(sId), qint64(-1));
    QCOMPARE(m_http->put("trashes/" + QString::number(nEntry) + "/restore", QByteArray()).errCode(), 40004);
}

void TstKXNoteServerTrash::restoredFolderGetsFreeName()
{
    const QString sOld = folder("Reports", m_root);
    QCOMPARE(m_http->del("folders/" + sOld).errCode(), 0);
    // Deleting frees the name, so a second "Reports" can be made. The restore then meets a live
    // folder of the same name.
    const QString sNew = folder("Reports", m_root);
    QVERIFY(!sNew.isEmpty());
    QCOMPARE(m_http->put("trashes/" + QString::number(trashIdOf(sOld)) + "/restore", QByteArray()).errCode(), 0);
    QStringList names;
    for (const QJsonValue& item : listing(m_root).value("folders").toArray())
        names << item.toObject().value("name").toString();
    // The lists are compared in order, so the position of the two folders in the listing is
    // checked too.
    QCOMPARE(names, (QStringList{"Reports", "Reports (2)"}));
}

void TstKXNoteServerTrash::deleteForGood()
{
    QString sPage;
    const QString sNote = note(m_root, "gone for good", &sPage);
    KXTestHttpClient other(m_service.baseUrl(), m_service.token("trash-friend"));
    // The share has to exist before the note is deleted, so that the two totals of 0 below show it
    // was removed for both the owner and the receiver.
    QCOMPARE(m_http->post("pages/" + sPage + "/share", "user=trash-friend").errCode(), 0);
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    const qint64 nEntry = trashIdOf(sNote);
    QCOMPARE(m_http->del("trashes/" + QString::number(nEntry)).errCode(), 0);
    QCOMPARE(trashIdOf(sNote), qint64(-1));
    // The page content must go along with the entry, not just the entry itself.
    QCOMPARE(m_http->get("page-api/" + sPage).errCode(), 40004);
    QCOMPARE(other.get("pages/shares").data().value("total").toInt(), 0);
    QCOMPARE(m_http->get("pages/share-by-self").data().value("total").toInt(), 0);
    QCOMPARE(m_http->del("trashes/" + QString::number(nEntry)).errCode(), 40004);
}

void TstKXNoteServerTrash::emptyBin()
{
    const QString sFolder = folder("F", m_root);
    note(sFolder, "stays");
    // One note and one folder go into the bin, so emptying covers both kinds; F and its note stay
    // live as the counterpart.
    QCOMPARE(m_http->del("documents/" + note(m_root, "a")).errCode(), 0);
    QCOMPARE(m_http->del("folders/" + folder("G", m_root)).errCode(), 0);
    QCOMPARE(m_http->get("trashes").data().value("total").toInt(), 2);
    QCOMPARE(m_http->del("trashes/empty").errCode(), 0);
    QCOMPARE(m_http->get("trashes").data().value("total").toInt(), 0);
    // Emptying a bin that is already empty is a success, not an error.
    QCOMPARE(m_http->del("trashes/empty").errCode(), 0);
    // Live items are untouched.
    QCOMPARE(listing(sFolder).value("documents").toArray().size(), 1);
}

void TstKXNoteServerTrash::badEntryIds_data()
{
    QTest::addColumn<QString>("id");
    // Besides plain non-numbers: "%20" and "1%2F2" are an encoded space and slash, "99999999" is
    // well formed but matches no entry, and the last value is one more than a signed 64-bit
    // integer can hold.
    for (const char* sId : {"abc", "-1", "0", "1.5", "99999999", "1e3", "%20", "1%2F2", "9223372036854775808"})
        QTest::newRow(sId) << QString::fromLatin1(sId);
}

void TstKXNoteServerTrash::badEntryIds()
{
    QFETCH(QString, id);
    // A malformed id gets the same answer as an entry that does not exist, for both restore and
    // delete.
    QCOMPARE(m_http->put("trashes/" + id + "/restore", QByteArray()).errCode(), 40004);
    QCOMPARE(m_http->del("trashes/" + id).errCode(), 40004);
}

QTEST_GUILESS_MAIN(TstKXNoteServerTrash)
#include "tst_kxnoteserver_trash.moc"
