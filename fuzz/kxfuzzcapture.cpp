// kxfuzz-capture OUTDIR: starts the local note service with the demo data set, runs a
// session of every endpoint (successes and the usual failures) and writes the seed
// corpora: each answer to OUTDIR/envelope and OUTDIR/records, each request (ids as
// placeholders) to OUTDIR/serverrequest, the answers' time stamps to OUTDIR/converttime.
// Tokens in answers are replaced by a dummy of the same shape.
#include "fuzz/kxfuzzrequest.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <cstring>

namespace {

using KXFuzzRequest::Request;
using KXFuzzRequest::Values;

// One step of the session: a request that still holds its placeholders, plus optionally one value
// to carry forward from the answer into later steps.
struct Step {
    const char* label;
    Request request;
    // The key in Values that the answer's text is stored under, replacing an older entry of that
    // name. With null the step keeps nothing, and path is then not read.
    const char* value = nullptr;  // a value to keep from the answer, at path
    const char* path = nullptr;   // dotted, from the answer's root ("data.id", "data.trashes.0.id")
};

// Seeds name the discovered rows, so they address real rows of any demo service.
const std::pair<const char*, const char*> kSeedNames[] = {{"{newfolder}", "{folder}"}, {"{newnote}", "{note}"}};

// The order matters, because steps feed one another. "create-folder" supplies {newfolder} for the
// rename, the move, the note creation and the deletion, and "create-note" supplies {newnote}.
// "create-folder-clash" repeats a name that the step before it has just used. The trash is listed
// again after the restore, so that {trash} is read afresh for "trash-delete". A placeholder used
// before its value is stored goes to the service as literal text, since substitute leaves unknown
// names alone.
const Step kSteps[] = {
    {"token", {"POST", "velSpace/getAccessTokenV2", "appCode={appCode}&timeStamp={now}&sign={sign}&forceRefresh=false&userErp=alice", false}},
    {"token-refresh", {"POST", "velSpace/getAccessTokenV2", "appCode={appCode}&timeStamp={now}&sign={sign}&forceRefresh=TRUE&userErp=alice", false}, "token", "token"},
    {"token-badsign", {"POST", "velSpace/getAccessTokenV2", "appCode={appCode}&timeStamp={now}&sign=00&forceRefresh=false&userErp=alice", false}},
    {"list-root", {"GET", "documents?folder={root}", "", true}},
    {"list-folder", {"GET", "documents?folder={folder}", "", true}},
    {"children-root", {"GET", "folders/{root}/children", "", true}},
    {"children-folder", {"GET", "folders/{folder}/children", "", true}},
    {"create-folder", {"POST", "folders", "name=Seed%20%26%20Ideas&parent={root}", true}, "newfolder", "data.id"},
    {"create-folder-clash", {"POST", "folders", "name=Seed%20%26%20Ideas&parent={root}", true}},
    {"create-folder-noname", {"POST", "folders", "name=&parent={root}", true}},
    {"rename-folder", {"PUT", "folders/{newfolder}/rename", "name=Renamed%20%E7%AC%94%E8%AE%B0", true}},
    {"move-folder", {"PUT", "folders/{newfolder}/moveTo", "folderId={folder}", true}},
    {"create-note", {"POST", "documents", "folder_id={newfolder}&title=Seed%20note", true}, "newnote", "data.id"},
    {"move-note", {"PUT", "documents/{newnote}/moveTo", "folderId={root}", true}},
    {"search", {"POST", "search/document", "search=plan&start=0&length=20", true}},
    {"search-quotes", {"POST", "search/document", "search=%22a%27b%25_&start=0&length=5", true}},
    {"shared-to-me", {"GET", "pages/shares?start=0&length=20", "", true}},
    {"unread-1", {"GET", "pages/shares/status?mode=1", "", true}},
    {"unread-2", {"GET", "pages/shares/status?mode=2&timestamp={now}", "", true}},
    {"my-shares", {"GET", "pages/share-by-self?start=0&length=20", "", true}},
    {"copy-shared", {"POST", "documents/copy-to", "pageId={sharedpage}&folderId={root}", true}},
    {"page-read", {"GET", "page-api/{page}", "", true}},
    {"page-save", {"PUT", "page-api/{page}", "{\"title\":\"Seed page\",\"body\":\"<p>Hello <b>world</b><script>x()</script></p>\",\"version\":{version}}", true}},
    {"page-save-stale", {"PUT", "page-api/{page}", "{\"title\":\"Seed page\",\"body\":\"<p>late</p>\",\"version\":0}", true}},
    {"share-page", {"POST", "pages/{page}/share", "user=bob&permission=read", true}},
    {"trash-list", {"GET", "trashes?start=0&length=20", "", true}},
    {"delete-note", {"DELETE", "documents/{newnote}", "", true}},
    {"delete-folder", {"DELETE", "folders/{newfolder}", "", true}},
    {"delete-folder-notempty", {"DELETE", "folders/{folder}", "", true}},
    {"trash-list-after", {"GET", "trashes?start=0&length=20", "", true}, "trash", "data.trashes.0.id"},
    {"trash-restore", {"PUT", "trashes/{trash}/restore", "", true}},
    {"trash-list-restored", {"GET", "trashes?start=0&length=20", "", true}, "trash", "data.trashes.0.id"},
    {"trash-delete", {"DELETE", "trashes/{trash}", "", true}},
    {"trash-empty", {"DELETE", "trashes/empty", "", true}},
    {"not-found", {"GET", "documents?folder=nope%2F..%3F%26", "", true}},
    {"no-token", {"GET", "documents?folder={root}", "", false}},
    {"unknown", {"GET", "nothing/here", "", true}},
    {"wrong-method", {"PATCH", "folders", "", true}},
    {"users-search", {"GET", "users?search=bo&start=0&length=20", "", true}},
    {"page-recipients", {"GET", "pages/{page}/shares?start=0&length=20", "", true}},
    {"share-permission", {"PUT", "pages/{page}/shares/bob", "permission=edit", true}},
    {"stop-sharing", {"DELETE", "pages/{page}/shares/bob", "", true}},
    {"users-hostile", {"GET", "users?search=%27%25_%2F%3F%26%23&start=0&length=5", "", true}},
};

// Walks the path one part at a time: an array takes the part as an index, anything else as a
// member name. For "data.trashes.0.id" it goes from the root to data, to the trashes array, to its
// element 0 and to that element's id. A missing member or index yields an undefined value, which
// passes through the remaining parts and comes out as empty text.
QString valueAt(const QJsonObject& answer, const QString& sPath)
{
    QJsonValue value = answer;
    for (const QString& part : sPath.split(QLatin1Char('.')))
        value = value.isArray() ? value.toArray().at(part.toInt()) : value.toObject().value(part);
    // JSON numbers are held as doubles. Going through qint64 keeps the digits of an id: 1234567
    // stays "1234567", where QString::number on the double would give "1.23457e+06".
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

// True only when the file opened and took the full byte count. An existing file is overwritten; a
// missing directory is not created, so main makes the directories first.
bool write(const QString& sPath, const QByteArray& bytes)
{
    QFile file(sPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The time stamps of an answer ("…_at" members at any depth).
void collectTimes(const QJsonValue& value, QSet<QString>& times)
{
    // Array elements have no key of their own, so they are only searched for nested objects.
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            collectTimes(v, times);
        return;
    }
    // A text, number or null converts to an empty object, so the loop does nothing and the
    // recursion ends there.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().endsWith(QLatin1String("_at")) && it.value().isString())
            times.insert(it.value().toString());
        collectTimes(it.value(), times);
    }
}

} // namespace

// Exits with 2 on wrong usage, with 1 when the service does not start or discover fails, and
// otherwise with 0. The HTTP status of a step does not affect the exit code, because refused
// requests are part of the session.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxfuzz-capture OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"envelope", "records", "serverrequest", "converttime"})
        out.mkpath(QLatin1String(sub));

    KXLocalNoteService service;
    if (!service.start(QStringLiteral("demo"))) {
        std::fprintf(stderr, "kxfuzz-capture: %s\n", qPrintable(service.lastError()));
        return 1;
    }
    KXTestHttpClient http(service.baseUrl());
    // Adapts the test client to the Send signature that discover expects. The token is set anew on
    // each call, since the client object is shared and would otherwise still carry the one from
    // the request before.
    const KXFuzzRequest::Send send = [&http](const Request& rq, const std::string& sToken, std::string& sAnswer) {
        http.setToken(rq.bToken ? QString::fromStdString(sToken) : QString());
        const KXTestHttpReply reply = http.send(QByteArray::fromStdString(rq.method), QString::fromStdString(rq.target),
                                                QByteArray::fromStdString(rq.body));
        sAnswer = reply.body.toStdString();
        return reply.status;
    };
    Values values;
    if (!KXFuzzRequest::discover(send, service.appCode().toStdString(), service.signKey().toStdString(), values)) {
        std::fprintf(stderr, "kxfuzz-capture: the demo users could not log in\n");
        return 1;
    }
    // Has to follow discover, which chooses the "now" that this signature covers. The key comes
    // from the service because discover has removed it from values. The signature is made for
    // alice, the userErp named in the token steps.
    values["sign"] = service.sign(service.appCode(), QString::fromStdString(values["now"]), service.signKey(),
                                  QStringLiteral("alice")).toStdString();
    const QString dummy(64, QLatin1Char('0'));
    // Matches the member in compact JSON, with no blank after the colon, up to the next quote.
    static const QRegularExpression tokenMember(QStringLiteral("\"token\":\"[^\"]*\""));
    QSet<QString> times;
    int nStep = 0;
    for (const Step& step : kSteps) {
        std::string sAnswer;
        // The token is looked up again for each step, so the one kept by "token-refresh" serves
        // the steps after it.
        const int nStatus = send(KXFuzzRequest::substitute(step.request, values), values["token"], sAnswer);
        QByteArray answer = QByteArray::fromStdString(sAnswer);
        // Must run before the masking below; otherwise "token-refresh" would store the dummy and
        // later steps would send that as their token.
        if (step.value)
            values[step.value] = valueAt(QJsonDocument::fromJson(answer).object(), QLatin1String(step.path)).toStdString();
        answer = QString::fromUtf8(answer).replace(tokenMember, QStringLiteral("\"token\":\"%1\"").arg(dummy)).toUtf8();
        const QJsonDocument json = QJsonDocument::fromJson(answer);
        // Built from the step as written in the table, not from the substituted request, so the
        // seed keeps {sign}, {now} and the ids as placeholders.
        std::string sSeed = KXFuzzRequest::format(step.request);
        for (const auto& name : kSeedNames)
            for (size_t n; (n = sSeed.find(name.first)) != std::string::npos;)
                sSeed.replace(n, std::strlen(name.first), name.second);
        // The two-digit number, as in "01-token", makes name order equal session order, which is
        // the order the runner uses within a directory.
        const QString sName = QStringLiteral("%1-%2").arg(++nStep, 2, 10, QLatin1Char('0')).arg(QLatin1String(step.label));
        write(out.filePath(QStringLiteral("serverrequest/%1.txt").arg(sName)), QByteArray::fromStdString(sSeed));
        // An answer that is not a JSON object leaves only its request as a seed.
        if (json.isObject()) {
            write(out.filePath(QStringLiteral("envelope/%1.json").arg(sName)), answer);
            write(out.filePath(QStringLiteral("records/%1.json").arg(sName)), answer);
            collectTimes(json.object(), times);
        }
        // Prints at most 100 bytes, taken from the answer after the token replacement.
        std::printf("%-24s %d %s\n", step.label, nStatus, answer.left(100).constData());
    }
    int nTime = 0;
    // Equal stamps were already merged by the set. A QSet has no defined order, so which eight are
    // taken can differ between runs.
    for (const QString& sTime : times) {
        if (nTime >= 8)
            break;
        ++nTime;
        // The stamp follows a lead byte, 0 in the "full" file and 1 in the "date" file. The count
        // constructor is needed for the zero, as a plain "\0" literal would be appended as empty
        // text.
        write(out.filePath(QStringLiteral("converttime/answer-%1-full").arg(nTime)), QByteArray(1, '\0') + sTime.toUtf8());
        write(out.filePath(QStringLiteral("converttime/answer-%1-date").arg(nTime)), QByteArray(1, '\1') + sTime.toUtf8());
    }
    return 0;
}
