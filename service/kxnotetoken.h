#ifndef KXNOTETOKEN_H
#define KXNOTETOKEN_H

#include "host/kxtable.h"

#include <QString>
#include <memory>

// The access-token request: a signed POST to "velSpace/getAccessTokenV2" whose answer
// describes the user (token, root folder id, ...).
namespace KXNoteRequest {

// Lower-case hex MD5 of the UTF-8 bytes of appCode + timeStamp + signKey + userName.
QString accessTokenSign(const QString& appCode, const QString& timeStamp, const QString& signKey,
                        const QString& userName);
// "appCode=..&timeStamp=..&sign=..&forceRefresh=TRUE|FALSE&userErp=..", every value
// percent-encoded once; the sign is made over the raw values.
QString accessTokenBody(const QString& appCode, const QString& timeStamp, const QString& signKey,
                        const QString& userName, bool forceRefresh);

// The user record of userName (the table's columns plus the user keys; table may be
// null), or null when the name is empty, the application code or signing value is not
// set, the request fails, or the answer is not a successful user object with a token.
// The wait is the setting TokenTimeout on the interface thread, RequestTimeout elsewhere.
// pTransport, when given, gets the request's transport result (0, or the negative code
// of a service that could not be reached or did not answer).
std::shared_ptr<IKXRecord> requestAccessToken(std::shared_ptr<KXTable> table, const QString& userName,
                                              bool forceRefresh, int* pTransport = nullptr);

} // namespace KXNoteRequest

#endif
