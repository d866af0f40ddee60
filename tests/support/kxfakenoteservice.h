#ifndef KXFAKENOTESERVICE_H
#define KXFAKENOTESERVICE_H

#include "tests/support/kxscriptedhttpserver.h"

#include <QMap>
#include <QString>
#include <atomic>

// A small note service for workspace tests, on a KXScriptedHttpServer: one user whose
// root folder "R" holds folder "A" (which holds "B") and the note "N1" (page "P1").
// It answers the token request (which can be made to fail or to take its time), the
// folder walk, folder listings, the three area listings (empty), the unread state and
// the page API of P1; every request is recorded by the server.
//
//     KXFakeNoteService service;
//     QVERIFY(service.start());
//     service.useSettings();          // the module's settings point at it
//     service.setTokenFailures(2);    // the next two token requests are refused
class KXFakeNoteService
{
public:
    KXFakeNoteService();
    ~KXFakeNoteService();

    bool start();
    QString baseUrl() const { return m_server.baseUrl(); }
    KXScriptedHttpServer& server() { return m_server; }

    // Base address, editor address, application code and signing value of the
    // module's settings (in-process overrides).
    void useSettings();

    // The next n token requests are refused (HTTP 403, failed envelope).
    void setTokenFailures(int n) { m_tokenFailures = n; }
    // Each token answer waits this long.
    void setTokenDelay(int nMs) { m_tokenDelayMs = nMs; }
    // Tokens handed out so far ("tok-1", "tok-2", ...); the page API refuses every
    // token handed out before the last refusal point (see refuseTokensSoFar).
    int tokensIssued() const { return m_tokensIssued; }
    void refuseTokensSoFar() { m_refusedUpTo = m_tokensIssued.load(); }
    QString lastToken() const;

    // Requests that reached the server, as "METHOD path?query" without the leading '/'.
    QStringList requestLines() const;
    int countRequests(const QString& sPrefix) const;

    static QString rootId() { return QStringLiteral("R"); }

private:
    bool answer(const KXScriptedHttpServer::Request& request, KXScriptedHttpServer::Reply& reply);
    bool tokenAccepted(const QByteArray& token) const;

    KXScriptedHttpServer m_server;
    std::atomic<int> m_tokenFailures{0};
    std::atomic<int> m_tokenDelayMs{0};
    std::atomic<int> m_tokensIssued{0};
    std::atomic<int> m_refusedUpTo{0};
};

#endif
