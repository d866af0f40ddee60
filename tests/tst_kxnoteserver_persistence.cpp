// Data survives a restart; seeds run once; a stop does not hang on idle connections.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

// Checks over HTTP what outlives a stop and start of the service, and that the stop itself is
// quick. Each test runs its own service. Three of them record answers or counts, restart the
// service and compare; the last one times a stop while a client connection is still open.
class TstKXNoteServerPersistence : public QObject
{
    Q_OBJECT

private slots:
    void restartKeepsEverything();
    void demoSeedRunsOnce();
    void largeSeed();
    void stopsPromptlyWithIdleConnection();
};

namespace {

// Joins the full replies of five listings into one byte string, so two states can be compared at
// once. This works because QJsonObject keeps its keys sorted and the paths are asked in a fixed
// order.
QByteArray snapshot(KXTestHttpClient& http, const QString& sRoot, const QString& sFolder, const QString& sPage)
{
    QByteArray state;
    for (const QString& sPath : {"documents?folder=" + sRoot, "documents?folder=" + sFolder, "page-api/" + sPage,
                                 QStringLiteral("trashes"), QStringLiteral("pages/share-by-self")})
        state += QJsonDocument(http.get(sPath).json).toJson();
    return state;
}

} // namespace

void TstKXNoteServerPersistence::restartKeepsEverything()
{
    KXLocalNoteService service;
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    const QJsonObject user = service.login("alice");
    const QString sRoot = user.value("app_folder_id").toString();
    // Taken before the restart and used after it, so bob's token has to survive as well as
    // alice's.
    const QString sBobToken = service.token("bob");
    KXTestHttpClient http(service.baseUrl(), user.value("token").toString());
    const QString sFolder = http.post("folders", "name=Kept&parent=" + sRoot.toLatin1()).data().value("id").toString();
    const QJsonObject note = http.post("documents", "title=Durable&folder_id=" + sFolder.toLatin1()).data();
    const QString sPage = note.value("page_id").toString();
    // A page just made is at version 1, and the save has to name that version.
    QCOMPARE(http.putJson("page-api/" + sPage, QJsonObject{{"title", "Durable"}, {"body", "<p>body text</p>"}, {"version", 1}}).errCode(), 0);
    QCOMPARE(http.post("pages/" + sPage + "/share", "user=bob&permission=edit").errCode(), 0);
    // Puts a note in the bin so that the trash part of the snapshot has something to lose.
    const QString sGone = http.post("documents", "title=Binned&folder_id=" + sRoot.toLatin1()).data().value("id").toString();
    QCOMPARE(http.del("documents/" + sGone).errCode(), 0);
    const QByteArray before = snapshot(http, sRoot, sFolder, sPage);

    QVERIFY(service.restart());
    // The address is asked for again after the restart; the client goes on with the old token.
    http.setBaseUrl(service.baseUrl());
    // The token issued before the restart is still good, and so is everything else.
    QCOMPARE(snapshot(http, sRoot, sFolder, sPage), before);
    QCOMPARE(service.login("alice").value("app_folder_id").toString(), sRoot);
    KXTestHttpClient bob(service.baseUrl(), sBobToken);
    QCOMPARE(bob.get("pages/shares").data().value("shares").toArray().first().toObject().value("title").toString(),
             QStringLiteral("Durable"));
}

void TstKXNoteServerPersistence::demoSeedRunsOnce()
{
    KXLocalNoteService service;
    QVERIFY2(service.start("demo"), qPrintable(service.lastError()));
    // Logs in and builds a client on each call, so the same lambda works on both sides of the
    // restart.
    const auto counts = [&service]() {
        const QJsonObject user = service.login("alice");
        KXTestHttpClient http(service.baseUrl(), user.value("token").toString());
        const QJsonObject root = http.get("documents?folder=" + user.value("app_folder_id").toString()).data();
        return QList<int>{root.value("folders").toArray().size(), root.value("documents").toArray().size(),
                          http.get("trashes").data().value("total").toInt(),
                          http.get("pages/shares").data().value("total").toInt(),
                          http.get("pages/share-by-self").data().value("total").toInt()};
    };
    const QList<int> first = counts();
    // In order: folders and documents in the root, bin entries, shares received, shares given. The
    // extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(first, (QList<int>{3, 1, 2, 2, 3}));
    QVERIFY(service.restart());
    QCOMPARE(counts(), first);
}

void TstKXNoteServerPersistence::largeSeed()
{
    KXLocalNoteService service;
    QVERIFY2(service.start("large 300"), qPrintable(service.lastError()));
    const QJsonObject user = service.login("alice");
    KXTestHttpClient http(service.baseUrl(), user.value("token").toString());
    // The total counts all 300 notes although the reply holds at most 10.
    QCOMPARE(http.post("search/document", "search=Note&start=0&length=10").data().value("total").toInt(), 300);
    // The tree is deep: follow the first child six levels down.
    QString sFolder = http.get("documents?folder=" + user.value("app_folder_id").toString()).data()
                          .value("folders").toArray().first().toObject().value("id").toString();
    for (int nLevel = 0; nLevel < 6; ++nLevel) {
        const QJsonArray children = http.get("folders/" + sFolder + "/children").json.value("data").toArray();
        // Fails before first() is called on an empty array, should the tree end early.
        QCOMPARE(children.size(), 3);
        sFolder = children.first().toObject().value("id").toString();
    }
    QVERIFY(service.restart());
    http.setBaseUrl(service.baseUrl());
    // Still 300: no note was lost, and none was seeded a second time.
    QCOMPARE(http.post("search/document", "search=Note&start=0&length=10").data().value("total").toInt(), 300);
}

void TstKXNoteServerPersistence::stopsPromptlyWithIdleConnection()
{
    KXLocalNoteService service;
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    // An idle keep-alive connection, as a browser leaves one.
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(service.port()));
    QVERIFY(socket.waitForConnected(5000));
    // HTTP/1.1 keeps a connection open unless told otherwise, and no Connection header is sent
    // here.
    socket.write("GET /page/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Waiting for the answer makes sure the server has taken the connection and served it before
    // the stop is timed.
    QVERIFY(socket.waitForReadyRead(5000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(service.stop());
    // The socket is still in scope here, so this side has not closed it during the stop.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TstKXNoteServerPersistence)
#include "tst_kxnoteserver_persistence.moc"
