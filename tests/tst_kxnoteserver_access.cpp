// One user never reads, changes, moves, deletes or restores another user's items.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

// Two users are logged in to one service, and in each row bob sends a request that names something
// of alice's. The items are made once and shared by the rows, which works only because every
// request must be refused: one that got through would also spoil the rows after it.
class TstKXNoteServerAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void foreignIdsAreNotFound_data();
    void foreignIdsAreNotFound();

private:
    QByteArray aliceState();

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_alice;
    std::unique_ptr<KXTestHttpClient> m_bob;
    // The keys double as placeholders: a row writes {aliceFolder} and the test puts in the id that
    // the service gave out.
    QMap<QString, QString> m_ids;
};

void TstKXNoteServerAccess::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login("alice");
    const QJsonObject bob = m_service.login("bob");
    m_alice = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), bob.value("token").toString());
    m_ids["aliceRoot"] = alice.value("app_folder_id").toString();
    m_ids["bobRoot"] = bob.value("app_folder_id").toString();
    // Returns the data object of the answer. If a creation fails and brings no id, the lookup
    // gives an empty string, which the loop at the end of this function reports.
    const auto make = [&](const std::unique_ptr<KXTestHttpClient>& pHttp, const char* sPath, const QByteArray& body) {
        return pHttp->post(sPath, body).data();
    };
    m_ids["aliceFolder"] = make(m_alice, "folders", "name=Private&parent=" + m_ids["aliceRoot"].toLatin1()).value("id").toString();
    m_ids["aliceEmpty"] = make(m_alice, "folders", "name=Empty&parent=" + m_ids["aliceRoot"].toLatin1()).value("id").toString();
    m_ids["bobFolder"] = make(m_bob, "folders", "name=Mine&parent=" + m_ids["bobRoot"].toLatin1()).value("id").toString();
    const QJsonObject note = make(m_alice, "documents", "title=Secret&folder_id=" + m_ids["aliceFolder"].toLatin1());
    m_ids["aliceNote"] = note.value("id").toString();
    m_ids["alicePage"] = note.value("page_id").toString();
    // The bin can be filled only by deleting something, so this note is made just to be thrown
    // away.
    const QJsonObject trashed = make(m_alice, "documents", "title=Binned&folder_id=" + m_ids["aliceRoot"].toLatin1());
    QCOMPARE(m_alice->del("documents/" + trashed.value("id").toString()).errCode(), 0);
    // The bin holds this one entry, so the first is the right one. Its id is a JSON number, and
    // going through qint64 writes it as plain digits for use in a path.
    m_ids["aliceTrash"] = QString::number(qint64(m_alice->get("trashes").data().value("trashes").toArray()
                                                     .first().toObject().value("id").toDouble()));
    for (const QString& sId : m_ids)
        QVERIFY(!sId.isEmpty());
}

// Everything alice has, as one text: any change by bob shows up as a difference.
QByteArray TstKXNoteServerAccess::aliceState()
{
    QByteArray state;
    // The texts can be compared byte by byte because QJsonObject keeps its keys sorted. Both the
    // folders that bob's requests name and the root around them are read, so an item that moved,
    // vanished or was renamed shows.
    for (const char* sFolder : {"aliceRoot", "aliceFolder", "aliceEmpty"})
        state += QJsonDocument(m_alice->get("documents?folder=" + m_ids[sFolder]).data()).toJson();
    state += QJsonDocument(m_alice->get("trashes").data()).toJson();
    state += QJsonDocument(m_alice->get("page-api/" + m_ids["alicePage"]).data()).toJson();
    // Covers the row that tries to share the page: a share that was created would appear in this
    // list.
    state += QJsonDocument(m_alice->get("pages/share-by-self").data()).toJson();
    return state;
}

void TstKXNoteServerAccess::foreignIdsAreNotFound_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::newRow("list folder") << QByteArray("GET") << "documents?folder={aliceFolder}" << "";
    QTest::newRow("list root") << QByteArray("GET") << "documents?folder={aliceRoot}" << "";
    QTest::newRow("children") << QByteArray("GET") << "folders/{aliceFolder}/children" << "";
    QTest::newRow("create folder inside") << QByteArray("POST") << "folders" << "name=x&parent={aliceFolder}";
    QTest::newRow("rename folder") << QByteArray("PUT") << "folders/{aliceFolder}/rename" << "name=Hacked";
    // An empty folder is used here and for the deletion, so a refusal cannot be put down to its
    // contents.
    QTest::newRow("move folder away") << QByteArray("PUT") << "folders/{aliceEmpty}/moveTo" << "folderId={bobFolder}";
    // Here the moved folder is bob's own and only the target is foreign, so the service has to
    // check both ends of a move.
    QTest::newRow("move own folder in") << QByteArray("PUT") << "folders/{bobFolder}/moveTo" << "folderId={aliceFolder}";
    QTest::newRow("delete folder") << QByteArray("DELETE") << "folders/{aliceEmpty}" << "";
    QTest::newRow("create note inside") << QByteArray("POST") << "documents" << "folder_id={aliceFolder}";
    QTest::newRow("move note away") << QByteArray("PUT") << "documents/{aliceNote}/moveTo" << "folderId={bobFolder}";
    QTest::newRow("delete note") << QByteArray("DELETE") << "documents/{aliceNote}" << "";
    // Bob may write to his own root, which leaves the foreign page as the only reason to refuse.
    QTest::newRow("copy unshared page") << QByteArray("POST") << "documents/copy-to" << "pageId={alicePage}&folderId={bobRoot}";
    QTest::newRow("read page") << QByteArray("GET") << "page-api/{alicePage}" << "";
    QTest::newRow("share page") << QByteArray("POST") << "pages/{alicePage}/share" << "user=bob&permission=edit";
    QTest::newRow("restore trash") << QByteArray("PUT") << "trashes/{aliceTrash}/restore" << "";
    QTest::newRow("delete trash") << QByteArray("DELETE") << "trashes/{aliceTrash}" << "";
}

void TstKXNoteServerAccess::foreignIdsAreNotFound()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QString, body);
    // The braces keep one key from matching inside another word. Path and body both go through the
    // loop, since a move names one id in each.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        path.replace("{" + it.key() + "}", it.value());
        body.replace("{" + it.key() + "}", it.value());
    }
    const QByteArray before = aliceState();
    const KXTestHttpReply reply = m_bob->send(verb, path, body.toUtf8());
    // The refusal is told by the envelope and not by the HTTP status, which stays 200. The same
    // code is expected in each row, whatever the verb or the kind of item.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.envelopeStatus(), QStringLiteral("failed"));
    QCOMPARE(reply.errCode(), 40004);
    // A refusal must not carry the item along, nor mention its title or the folder's name in the
    // message.
    QVERIFY(!reply.json.contains("data"));
    QVERIFY(!reply.body.contains("Secret") && !reply.body.contains("Private"));
    QCOMPARE(aliceState(), before);
    // Bob's own side is unchanged too: nothing landed in his folder.
    QCOMPARE(m_bob->get("documents?folder=" + m_ids["bobFolder"]).data().value("documents").toArray().size(), 0);
    // A share that was refused to the caller but stored all the same would show up here.
    QCOMPARE(m_bob->get("pages/shares").data().value("total").toInt(), 0);
}

QTEST_GUILESS_MAIN(TstKXNoteServerAccess)
#include "tst_kxnoteserver_access.moc"
