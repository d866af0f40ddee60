// A folder listing long enough to leave in parts, on a connection the client keeps:
// every later answer on that connection still comes with its own status line and
// headers, whether it is short or in parts itself, asked for after the listing or sent
// before it ended, over plain HTTP and TLS.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestcertificate.h"
#include "tests/support/kxtestlongfolder.h"
#include "tests/support/kxtestrawhttpclient.h"


#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// About 1.4 MB of listing: past the 1 MiB after which an answer leaves in parts.
const int NoteCount = 3200;

} // namespace

// Starts one service for plain HTTP and one for TLS, each holding its own long folder, and plays
// short scripts of requests against them. A data row gives a script as a string of letters;
// target() turns a letter into a path, and the test checks the answers in the order of the
// letters, all read from one connection. initTestCase() must run first, and where TLS cannot be
// set up it leaves m_tls unfilled, which the TLS rows take as the sign to skip.
class TstKXNoteServerKeepAlive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAfterALongListing_data();
    void answersAfterALongListing();

private:
    // The folder ids and the token in big belong to the service beside it, so a request must take
    // its port, path and token from the same Service.
    struct Service {
        KXLocalNoteService service;
        KXTestLongFolder big;
    };
    bool startService(Service& service, const QStringList& args);
    // L the long listing, R the short listing of the root (the same route), C the
    // root's children, T a page of the bin.
    QByteArray target(const Service& service, char code) const;

    // Holds the certificate and key files of the TLS service. Declared before m_tls, so it is
    // destroyed after it and the files outlast the service.
    QTemporaryDir m_dir;
    KXTestCertificate m_cert;
    Service m_plain;
    Service m_tls;
};

bool TstKXNoteServerKeepAlive::startService(Service& s, const QStringList& args)
{
    // The order matters: the folder is written only once prepare() has succeeded, and the restart
    // comes last, so the process that answers has started with the notes in place.
    return s.service.prepare(QString(), args) && s.big.write(s.service, NoteCount) && s.service.restart();
}

QByteArray TstKXNoteServerKeepAlive::target(const Service& s, char code) const
{
    // A letter without a case of its own falls to the bin, here and in the checks of the test, so
    // a new letter needs a case in both.
    switch (code) {
    case 'L': return "/documents?folder=" + s.big.folder.toLatin1();
    case 'R': return "/documents?folder=" + s.big.root.toLatin1();
    case 'C': return "/folders/" + s.big.root.toLatin1() + "/children";
    default: return "/trashes?start=0&length=20";
    }
}

void TstKXNoteServerKeepAlive::initTestCase()
{
    QVERIFY2(startService(m_plain, {}), qPrintable(m_plain.service.lastError()));
    // Returning here is not a failure: the plain service is already up, and its rows still run.
    if (!QSslSocket::supportsSsl() || !KXTestCertificate::make(m_cert))
        return;
    QString sCert, sKey;
    QVERIFY(m_dir.isValid() && m_cert.writeFiles(m_dir.path(), sCert, sKey));
    QVERIFY2(startService(m_tls, {QStringLiteral("--cert"), sCert, QStringLiteral("--key"), sKey}),
             qPrintable(m_tls.service.lastError()));
}

void TstKXNoteServerKeepAlive::answersAfterALongListing_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<bool>("pipelined");
    const struct {
        const char* name;
        const char* codes;
        bool pipelined;
    } rows[] = {
        {"long listing, then a short answer", "LC", false},
        {"long listing, then another", "LLL", false},
        {"long listing, then a short one of the same route", "LRLR", false},
        {"short, long, short", "CLTC", false},
        {"sent before the long listing ended", "LCLRT", true},
    };
    // Each script becomes two rows, so the five scripts give ten.
    for (const auto& row : rows) {
        QTest::newRow(qPrintable(QStringLiteral("plain: ") + QLatin1String(row.name)))
            << false << QByteArray(row.codes) << row.pipelined;
        QTest::newRow(qPrintable(QStringLiteral("TLS: ") + QLatin1String(row.name)))
            << true << QByteArray(row.codes) << row.pipelined;
    }
}

void TstKXNoteServerKeepAlive::answersAfterALongListing()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, codes);
    QFETCH(bool, pipelined);
    if (tls && m_tls.big.token.isEmpty())
        QSKIP("no TLS backend or certificate");
    const Service& s = tls ? m_tls : m_plain;
    KXTestRawHttpClient client;
    QVERIFY2(client.open(s.service.port(), tls ? m_cert.certPem : QByteArray()), qPrintable(client.lastError()));
    // All requests leave in one send, so with "LCLRT" four more are already under way while the
    // first listing is being answered.
    if (pipelined) {
        QByteArray requests;
        for (const char code : codes)
            requests += KXTestRawHttpClient::get(target(s, code), s.big.token);
        client.send(requests);
    }
    for (int i = 0; i < codes.size(); ++i) {
        const char code = codes.at(i);
        if (!pipelined)
            client.send(KXTestRawHttpClient::get(target(s, code), s.big.token));
        // One read for each letter. An answer that ended too early or too late would leave the
        // next read starting at the wrong byte.
        const KXTestRawHttpAnswer answer = client.read();
        const QString sWhich = QStringLiteral("answer %1 (%2)").arg(i + 1).arg(QLatin1Char(code));
        QVERIFY2(answer.isValid(), qPrintable(sWhich + QStringLiteral(": ") + answer.error));
        QCOMPARE(answer.status, 200);
        // Checked both ways: "LRLR" must give chunked, whole, chunked, whole, although both
        // letters use one route.
        QCOMPARE(answer.chunked, code == 'L');
        QJsonParseError error{};
        const QJsonObject json = QJsonDocument::fromJson(answer.body, &error).object();
        // The body must be one complete JSON text; a lost part or bytes left over from another
        // answer fail here.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(sWhich + QStringLiteral(": ") + error.errorString()));
        // The default of -1 keeps a missing errCode from passing as 0.
        QCOMPARE(json.value(QStringLiteral("errCode")).toInt(-1), 0);
        const QJsonValue data = json.value(QStringLiteral("data"));
        switch (code) {
        case 'L':
            QCOMPARE(data.toObject().value(QStringLiteral("documents")).toArray().size(), NoteCount);
            break;
        case 'R':
            QCOMPARE(data.toObject().value(QStringLiteral("folders")).toArray().size(), 1);
            break;
        case 'C':
            QCOMPARE(data.toArray().first().toObject().value(QStringLiteral("id")).toString(), s.big.folder);
            break;
        default:
            QVERIFY(data.toObject().contains(QStringLiteral("trashes")));
        }
    }
}

QTEST_GUILESS_MAIN(TstKXNoteServerKeepAlive)
#include "tst_kxnoteserver_keepalive.moc"
