// The module's transport against the local note service: one thread's requests share
// one kept connection, and after a folder listing that leaves in parts the next answers
// on it (short, or in parts again) arrive whole and right, over HTTP and HTTPS.
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxnotehttpsservice.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestcertificate.h"
#include "tests/support/kxtestlongfolder.h"
#include "tests/support/kxtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Past the 1 MiB after which a listing leaves in parts.
const int NoteCount = 3200;

} // namespace

class TstKXNoteHttpsServiceServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneConnectionAcrossALongListing_data();
    void oneConnectionAcrossALongListing();

private:
    struct Service {
        KXLocalNoteService service;
        KXTestLongFolder big;
    };
    // L the long listing, R the root's short listing (the same route), C the root's
    // children, T a page of the bin.
    static QString address(const Service& service, char code);

    QTemporaryDir m_dir;
    KXTestCertificate m_cert;
    Service m_plain;
    Service m_tls;
};

void TstKXNoteHttpsServiceServer::initTestCase()
{
    QVERIFY(m_plain.service.prepare() && m_plain.big.write(m_plain.service, NoteCount));
    QVERIFY2(m_plain.service.restart(), qPrintable(m_plain.service.lastError()));
    if (!QSslSocket::supportsSsl() || !KXTestCertificate::make(m_cert))
        return;
    QString sCert, sKey;
    QVERIFY(m_dir.isValid() && m_cert.writeFiles(m_dir.path(), sCert, sKey));
    QVERIFY(m_tls.service.prepare(QString(), {QStringLiteral("--cert"), sCert, QStringLiteral("--key"), sKey}));
    QVERIFY(m_tls.big.write(m_tls.service, NoteCount));
    QVERIFY2(m_tls.service.restart(), qPrintable(m_tls.service.lastError()));
    // The module trusts the service's certificate as a deployment would configure it.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::CaFile, sCert);
}

void TstKXNoteHttpsServiceServer::cleanupTestCase()
{
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::CaFile, QString());
}

QString TstKXNoteHttpsServiceServer::address(const Service& s, char code)
{
    const QString sBase = s.service.baseUrl();
    switch (code) {
    case 'L': return sBase + QStringLiteral("documents?folder=") + s.big.folder;
    case 'R': return sBase + QStringLiteral("documents?folder=") + s.big.root;
    case 'C': return sBase + QStringLiteral("folders/") + s.big.root + QStringLiteral("/children");
    default: return sBase + QStringLiteral("trashes?start=0&length=20");
    }
}

void TstKXNoteHttpsServiceServer::oneConnectionAcrossALongListing_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("codes");
    const struct {
        const char* name;
        const char* codes;
    } rows[] = {
        {"long listing, then short answers", "LCT"},
        {"long listing, then another", "LL"},
        {"long listing, then a short one of the same route", "LRLR"},
        {"short, long, short", "TLC"},
    };
    for (const auto& row : rows) {
        QTest::newRow(qPrintable(QStringLiteral("http: ") + QLatin1String(row.name))) << false << QByteArray(row.codes);
        QTest::newRow(qPrintable(QStringLiteral("https: ") + QLatin1String(row.name))) << true << QByteArray(row.codes);
    }
}

void TstKXNoteHttpsServiceServer::oneConnectionAcrossALongListing()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, codes);
    if (tls && m_tls.big.token.isEmpty())
        QSKIP("no TLS backend or certificate");
    const Service& s = tls ? m_tls : m_plain;
    QList<int> connection;
    for (int i = 0; i < codes.size(); ++i) {
        const char code = codes.at(i);
        const QString sWhich = QStringLiteral("request %1 (%2)").arg(i + 1).arg(QLatin1Char(code));
        QString answer;
        const int res = KXNoteHttpsService::requestByGet(address(s, code), QStringLiteral("token:") + s.big.token,
                                                         answer, 30);
        QVERIFY2(res == 0, qPrintable(sWhich + QStringLiteral(": result %1").arg(res)));
        const QJsonObject json = QJsonDocument::fromJson(answer.toUtf8()).object();
        QVERIFY2(json.value(QStringLiteral("errCode")).toInt(-1) == 0, qPrintable(sWhich + QStringLiteral(": ") + answer.left(200)));
        if (code == 'L')
            QCOMPARE(json.value(QStringLiteral("data")).toObject().value(QStringLiteral("documents")).toArray().size(), NoteCount);
        // The one connection the manager keeps to the service stays the same throughout.
        const QList<int> now = KXTestSupport::connectionsTo(s.service.port());
        QVERIFY2(now.size() == 1, qPrintable(sWhich + QStringLiteral(": %1 connections").arg(now.size())));
        if (i == 0)
            connection = now;
        QVERIFY2(now == connection, qPrintable(sWhich + QStringLiteral(" came over another connection")));
    }
}

QTEST_GUILESS_MAIN(TstKXNoteHttpsServiceServer)
#include "tst_kxnotehttpsservice_server.moc"
