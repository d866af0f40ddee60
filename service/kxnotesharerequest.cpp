/*
 * Builds and sends the share requests and turns their answers into result codes and variant maps.
 * Each request first refuses empty arguments with Envelope::Invalid, before anything is sent, then
 * fills its address from kPaths and passes it to the shared transport. A transport failure is
 * returned as it is; otherwise the envelope check of the answer decides the code. The functions
 * keep no state between calls, and both listings build their people with person and read the count
 * with totalOf.
 */
#include "service/kxnotesharerequest.h"

#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"
#include "service/kxnoterequest_p.h"
#include "service/kxnoteresultcodes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace KXNoteShareRequest {

using namespace KXNoteResult;

namespace {

using namespace KXNoteRequest::Transport;

// Indexed by PathIndex, so the order here must follow that enum.
const char* const kPaths[PathCount] = {
    "users",             // SearchUsers (GET, paged)
    "pages/%1/shares",   // ListRecipients (GET, paged)
    "pages/%1/share",    // SharePage (POST)
    "pages/%1/shares/%2", // SetPermission (PUT)
    "pages/%1/shares/%2", // StopSharing (DELETE)
};

// Together these two limit a listing to 50 requests of 100 entries, 5000 recipients, even if the
// service keeps reporting a larger total.
const int kRecipientPage = 100;
const int kMaxRecipientPages = 50;

QString address(int index, const QString& sPageId, const QString& sAccount = QString())
{
    QString p = QLatin1String(kPaths[index]);
    // Both at once: an encoded page id never holds a "%2" that a second arg() could fill.
    if (p.contains(QLatin1String("%2")))
        p = p.arg(encode(sPageId), encode(sAccount));
    else if (p.contains(QLatin1String("%1")))
        p = p.arg(encode(sPageId));
    return url(p);
}

QString permissionText(bool bEdit)
{
    return bEdit ? QStringLiteral("edit") : QStringLiteral("read");
}

// Going through a variant lets an id sent as a number arrive as text too. A missing key gives an
// empty string, so all three keys are present in the map.
QVariantMap person(const QJsonObject& user)
{
    QVariantMap map;
    for (const char* key : {"id", "name", "username"})
        map.insert(QLatin1String(key), user.value(QLatin1String(key)).toVariant().toString());
    return map;
}

// The range check comes before the cast because a double outside int's range must not be
// converted. A missing, negative or non-numeric total, or one of 1e9 and more, counts as 0.
int totalOf(const QJsonObject& data)
{
    const double d = data.value(QLatin1String("total")).toDouble();
    return d > 0 && d < 1e9 ? int(d) : 0;
}

// A GET whose answer's "data" object is wanted: the transport's or the envelope's code.
int getData(const QString& sUrl, const QString& sToken, QJsonObject& data)
{
    QString answer;
    const int transport = get(sUrl, sToken, answer);
    return answered(transport) ? KXNoteRequest::parseEnvelope(answer, data) : transport;
}

bool validArguments(const QString& sToken, const QString& sPageId, const QString& sAccount)
{
    return !sToken.isEmpty() && !sPageId.isEmpty() && !sAccount.isEmpty();
}

} // namespace

// Gives the raw template, with its "%1" and "%2" unfilled, or an empty string for an index outside
// the table.
QString path(int index)
{
    return index >= 0 && index < PathCount ? QLatin1String(kPaths[index]) : QString();
}

int searchUsers(const QString& sToken, const QString& sText, int nStart, int nLength, QVariantList& people,
                int& nTotal)
{
    // Cleared before the argument check, so a refused or failed call does not leave the results of
    // an earlier one.
    people.clear();
    nTotal = 0;
    if (sToken.isEmpty() || nStart < 0 || nLength <= 0)
        return code(Envelope::Invalid);
    // One arg call with three values fills the markers in a single pass. With chained calls, the
    // "%20" of an encoded space in sText would itself be taken for a marker.
    const QString query = QStringLiteral("?search=%1&start=%2&length=%3")
                              .arg(encode(sText), QString::number(nStart), QString::number(nLength));
    QJsonObject data;
    const int res = getData(url(QLatin1String(kPaths[SearchUsers])) + query, sToken, data);
    if (!succeeded(res))
        return res;
    for (const QJsonValue& user : data.value(QLatin1String("users")).toArray()) {
        const QVariantMap map = person(user.toObject());
        // The account is what later requests name a person by, so an entry without one is dropped.
        // nTotal is still the service's count and can exceed what the pages add up to.
        if (!map.value(QStringLiteral("username")).toString().isEmpty())
            people.append(map);
    }
    nTotal = totalOf(data);
    return code(Envelope::Success);
}

int listRecipients(const QString& sToken, const QString& sPageId, QVariantList& recipients)
{
    recipients.clear();
    if (sToken.isEmpty() || sPageId.isEmpty())
        return code(Envelope::Invalid);
    // With a total of 250 the starts are 0, 100 and 200; then 200 + 100 >= 250 ends the loop. If a
    // later page fails, its code is returned and the recipients of the earlier pages stay in the
    // list.
    for (int page = 0, start = 0; page < kMaxRecipientPages; ++page, start += kRecipientPage) {
        const QString query = QStringLiteral("?start=%1&length=%2").arg(start).arg(kRecipientPage);
        QJsonObject data;
        const int res = getData(address(ListRecipients, sPageId) + query, sToken, data);
        if (!succeeded(res))
            return res;
        const QJsonArray list = data.value(QLatin1String("recipients")).toArray();
        for (const QJsonValue& v : list) {
            const QJsonObject entry = v.toObject();
            QVariantMap map = person(entry.value(QLatin1String("user")).toObject());
            if (map.value(QStringLiteral("username")).toString().isEmpty())
                continue;
            // A permission other than "edit", or none, is reported as "read", so callers meet just
            // these two values.
            map.insert(QStringLiteral("permission"),
                       entry.value(QLatin1String("permission")).toString() == QLatin1String("edit")
                           ? QStringLiteral("edit") : QStringLiteral("read"));
            map.insert(QStringLiteral("read"), entry.value(QLatin1String("read")).toBool());
            map.insert(QStringLiteral("created_at"),
                       KXNoteRecords::convertTime(entry.value(QLatin1String("created_at")).toString(), false));
            recipients.append(map);
        }
        // The empty-page test ends the loop when the total promises more than the service
        // delivers. An answer without a usable total counts as 0 and ends it after the first page.
        if (list.isEmpty() || start + kRecipientPage >= totalOf(data))
            break;
    }
    return code(Envelope::Success);
}

int sharePage(const QString& sToken, const QString& sPageId, const QString& sAccount, bool bEdit)
{
    if (!validArguments(sToken, sPageId, sAccount))
        return code(Envelope::Invalid);
    QString answer;
    // The body is put together by hand, so the account must be encoded here: a "&" or "=" in it
    // would otherwise split the form. The permission is one of two plain words and needs no
    // encoding.
    const QString body = QStringLiteral("user=") + encode(sAccount) + QStringLiteral("&permission=")
                         + permissionText(bEdit);
    const int transport = post(address(SharePage, sPageId), sToken, body, answer);
    QJsonObject data;
    // The data object is required by parseEnvelope but not used; the caller gets the code alone.
    return answered(transport) ? KXNoteRequest::parseEnvelope(answer, data) : transport;
}

int setPermission(const QString& sToken, const QString& sPageId, const QString& sAccount, bool bEdit)
{
    if (!validArguments(sToken, sPageId, sAccount))
        return code(Envelope::Invalid);
    QString answer;
    const int transport = put(address(SetPermission, sPageId, sAccount), sToken,
                              {{QStringLiteral("permission"), permissionText(bEdit)}}, answer);
    QJsonObject data;
    return answered(transport) ? KXNoteRequest::parseEnvelope(answer, data) : transport;
}

int stopSharing(const QString& sToken, const QString& sPageId, const QString& sAccount)
{
    if (!validArguments(sToken, sPageId, sAccount))
        return code(Envelope::Invalid);
    // Transport's remove already returns the envelope's result, so there is no answer text to
    // parse here.
    return remove(address(StopSharing, sPageId, sAccount), sToken);
}

} // namespace KXNoteShareRequest
