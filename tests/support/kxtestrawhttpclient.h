#ifndef KXTESTRAWHTTPCLIENT_H
#define KXTESTRAWHTTPCLIENT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslSocket>
#include <QString>

#include <memory>

// One answer as it came off the wire. error is empty when the bytes were a well-formed
// HTTP/1.1 answer: a status line, headers and a body by Content-Length or in chunks
// (then unchunked into body).
struct KXTestRawHttpAnswer {
    QByteArray statusLine;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool chunked = false;
    QString error;

    bool isValid() const { return error.isEmpty(); }
    QByteArray header(const QByteArray& name) const;
};

// A single keep-alive connection (plain or TLS) to a server a test started on
// 127.0.0.1, read answer by answer exactly as the bytes come, so a test sees what a
// client reusing the connection would see: an answer without its status line, a cut
// body, a chunk of the last answer read as the next one. Waits block on the socket's
// own signals, each bounded.
//
//     KXTestRawHttpClient client;
//     QVERIFY2(client.open(port), qPrintable(client.lastError()));
//     client.send(KXTestRawHttpClient::get("/documents?folder=" + id, token));
//     const KXTestRawHttpAnswer answer = client.read();
//     QVERIFY2(answer.isValid(), qPrintable(answer.error));
class KXTestRawHttpClient
{
public:
    KXTestRawHttpClient();
    ~KXTestRawHttpClient();
    KXTestRawHttpClient(const KXTestRawHttpClient&) = delete;
    KXTestRawHttpClient& operator=(const KXTestRawHttpClient&) = delete;

    // caPem: with it, TLS trusting that certificate; without, plain TCP.
    bool open(int nPort, const QByteArray& caPem = QByteArray(), int nWaitMs = 10000);
    void send(const QByteArray& request);
    // The next answer; a read that sees no complete answer within nWaitMs (of silence)
    // is an answer with an error.
    KXTestRawHttpAnswer read(int nWaitMs = 30000);
    // True once the server closed the connection (after what was read).
    bool isClosedByServer(int nWaitMs = 10000);
    QString lastError() const { return m_lastError; }

    // A GET with the "token" header; keep-alive unless bClose.
    static QByteArray get(const QByteArray& target, const QString& sToken = QString(), bool bClose = false);

private:
    bool fill(int nWaitMs);
    bool readLine(QByteArray& line, int nWaitMs);
    bool readBytes(qint64 nCount, QByteArray& out, int nWaitMs);
    bool readChunks(QByteArray& out, QString& error, int nWaitMs);

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QString m_lastError;
};

#endif
