#ifndef KXNOTEREQUEST_P_H
#define KXNOTEREQUEST_P_H

#include <QList>
#include <QPair>
#include <QString>

// The plumbing of the note service's requests, for request families that live in
// files of their own: the same base address, token header, time-out and encoding.
namespace KXNoteRequest {
namespace Transport {

using Params = QList<QPair<QString, QString>>;

// One value percent-encoded once, nothing excepted.
QString encode(const QString& sValue);
// The base address of the note service followed by sPath.
QString url(const QString& sPath);
// Transport results: 0 when an answer text arrived.
int get(const QString& sUrl, const QString& sToken, QString& answer);
int post(const QString& sUrl, const QString& sToken, const QString& sBody, QString& answer);
// Param values must be encoded already.
int put(const QString& sUrl, const QString& sToken, const Params& params, QString& answer);
// The envelope's result of a DELETE (or the transport's code).
int remove(const QString& sUrl, const QString& sToken);

} // namespace Transport
} // namespace KXNoteRequest

#endif
