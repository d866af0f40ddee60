#ifndef KXNOTEHTTPSSERVICE_H
#define KXNOTEHTTPSSERVICE_H

#include "host/kxnotehost_global.h"

#include <QList>
#include <QPair>
#include <QString>

class QThread;

// The host's HTTP(S) request service: one blocking request at a time per calling
// thread, answered as text and a result code.
//
// Threads: usable from any thread; each thread has its own network access manager
// and waits in a local event loop (user input excluded). The wait ends within 100 ms
// when the calling QThread is asked to stop (requestInterruption) or when another
// thread calls abortThread() for it; a thread that is already asked to stop sends
// nothing.
//
// header: empty, or "name:value" (split at the first ':', the value trimmed), e.g.
// "token:abc" sends the header `token: abc`. A header holding CR, LF or NUL is refused.
// Bodies and PUT parameters go out as application/x-www-form-urlencoded exactly as
// given: values must already be percent-encoded by the caller.
// timeout: seconds for the whole request; 0 or less means 60.
// HTTPS trusts the system store plus the PEM file of the setting CaFile, if set.
//
// The answer text is filled whenever the server sent a body, also with an HTTP error.
class KXNOTEHOST_EXPORT KXNoteHttpsService
{
public:
    // The requests return these as a plain int (code()).
    enum class Result : int {
        Ok = 0,               // an answer with an HTTP 2xx status arrived
        BadRequest = -1,      // bad url or header (CR/LF, no ':'); nothing was sent
        ConnectionRefused = -2,
        TimedOut = -3,
        TlsFailure = -4,      // handshake failed or the certificate was not trusted
        Aborted = -5,         // the thread was asked to stop, or abortThread()
        NetworkError = -6,    // any other network failure (host not found, dropped, ...)
        AnswerTooLarge = -7,  // the answer passed maxAnswerBytes()
        // Any positive value is the HTTP status of a non-2xx answer; these two have a
        // meaning of their own.
        Unauthorized = 401,   // the token was refused
        NotFound = 404,       // the service has no such endpoint (or item)
        Unavailable = 503     // the service is up but cannot serve now (its storage is down,
                              // or it is busy): the token stays good, ask again later
    };
    static constexpr int code(Result result) { return static_cast<int>(result); }

    static int requestByGet(const QString& url, const QString& header, QString& answer, int timeout);
    static int requestByPost(const QString& url, const QString& header, const QString& body,
                             QString& answer, int timeout);
    static int requestByPut(const QString& url, const QString& header,
                            const QList<QPair<QString, QString>>& params, QString& answer, int timeout);
    static int requestByDelete(const QString& url, const QString& header, const QString& body,
                               QString& answer, int timeout);

    // Generic form: any method, optional content type (default form-urlencoded).
    static int request(const QByteArray& method, const QString& url, const QString& header,
                       const QByteArray& body, QString& answer, int timeout,
                       const QByteArray& contentType = QByteArray(), qint64 nMaxBytes = 0);
    // A list request: the answer may have at most nMaxBytes (below maxAnswerBytes()),
    // else AnswerTooLarge and no answer.
    static int requestList(const QByteArray& method, const QString& url, const QString& header,
                           const QByteArray& body, QString& answer, int timeout, qint64 nMaxBytes);

    // Ends the request in flight on that thread (if any) with Aborted. Thread-safe.
    // Returns whether a request was in flight.
    static bool abortThread(QThread* thread);

    static qint64 maxAnswerBytes();
};

#endif
