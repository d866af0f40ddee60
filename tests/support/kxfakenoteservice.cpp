/*
 * Plays the note service for tests by answering HTTP requests from small fixed tables. The
 * scripted server passes each request to answer(), which strips leading slashes, tries the routes
 * in turn and fills the reply. Token requests advance an atomic counter, and the page route later
 * checks the number inside the presented token against the refusal point. The test thread changes
 * the failure, delay and refusal settings while the server runs, which is why they are atomic.
 */
#include "tests/support/kxfakenoteservice.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// useSettings() hands this value to the module and answer() compares token requests with it, so
// both must use the same constant.
const char kAppCode[] = "fake-app";
const char kSignKey[] = "fake-signing-value";

struct FakeFolder {
    const char* id;
    const char* name;
    const char* parent;
};

// Flat list in which parent links form the tree: R holds A, and A holds B. R itself has no entry,
// because it is only named as a parent.
const FakeFolder kFolders[] = {{"A", "Folder A", "R"}, {"B", "Folder B", "A"}};

// QJsonDocument takes an array or an object only, so a value of another type comes out as an empty
// object.
QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Returns direct children only: "R" gives A, "A" gives B, and "B" or an unknown id gives an empty
// array.
QJsonArray childFolders(const QString& sParent)
{
    QJsonArray out;
    for (const FakeFolder& folder : kFolders) {
        if (sParent == QLatin1String(folder.parent))
            out.append(QJsonObject{{"id", folder.id}, {"name", folder.name}, {"parent", folder.parent},
                                   {"updated_at", "2024-01-02T10:00:00.000Z"}});
    }
    return out;
}

QJsonArray documentsIn(const QString& sFolder)
{
    if (sFolder != QLatin1String("R"))
        return QJsonArray();
    return QJsonArray{QJsonObject{{"id", "N1"}, {"title", "First note"}, {"folder_id", "R"}, {"page_id", "P1"},
                                  {"updated_at", "2024-01-03T10:00:00.000Z"}}};
}

void setJson(KXScriptedHttpServer::Reply& reply, const QByteArray& body, int status = 200)
{
    reply.status = status;
    reply.body = body;
}

} // namespace

KXFakeNoteService::KXFakeNoteService() = default;

// Stops the server while the counters used by its handler still exist; m_server is declared before
// them and would otherwise be destroyed after them.
KXFakeNoteService::~KXFakeNoteService()
{
    m_server.stop();
}

bool KXFakeNoteService::start()
{
    // The handler is set before the server starts, so the first request already finds it. It
    // captures this, so the object must outlive the running server.
    m_server.setHandler([this](const KXScriptedHttpServer::Request& request, KXScriptedHttpServer::Reply& reply) {
        return answer(request, reply);
    });
    return m_server.start();
}

// Copies the address as it is at the time of the call, so call it after start().
void KXFakeNoteService::useSettings()
{
    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, baseUrl() + QStringLiteral("page/"));
    info->setAppInfo(kxAppInfo::AppCode, QString::fromLatin1(kAppCode));
    info->setAppInfo(kxAppInfo::SignKey, QString::fromLatin1(kSignKey));
}

// Empty until the first token has been issued.
QString KXFakeNoteService::lastToken() const
{
    return m_tokensIssued ? QStringLiteral("tok-%1").arg(m_tokensIssued.load()) : QString();
}

QStringList KXFakeNoteService::requestLines() const
{
    QStringList lines;
    for (const KXScriptedHttpServer::Request& request : m_server.requests()) {
        QString target = request.target;
        // Strips repeated slashes too, as answer() does, so "//documents" is listed as
        // "documents".
        while (target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + target;
    }
    return lines;
}

// The prefix starts with the method: "GET documents" also counts "GET documents?folder=R".
int KXFakeNoteService::countRequests(const QString& sPrefix) const
{
    int n = 0;
    for (const QString& line : requestLines())
        n += line.startsWith(sPrefix) ? 1 : 0;
    return n;
}

// Accepts numbers above the refusal point: after a refusal at 2, "tok-2" fails and "tok-3" passes.
// A missing prefix or a tail that is not a number is refused.
bool KXFakeNoteService::tokenAccepted(const QByteArray& token) const
{
    if (!token.startsWith("tok-"))
        return false;
    bool bOk = false;
    const int n = token.mid(4).toInt(&bOk);
    return bOk && n > m_refusedUpTo;
}

bool KXFakeNoteService::answer(const KXScriptedHttpServer::Request& request, KXScriptedHttpServer::Reply& reply)
{
    QString path = request.path();
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QMap<QString, QString> query = request.queryItems();
    if (path == QLatin1String("velSpace/getAccessTokenV2")) {
        // Set before the outcome is chosen, so refusals are delayed as well as granted tokens.
        reply.delayMs = m_tokenDelayMs;
        // With a matching appCode, setTokenFailures(2) refuses two requests as the counter goes 2,
        // 1, 0, and the third gets a token.
        if (m_tokenFailures > 0 || request.form().value(QStringLiteral("appCode")) != QLatin1String(kAppCode)) {
            --m_tokenFailures;
            setJson(reply, KXScriptedHttpServer::failed(40001, "refused"), 403);
            return true;
        }
        // The atomic increment gives simultaneous requests different token numbers.
        const int n = ++m_tokensIssued;
        setJson(reply, compact(QJsonObject{{"status", "SUCCESS"}, {"id", "u1"}, {"name", "Alice"},
                                           {"token", QStringLiteral("tok-%1").arg(n)},
                                           {"expired_time", 1900000000000.0}, {"avatar_url", ""},
                                           {"app_folder_id", rootId()}, {"org_name", "Org"},
                                           {"username", request.form().value(QStringLiteral("userErp"))}}));
        return true;
    }
    if (path.startsWith(QLatin1String("folders/")) && path.endsWith(QLatin1String("/children"))) {
        // Cuts the id out from between "folders/" (8 characters) and "/children" (9):
        // "folders/A/children" has 18, which leaves 1, "A".
        const QString sId = path.mid(8, path.size() - 8 - 9);
        setJson(reply, KXScriptedHttpServer::envelope(compact(childFolders(sId))));
        return true;
    }
    // An unknown folder is no error: its id is echoed as the parent, with both lists empty.
    if (path == QLatin1String("documents") && request.method == "GET") {
        const QString sFolder = query.value(QStringLiteral("folder"));
        setJson(reply, KXScriptedHttpServer::envelope(compact(QJsonObject{
                           {"parent", QJsonObject{{"id", sFolder}}},
                           {"folders", childFolders(sFolder)},
                           {"documents", documentsIn(sFolder)}})));
        return true;
    }
    static const struct { const char* path; const char* data; } kAreas[] = {
        {"pages/shares/status", "{\"unread\":0,\"shares\":[]}"},
        {"pages/shares", "{\"total\":0,\"shares\":[]}"},
        {"pages/share-by-self", "{\"total\":0,\"pages\":[]}"},
        {"trashes", "{\"total\":0,\"trashes\":[]}"},
    };
    // Paths are compared whole, so "pages/shares" does not catch "pages/shares/status" whatever
    // the order of the entries.
    for (const auto& area : kAreas) {
        if (path == QLatin1String(area.path) && request.method == "GET") {
            setJson(reply, KXScriptedHttpServer::envelope(area.data));
            return true;
        }
    }
    if (path == QLatin1String("page-api/P1")) {
        // The page route alone checks the token; the listings above answer without one.
        if (!tokenAccepted(request.header("token"))) {
            setJson(reply, KXScriptedHttpServer::failed(401, "token refused"), 401);
            return true;
        }
        setJson(reply, KXScriptedHttpServer::envelope(compact(QJsonObject{
                           {"id", "P1"}, {"title", "First note"}, {"body", "<p>Hello</p>"}, {"version", 1},
                           {"editable", true}, {"updated_at", "2024-01-03T10:00:00.000Z"}})));
        return true;
    }
    // No route matched, and the reply has been left untouched.
    return false;
}
