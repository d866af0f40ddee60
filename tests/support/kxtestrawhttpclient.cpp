/*
 * Speaks just enough HTTP/1.1 over a blocking socket to check a server's answers byte by byte.
 * Received bytes gather in m_buffer through fill(); readLine() and readBytes() cut pieces off its
 * front, and read() builds an answer from those pieces, calling readChunks() for a chunked body.
 * What follows an answer stays buffered for the next read(), so misplaced bytes show up there as a
 * bad status line. open() must come before send(), and answers are read in the order they arrive.
 */
#include "tests/support/kxtestrawhttpclient.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Bounds what a broken answer can make the client hold.
const qint64 MaxLineBytes = 64 * 1024;
// Bounds a declared Content-Length as well as the running total of a chunked body.
const qint64 MaxBodyBytes = 256 * 1024 * 1024;

} // namespace

// Matches names without regard to case and returns the first of several equal ones. A missing
// header and one with an empty value both give an empty array.
QByteArray KXTestRawHttpAnswer::header(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

// m_socket stays null until open(); read() and isClosedByServer() check for that, send() does not.
KXTestRawHttpClient::KXTestRawHttpClient() = default;
KXTestRawHttpClient::~KXTestRawHttpClient() = default;

bool KXTestRawHttpClient::open(int nPort, const QByteArray& caPem, int nWaitMs)
{
    m_socket = std::make_unique<QSslSocket>();
    // Bytes left from an earlier connection would otherwise be taken for the start of the first
    // answer on this one.
    m_buffer.clear();
    // A QSslSocket connected with connectToHost() stays a plain TCP socket, so one member serves
    // both modes.
    if (caPem.isEmpty()) {
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(nPort));
        if (!m_socket->waitForConnected(nWaitMs)) {
            m_lastError = m_socket->errorString();
            return false;
        }
        return true;
    }
    QSslConfiguration tls = m_socket->sslConfiguration();
    // Replaces the list of trusted authorities, so the handshake succeeds just for a certificate
    // that caPem vouches for. It has to be set before connecting.
    tls.setCaCertificates({QSslCertificate(caPem)});
    m_socket->setSslConfiguration(tls);
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(nPort));
    if (!m_socket->waitForEncrypted(nWaitMs)) {
        m_lastError = m_socket->errorString();
        return false;
    }
    return true;
}

void KXTestRawHttpClient::send(const QByteArray& request)
{
    // write() may only queue the bytes; flush() hands what it can to the system at once, as no
    // event loop need be running here.
    m_socket->write(request);
    m_socket->flush();
}

// Builds the text without sending it. With target "/a", token "t" and bClose the header lines are
// Host, token and Connection, then the empty line that ends the request.
QByteArray KXTestRawHttpClient::get(const QByteArray& target, const QString& sToken, bool bClose)
{
    QByteArray text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!sToken.isEmpty())
        text += "token: " + sToken.toUtf8() + "\r\n";
    if (bClose)
        text += "Connection: close\r\n";
    return text + "\r\n";
}

bool KXTestRawHttpClient::fill(int nWaitMs)
{
    // Waits only when the socket holds nothing yet. The timeout starts anew with every call, so a
    // slow answer may take longer than nWaitMs in all, as long as no single silence does.
    if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(nWaitMs))
        return false;
    m_buffer += m_socket->readAll();
    return true;
}

bool KXTestRawHttpClient::readLine(QByteArray& line, int nWaitMs)
{
    // With "OK\r\nX" buffered, nEnd is 2: line becomes "OK", four bytes go and "X" stays for the
    // next call.
    int nEnd = m_buffer.indexOf("\r\n");
    while (nEnd < 0) {
        // The limit is tested before fetching more, so a line without an end cannot grow the
        // buffer on and on.
        if (m_buffer.size() > MaxLineBytes || !fill(nWaitMs))
            return false;
        nEnd = m_buffer.indexOf("\r\n");
    }
    line = m_buffer.left(nEnd);
    m_buffer.remove(0, nEnd + 2);
    return true;
}

bool KXTestRawHttpClient::readBytes(qint64 nCount, QByteArray& out, int nWaitMs)
{
    while (m_buffer.size() < nCount) {
        if (!fill(nWaitMs))
            return false;
    }
    // Appends to out rather than replacing it, which lets readChunks() collect all chunks in one
    // array.
    out += m_buffer.left(int(nCount));
    m_buffer.remove(0, int(nCount));
    return true;
}

bool KXTestRawHttpClient::readChunks(QByteArray& out, QString& error, int nWaitMs)
{
    for (;;) {
        QByteArray sizeLine;
        if (!readLine(sizeLine, nWaitMs)) {
            error = QStringLiteral("the chunked body ended before its last chunk");
            return false;
        }
        bool bOk = false;
        // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=y" gives 26.
        const qint64 nSize = sizeLine.split(';').value(0).trimmed().toLongLong(&bOk, 16);
        if (!bOk || nSize < 0 || out.size() + nSize > MaxBodyBytes) {
            error = QStringLiteral("bad chunk size line: ") + QString::fromLatin1(sizeLine.left(40));
            return false;
        }
        if (nSize == 0) {
            // Trailers, up to the empty line.
            QByteArray trailer;
            // The trailers are dropped but must be consumed, or the next read() would find them
            // where its status line belongs.
            do {
                if (!readLine(trailer, nWaitMs)) {
                    error = QStringLiteral("no end after the last chunk");
                    return false;
                }
            } while (!trailer.isEmpty());
            return true;
        }
        QByteArray end;
        // The data must be followed directly by a line end. If the chunk is longer than its stated
        // size, the surplus lands in end and fails the check.
        if (!readBytes(nSize, out, nWaitMs) || !readLine(end, nWaitMs) || !end.isEmpty()) {
            error = QStringLiteral("a chunk was cut or not followed by its line end");
            return false;
        }
    }
}

KXTestRawHttpAnswer KXTestRawHttpClient::read(int nWaitMs)
{
    KXTestRawHttpAnswer answer;
    if (!m_socket) {
        answer.error = QStringLiteral("not open");
        return answer;
    }
    if (!readLine(answer.statusLine, nWaitMs)) {
        answer.error = QStringLiteral("no status line came");
        return answer;
    }
    // "HTTP/1.1 200 OK" splits into the version, "200" and "OK". value() gives an empty array for
    // a missing part, so a short line fails the test below instead of reading out of range.
    const QList<QByteArray> parts = answer.statusLine.split(' ');
    bool bStatus = false;
    answer.status = parts.value(1).toInt(&bStatus);
    if (parts.value(0) != "HTTP/1.1" || !bStatus || parts.value(1).size() != 3) {
        // Percent-encoding keeps the message printable when the line is really binary data from an
        // earlier body.
        answer.error = QStringLiteral("not a status line: ") + QString::fromLatin1(answer.statusLine.left(60).toPercentEncoding(" :/"));
        return answer;
    }
    for (QByteArray line; readLine(line, nWaitMs) && !line.isEmpty();) {
        const int nColon = line.indexOf(':');
        // Refuses a line with no colon (-1) as well as one with an empty name (0).
        if (nColon <= 0) {
            answer.error = QStringLiteral("bad header line");
            return answer;
        }
        answer.headers.append(qMakePair(line.left(nColon).trimmed(), line.mid(nColon + 1).trimmed()));
        if (answer.headers.size() > 200) {
            answer.error = QStringLiteral("too many header lines");
            return answer;
        }
    }
    // Chunked takes precedence: a Content-Length sent along with it is ignored.
    answer.chunked = answer.header("Transfer-Encoding").toLower() == "chunked";
    const QByteArray length = answer.header("Content-Length");
    if (answer.chunked) {
        // The result can be ignored because each failure in readChunks() also sets answer.error.
        readChunks(answer.body, answer.error, nWaitMs);
    } else if (!length.isEmpty()) {
        bool bOk = false;
        const qint64 nLength = length.toLongLong(&bOk);
        if (!bOk || nLength < 0 || nLength > MaxBodyBytes)
            answer.error = QStringLiteral("bad Content-Length");
        else if (!readBytes(nLength, answer.body, nWaitMs))
            answer.error = QStringLiteral("the body was cut");
    } else {
        answer.error = QStringLiteral("neither Content-Length nor chunked: the body has no end on a kept connection");
    }
    return answer;
}

bool KXTestRawHttpClient::isClosedByServer(int nWaitMs)
{
    // A client that was never opened counts as closed.
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
        return true;
    // Whatever still arrives belongs to no answer; the close is what is waited for.
    while (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // The wait fails both on a timeout and on a close; the socket's state and error tell which
        // it was.
        if (!m_socket->waitForReadyRead(nWaitMs))
            return m_socket->state() == QAbstractSocket::UnconnectedState
                   || m_socket->error() == QAbstractSocket::RemoteHostClosedError;
        m_buffer += m_socket->readAll();
    }
    return true;
}
