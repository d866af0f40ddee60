// The service started with --cert/--key speaks HTTPS only: a client that trusts the
// certificate gets a token and its listings over TLS, on one kept-alive connection,
// and a plain-text request gets no answer.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtestcertificate.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The limit in milliseconds for each single wait, not for a whole answer: one that arrives in
// pieces may take longer in total.
const int WaitMs = 10000;

// A status of 0 means that no status line could be read. The object stays empty when the body
// isn't a JSON object.
struct Answer {
    int status = 0;
    QJsonObject json;
};

// Reads one answer with a Content-Length body from the socket.
bool readAnswer(QTcpSocket& socket, Answer& answer)
{
    QByteArray data;
    int nHeadEnd = -1;
    qint64 nLength = -1;
    // Runs until the length is known and the whole body is there. With the headers ending at byte
    // 100 and a length of 20, that is 124 bytes, as the blank line adds 4.
    while (nLength < 0 || data.size() < nHeadEnd + 4 + nLength) {
        // waitForReadyRead() waits for new data, so bytes already in the buffer have to be taken
        // first, or the wait could time out with the answer at hand.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(WaitMs))
            return false;
        data += socket.readAll();
        if (nHeadEnd < 0 && (nHeadEnd = data.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = data.left(nHeadEnd).split('\n');
            // "HTTP/1.1 200 OK" gives 200. value() returns an empty text for a missing part, so a
            // broken line gives 0.
            answer.status = lines.value(0).split(' ').value(1).toInt();
            for (const QByteArray& line : lines) {
                // The prefix is 15 characters long. Splitting at the line feed leaves a carriage
                // return behind, which trimmed() removes.
                if (line.toLower().startsWith("content-length:"))
                    nLength = line.mid(15).trimmed().toLongLong();
            }
            // The connection stays open after an answer, so without a length there would be no way
            // to tell where the body ends.
            if (nLength < 0)
                return false;
        }
    }
    answer.json = QJsonDocument::fromJson(data.mid(nHeadEnd + 4, int(nLength))).object();
    return true;
}

// An empty token leaves out the token header altogether, which is how the row without a token is
// sent. The blank line that ends the headers is added in every case.
QByteArray request(const QByteArray& method, const QByteArray& target, const QString& sToken,
                   const QByteArray& body = QByteArray())
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!sToken.isEmpty())
        text += "token: " + sToken.toUtf8() + "\r\n";
    if (!body.isEmpty())
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

} // namespace

class TstKXNoteServerTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestsOverTls_data();
    void requestsOverTls();
    void plainTextGetsNoAnswer();

private:
    // Declared before the service, so the certificate files are removed only after the service
    // object is gone.
    QTemporaryDir m_dir;
    KXTestCertificate m_cert;
    KXLocalNoteService m_service;
};

void TstKXNoteServerTls::initTestCase()
{
    // Skipping in initTestCase() skips every test of the class.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QVERIFY(m_dir.isValid());
    QVERIFY(KXTestCertificate::make(m_cert));
    const QString sCert = m_dir.filePath("cert.pem");
    const QString sKey = m_dir.filePath("key.pem");
    for (const auto& file : {qMakePair(sCert, m_cert.certPem), qMakePair(sKey, m_cert.keyPem)}) {
        // Closed at the end of each pass, which writes out the data before the service is started
        // with these paths.
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    QVERIFY2(m_service.start(QString(), {"--cert", sCert, "--key", sKey}), qPrintable(m_service.lastError()));
    QVERIFY2(m_service.baseUrl().startsWith("https://"), qPrintable(m_service.baseUrl()));
}

void TstKXNoteServerTls::requestsOverTls_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("envelope");
    QTest::newRow("bin page") << QByteArray("/trashes?start=0&length=20") << true << 200 << "SUCCESS";
    QTest::newRow("shared to me") << QByteArray("/pages/shares?start=0&length=20") << true << 200 << "SUCCESS";
    // A refused request is still answered over TLS, as HTTP 401 with "failed" in the JSON.
    QTest::newRow("no token") << QByteArray("/trashes?start=0&length=20") << false << 401 << "failed";
}

void TstKXNoteServerTls::requestsOverTls()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    QFETCH(QString, envelope);
    QSslSocket socket;
    QSslConfiguration tls = socket.sslConfiguration();
    // Replaces the list of trusted authorities with the test certificate alone, so the handshake
    // succeeds only if the service presents that one. It has to be set before connecting.
    tls.setCaCertificates({QSslCertificate(m_cert.certPem)});
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted("127.0.0.1", quint16(m_service.port()));
    QVERIFY2(socket.waitForEncrypted(WaitMs), qPrintable(socket.errorString()));
    // A token, then the request with it, on the same connection.
    socket.write(request("POST", "/velSpace/getAccessTokenV2", QString(), m_service.tokenRequestBody("alice")));
    Answer login;
    QVERIFY(readAnswer(socket, login));
    QCOMPARE(login.status, 200);
    const QString sToken = login.json.value("token").toString();
    QVERIFY(!sToken.isEmpty());
    socket.write(request("GET", target, withToken ? sToken : QString()));
    Answer answer;
    QVERIFY(readAnswer(socket, answer));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json.value("status").toString(), envelope);
}

void TstKXNoteServerTls::plainTextGetsNoAnswer()
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(m_service.port()));
    QVERIFY(socket.waitForConnected(WaitMs));
    // A well-formed request with a token header, so the missing TLS is what sets it apart.
    socket.write(request("GET", "/trashes?start=0&length=20", "x"));
    // The handshake fails on the first bytes and the service closes the connection.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(WaitMs));
    // The service may send a TLS alert before it closes, so the check is for no HTTP answer and
    // not for no bytes at all.
    QVERIFY(!socket.readAll().startsWith("HTTP/"));
}

QTEST_GUILESS_MAIN(TstKXNoteServerTls)
#include "tst_kxnoteserver_tls.moc"
