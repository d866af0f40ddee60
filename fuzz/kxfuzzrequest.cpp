/*
 * Converts between the text form of a request and its parts, and gathers the live values that its
 * placeholders stand for. A caller runs discover once with its own Send function, which does the
 * actual HTTP, and gets a filled Values map. After that, parse splits an input, substitute puts
 * the map's values into target and body, and format writes a request back as text. The map belongs
 * to the caller and is the only state passed between these steps.
 */
#include "fuzz/kxfuzzrequest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KXFuzzRequest {
namespace {

// Text that is not a JSON object gives an empty object, so chained lookups on a bad answer end in
// empty values instead of failing.
QJsonObject jsonOf(const std::string& sAnswer)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sAnswer)).object();
}

// Takes ids sent either as numbers or as text. The cast avoids std::to_string's decimals for a
// double: 12 gives "12", not "12.000000".
std::string idText(const QJsonValue& value)
{
    if (value.isDouble())
        return std::to_string(qint64(value.toDouble()));
    return value.toString().toStdString();
}

// The first element's member of a listed array in the answer's data.
std::string firstOf(const std::string& sAnswer, const char* sList, const char* sKey)
{
    const QJsonArray list = jsonOf(sAnswer).value("data").toObject().value(sList).toArray();
    return list.isEmpty() ? std::string() : idText(list.first().toObject().value(sKey));
}

std::string md5Hex(const std::string& sText)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(sText), QCryptographicHash::Md5).toHex().toStdString();
}

// Signs the MD5 of appCode, now, signKey and account joined in that order, so a signature fits one
// account only. The three values must already be in the map, because at() throws on a missing key.
// Succeeds only with status 200 and both a token and a root folder.
bool login(const Send& send, const std::string& sAccount, const Values& values, std::string& sToken,
           std::string& sRoot)
{
    Request request{"POST", "velSpace/getAccessTokenV2",
                    "appCode={appCode}&timeStamp={now}&sign=" + md5Hex(values.at("appCode") + values.at("now")
                        + values.at("signKey") + sAccount) + "&forceRefresh=false&userErp=" + sAccount, false};
    std::string sAnswer;
    if (send(substitute(request, values), std::string(), sAnswer) != 200)
        return false;
    const QJsonObject user = jsonOf(sAnswer);
    sToken = user.value("token").toString().toStdString();
    sRoot = user.value("app_folder_id").toString().toStdString();
    return !sToken.empty() && !sRoot.empty();
}

} // namespace

// Reads "!GET documents" as method GET, target "documents", no token and an empty body. Only the
// first space separates, so later ones stay in the target. On false the request may already be
// partly filled.
bool parse(const std::string& sText, Request& request)
{
    const size_t nLine = sText.find('\n');
    const std::string sFirst = sText.substr(0, nLine);
    const size_t nSpace = sFirst.find(' ');
    // Rejecting a leading space also guarantees that method[0] exists below.
    if (nSpace == std::string::npos || nSpace == 0)
        return false;
    request.method = sFirst.substr(0, nSpace);
    request.bToken = request.method[0] != '!';
    if (!request.bToken)
        request.method.erase(0, 1);
    request.target = sFirst.substr(nSpace + 1);
    request.body = nLine == std::string::npos ? std::string() : sText.substr(nLine + 1);
    // A lone "!" before the space leaves no method once it is stripped.
    return !request.method.empty();
}

// The inverse of parse. The line break is written even for an empty body, which parse reads back
// as empty.
std::string format(const Request& request)
{
    return (request.bToken ? "" : "!") + request.method + " " + request.target + "\n" + request.body;
}

// Works in one pass from left to right; inserted values are not scanned again, so a value
// containing braces cannot expand further.
std::string substitute(const std::string& sText, const Values& values)
{
    std::string sOut;
    sOut.reserve(sText.size());
    size_t nPos = 0;
    while (nPos < sText.size()) {
        const size_t nOpen = sText.find('{', nPos);
        const size_t nClose = nOpen == std::string::npos ? nOpen : sText.find('}', nOpen);
        if (nClose == std::string::npos) {
            sOut.append(sText, nPos, std::string::npos);
            break;
        }
        const auto it = values.find(sText.substr(nOpen + 1, nClose - nOpen - 1));
        sOut.append(sText, nPos, nOpen - nPos);
        if (it != values.end()) {
            sOut += it->second;
            nPos = nClose + 1;
        } else {
            // Only the brace is passed over, so a placeholder inside an unknown pair is still
            // found. With root as 7, "a{x{root}" becomes "a{x7". JSON bodies rely on this, since
            // their own opening brace comes before {version}.
            sOut += '{';
            nPos = nOpen + 1;
        }
    }
    return sOut;
}

Request substitute(const Request& request, const Values& values)
{
    return Request{request.method, substitute(request.target, values), substitute(request.body, values), request.bToken};
}

// signKey stays in the map until both logins are done, because login reads it from there. The
// status of the later reads is not checked.
bool discover(const Send& send, const std::string& sAppCode, const std::string& sSignKey, Values& values)
{
    values["appCode"] = sAppCode;
    values["signKey"] = sSignKey;
    values["now"] = std::to_string(QDateTime::currentMSecsSinceEpoch());
    values["sign"] = md5Hex(sAppCode + values["now"] + sSignKey + "alice");
    if (!login(send, "alice", values, values["token"], values["root"])
        || !login(send, "bob", values, values["bobtoken"], values["bobroot"]))
        return false;
    const std::string sToken = values["token"];
    std::string sAnswer;
    send(Request{"GET", "documents?folder=" + values["root"], std::string(), true}, sToken, sAnswer);
    values["folder"] = firstOf(sAnswer, "folders", "id");
    values["note"] = firstOf(sAnswer, "documents", "id");
    values["page"] = firstOf(sAnswer, "documents", "page_id");
    send(Request{"GET", "page-api/" + values["page"], std::string(), true}, sToken, sAnswer);
    values["version"] = idText(jsonOf(sAnswer).value("data").toObject().value("version"));
    send(Request{"GET", "pages/shares?start=0&length=20", std::string(), true}, sToken, sAnswer);
    values["sharedpage"] = firstOf(sAnswer, "shares", "page_id");
    send(Request{"GET", "trashes?start=0&length=20", std::string(), true}, sToken, sAnswer);
    values["trash"] = firstOf(sAnswer, "trashes", "id");
    // The signing value never goes into an input.
    values.erase("signKey");
    // Only folder and note are required. The other ids may be empty, and their placeholders are
    // then replaced by nothing.
    return !values["folder"].empty() && !values["note"].empty();
}

} // namespace KXFuzzRequest
