// The local note service's request handling in process: the input is one request in the
// KXFuzzRequest form, run through the service's endpoints (path and query decoding, form
// bodies, the page editor's JSON, the token request) on a demo data set. Besides not
// crashing: every answer has a known status and, but for the editor shell, is a JSON
// envelope; no request makes the service fail internally.
#include "common/kxjsonkeycheck.h"
#include "fuzz/kxfuzz.h"
#include "fuzz/kxfuzzrequest.h"
#include "server/kxnoteseeder.h"
#include "server/kxnoteserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const char kAppCode[] = "fuzz-app";
const char kSignKey[] = "fuzz-sign-value";
// A fresh data set every so many inputs, so deletions do not empty it for good.
const int kInputsPerService = 1000;

struct Service {
    std::string sDir;
    std::unique_ptr<KXNoteServer> server;
    KXFuzzRequest::Values values;
    int nInputs = 0;

    ~Service()
    {
        server.reset();
        if (!sDir.empty())
            std::filesystem::remove_all(sDir);
    }
};

std::unique_ptr<Service> g_service;
// KXFUZZ_VERBOSE=1 prints each request and the start of its answer.
const bool g_bVerbose = std::getenv("KXFUZZ_VERBOSE") != nullptr;

int sendTo(KXNoteServer& server, const KXFuzzRequest::Request& request, const std::string& sToken, std::string& sAnswer)
{
    httplib::Request http;
    http.method = request.method;
    http.target = "/" + request.target;
    http.path = http.target.substr(0, http.target.find('?'));
    http.body = request.body;
    if (request.bToken && !sToken.empty())
        http.headers.emplace("token", sToken);
    httplib::Response response;
    server.handle(http, response);
    sAnswer = response.body;
    return response.status;
}

std::unique_ptr<Service> openService()
{
    auto service = std::make_unique<Service>();
    char sTemplate[] = "/tmp/kxfuzz-service-XXXXXX";
    KXFuzz::check(mkdtemp(sTemplate) != nullptr, "a temporary data directory");
    service->sDir = sTemplate;
    KXNoteServerConfig config;
    config.dataDir = service->sDir;
    config.appCode = kAppCode;
    config.signKey = kSignKey;
    service->server = std::make_unique<KXNoteServer>(config);
    std::string sError;
    KXFuzz::check(service->server->open(sError), "the service opens");
    KXFuzz::check(KXNoteSeeder(service->server->database()).seedDemo(sError), "the demo data set");
    KXNoteServer& server = *service->server;
    const KXFuzzRequest::Send send = [&server](const KXFuzzRequest::Request& rq, const std::string& sToken, std::string& sAnswer) {
        return sendTo(server, rq, sToken, sAnswer);
    };
    KXFuzz::check(KXFuzzRequest::discover(send, kAppCode, kSignKey, service->values), "the demo users log in");
    return service;
}

// The token request's stamp must be near the service's clock: renewed for each input.
void renewSign(KXFuzzRequest::Values& values)
{
    values["now"] = std::to_string(QDateTime::currentMSecsSinceEpoch());
    const std::string sText = std::string(kAppCode) + values["now"] + kSignKey + "alice";
    values["sign"] = QCryptographicHash::hash(QByteArray::fromStdString(sText), QCryptographicHash::Md5).toHex().toStdString();
}

bool knownStatus(int nStatus)
{
    for (int n : {200, 400, 401, 403, 404, 405})
        if (nStatus == n)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_service || g_service->nInputs >= kInputsPerService)
        g_service = openService();
    ++g_service->nInputs;
    KXFuzzRequest::Request request;
    if (!KXFuzzRequest::parse(std::string(reinterpret_cast<const char*>(data), size), request))
        return 0;
    renewSign(g_service->values);
    const KXFuzzRequest::Request sent = KXFuzzRequest::substitute(request, g_service->values);
    const std::string sToken = g_service->values["token"];
    std::string sAnswer;
    const int nStatus = sendTo(*g_service->server, sent, sToken, sAnswer);
    if (g_bVerbose)
        std::fprintf(stderr, "%s %s -> %d %.100s\n", sent.method.c_str(), sent.target.c_str(), nStatus, sAnswer.c_str());
    KXFuzz::check(nStatus != 500, "the service failed internally");
    KXFuzz::check(knownStatus(nStatus), "an unexpected HTTP status");
    const bool bShell = nStatus == 200 && sent.method == "GET" && sent.target.rfind("page/", 0) == 0;
    if (bShell)
        return 0;
    // The service never names a member twice, nor with NUL, whatever it was sent.
    KXFuzz::check(KXJsonKeyCheck::isSafe(sAnswer), "an answer with a name twice or with NUL");
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(sAnswer), &error);
    KXFuzz::check(error.error == QJsonParseError::NoError && answer.isObject()
                      && answer.object().value("status").isString(),
                  "an answer that is not a JSON envelope");
    // A forced token refresh ends alice's old token: go on with the new one.
    const QJsonObject user = answer.object();
    if (user.value("app_folder_id").toString().toStdString() == g_service->values["root"] && user.contains("token"))
        g_service->values["token"] = user.value("token").toString().toStdString();
    return 0;
}
