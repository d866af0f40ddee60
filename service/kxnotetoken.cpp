#include "service/kxnotetoken.h"

#include "common/kxjsonkeycheck.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxhttpservice.h"
#include "host/kxlog.h"
#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"
#include "service/kxnoteresultcodes.h"
#include "host/kxtimestamp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <string_view>

namespace KXNoteRequest {
namespace {

QString enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The interface thread has its own setting and a shorter fallback, 10 instead of 60, because the
// wait blocks the window. Without an application object the caller counts as a worker thread. A
// setting that is missing, not a number or not positive gives the fallback.
int tokenTimeout()
{
    const bool bUiThread = QCoreApplication::instance()
                           && QThread::currentThread() == QCoreApplication::instance()->thread();
    const int type = bUiThread ? kxAppInfo::TokenTimeout : kxAppInfo::RequestTimeout;
    const int n = IKXSingleton<kxAppInfo>::getInstance()->appInfo(type).toInt();
    return n > 0 ? n : (bUiThread ? 10 : 60);
}

} // namespace

QString accessTokenSign(const QString& appCode, const QString& timeStamp, const QString& signKey,
                        const QString& userName)
{
    // The four values are joined without separators, so their order is part of the sign.
    const QByteArray text = (appCode + timeStamp + signKey + userName).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

QString accessTokenBody(const QString& appCode, const QString& timeStamp, const QString& signKey,
                        const QString& userName, bool forceRefresh)
{
    // All five values go into one arg call, so a percent sequence in an encoded value is not taken
    // for a marker. The sign is plain hex and goes in unencoded.
    return QStringLiteral("appCode=%1&timeStamp=%2&sign=%3&forceRefresh=%4&userErp=%5")
        .arg(enc(appCode), enc(timeStamp), accessTokenSign(appCode, timeStamp, signKey, userName),
             forceRefresh ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), enc(userName));
}

std::shared_ptr<IKXRecord> requestAccessToken(std::shared_ptr<KXTable> table, const QString& userName,
                                              bool forceRefresh, int* pTransport)
{
    if (pTransport)
        *pTransport = 0;
    if (userName.isEmpty())
        return nullptr;
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    const QString appCode = info->appInfo(kxAppInfo::AppCode);
    const QString signKey = info->appInfo(kxAppInfo::SignKey);
    if (appCode.isEmpty() || signKey.isEmpty()) {
        KXLog::write(KXLog::Level::Info, QStringLiteral("Access token not requested: application code or signing value not set"));
        return nullptr;
    }
    QString answer;
    const QString body = accessTokenBody(appCode, getTimeStamp(), signKey, userName, forceRefresh);
    const int res = KXHttpService::sendbyHttpPost(path(AccessToken), body, answer, false, QString(), tokenTimeout());
    // A failure to reach the service, or a service that cannot answer now, is no refusal.
    if (pTransport && (res < 0 || res == KXNoteResult::code(KXNoteResult::Transport::Unavailable)))
        *pTransport = res;
    if (!KXNoteResult::answered(res))
        return nullptr;
    QJsonParseError error;
    const QByteArray text = answer.toUtf8();
    if (!KXJsonKeyCheck::isSafe(std::string_view(text.constData(), size_t(text.size()))))
        return nullptr;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return nullptr;
    const QJsonObject object = doc.object();
    // A failed envelope that came with HTTP 200 is no user.
    const QJsonValue status = object.value(QLatin1String("status"));
    if (!status.isUndefined() && status.toString() != QLatin1String("SUCCESS"))
        return nullptr;
    std::shared_ptr<IKXRecord> rec = KXNoteRecords::mapObject(KXNoteRecords::User, object, table);
    return rec->stringValue("token").isEmpty() ? nullptr : rec;
}

} // namespace KXNoteRequest
