/*
 * Serves the note page editor over HTTP. The page route answers with an HTML shell, whose script
 * and style sheet come from the asset route with tags for revalidation. The page-api routes check
 * what the client sent, pass it to m_store with the request's user, and let the store's result
 * decide how the reply is finished.
 */
#include "server/kxnotepageeditor.h"

#include "common/kxjsonkeycheck.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotepagestore.h"
#include "server/kxservercrypto.h"
#include "server/kxserverrouter.h"

#include "kxnoteeditorbundle.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The shell: the bundled editor (server/editor) does the rest. Nothing inline, so the
// policy below can refuse every inline script and style a note body might carry.
const char* const pageTemplate = R"KXHTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Note</title>
<link rel="stylesheet" href="../page-assets/editor.css">
<link rel="icon" href="data:,">
</head>
<body>
<div id="bar">
<input id="title" type="text" maxlength="255" placeholder="No Title" autocomplete="off" disabled>
<button id="save" type="button" disabled hidden>Save</button>
<span id="state" role="status" aria-live="polite"></span>
</div>
<div id="toolbar" role="toolbar" hidden></div>
<div id="linkbar" hidden></div>
<div id="notice" role="alert" hidden></div>
<div id="body"></div>
<script nonce="@NONCE@" src="../page-assets/editor.js"></script>
</body>
</html>
)KXHTML";

// Points into the bundle's own arrays and owns nothing; the bytes are copied when a reply is
// filled.
struct PageAsset {
    const char* name;
    const char* contentType;
    const unsigned char* data;
    unsigned long size;
};

// The asset route keeps its tags in this table's order and finds them by position.
const PageAsset pageAssets[] = {
    {"editor.js", "text/javascript; charset=utf-8", KXNoteEditorBundle::script, KXNoteEditorBundle::scriptSize},
    {"editor.css", "text/css; charset=utf-8", KXNoteEditorBundle::styleSheet, KXNoteEditorBundle::styleSheetSize},
};

// The build's fingerprint of an asset, so an unchanged one is not sent again.
std::string assetTag(const PageAsset& asset)
{
    // Each byte is mixed in by XOR and then a multiplication, which wraps at 64 bits as unsigned
    // arithmetic does. The same bytes thus give the same tag in every run.
    uint64_t nHash = 1469598103934665603ULL;
    for (unsigned long i = 0; i < asset.size; ++i)
        nHash = (nHash ^ asset.data[i]) * 1099511628211ULL;
    static const char digits[] = "0123456789abcdef";
    std::string sTag = "\"";
    // Shifts 60 down to 0 in steps of 4 give 16 digits, highest first and leading zeros kept. The
    // quotes around them belong to the tag as HTTP writes it.
    for (int nShift = 60; nShift >= 0; nShift -= 4)
        sTag.push_back(digits[(nHash >> nShift) & 0xf]);
    return sTag + "\"";
}

// What a save or a keep sent, once parsePageBody() has accepted it. The version is 0 when a keep
// left it out.
struct PageBody {
    std::string title;
    std::string html;
    int64_t version = 0;
};

// bVersion: the version is required (a save); a keep may leave it out.
bool parsePageBody(const std::string& sBody, PageBody& page, bool bVersion)
{
    // The reader leaks on names with NUL or named twice; a page body has neither.
    if (!KXJsonKeyCheck::isSafe(sBody))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(sBody), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing name gives an undefined value, so a body without title or text fails the string
    // test below. A version of null is not undefined and is refused even where the version may be
    // left out.
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!title.isString() || !body.isString() || (bVersion && !version.isDouble())
        || (!version.isUndefined() && !version.isDouble()))
        return false;
    const double dVersion = version.isDouble() ? version.toDouble() : 0;
    // JSON numbers arrive as doubles. The range is tested before the cast because converting a
    // double that int64_t cannot hold is undefined, and up to 9e15, which is below 2^53, whole
    // numbers are exact. A version of 3.5 casts to 3, differs and is refused.
    if (dVersion < 0 || dVersion > 9e15 || dVersion != static_cast<double>(static_cast<int64_t>(dVersion)))
        return false;
    // The caller's page is filled after the last check, so a refused body leaves it as it was.
    page.title = title.toString().toStdString();
    page.html = body.toString().toStdString();
    page.version = static_cast<int64_t>(dVersion);
    return true;
}

} // namespace

std::string KXNotePageEditor::html(const std::string& sNonce)
{
    std::string sPage = pageTemplate;
    const std::string sMarker = "@NONCE@";
    // Replaces the first marker found. The template must keep one: without it find() gives npos
    // and replace() throws.
    sPage.replace(sPage.find(sMarker), sMarker.size(), sNonce);
    return sPage;
}

void KXNotePageEditor::registerRoutes(KXServerRouter& router)
{
    router.add("GET", "page/*", KXServerRouter::Public, KXServerRouter::NoBody,
               [](KXServerRequest&, KXServerReply& reply) {
        // One nonce goes into both the markup and the policy header. If the two differed, the
        // browser would refuse to run the editor's script.
        const std::string sNonce = KXServerCrypto::randomHex(16);
        reply.contentType = "text/html; charset=utf-8";
        reply.body = html(sNonce);
        // Only the shell's own script runs: markup that slipped into a body cannot.
        reply.headers.emplace_back("Content-Security-Policy",
            "default-src 'none'; script-src 'nonce-" + sNonce + "'; style-src 'self';"
            " connect-src 'self'; img-src 'self' http: https: data:; base-uri 'none'; form-action 'none'");
    });
    router.add("GET", "page-assets/*", KXServerRouter::Public, KXServerRouter::NoBody,
               [](KXServerRequest& request, KXServerReply& reply) {
        for (const PageAsset& asset : pageAssets) {
            if (request.ids[0] != asset.name)
                continue;
            // Computed once, at the first request for a known asset, and kept for the life of the
            // process, as the bundled bytes do not change. Initialization of a local static is
            // thread-safe, so concurrent requests need no lock.
            static const std::vector<std::string> tags = [] {
                std::vector<std::string> computed;
                for (const PageAsset& each : pageAssets)
                    computed.push_back(assetTag(each));
                return computed;
            }();
            // The loop variable has to stay a reference: its address less the table's start is the
            // index of its tag.
            const std::string& sTag = tags[static_cast<size_t>(&asset - pageAssets)];
            // "no-cache" lets the browser store the asset but makes it ask again before use, which
            // the tag then answers cheaply. Both headers are set before the branch, so the 304
            // carries them too.
            reply.headers.emplace_back("Cache-Control", "no-cache");
            reply.headers.emplace_back("ETag", sTag);
            reply.contentType = asset.contentType;
            if (request.http.get_header_value("If-None-Match") == sTag) {
                reply.status = 304;
                reply.body.clear();
                return;
            }
            reply.body.assign(reinterpret_cast<const char*>(asset.data), asset.size);
            return;
        }
        reply.fail(KXNoteError::NotFound, 404);
    });
    router.add("GET", "page-api/*", KXServerRouter::Token, KXServerRouter::NoBody,
               [this](KXServerRequest& request, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_store.readPage(request.user, request.ids[0], json), json);
    });
    // Both take a page body ({"title", "body", "version"}); anything else is refused.
    using PageBodyCall = std::function<int(KXServerRequest&, const PageBody&, KXJsonWriter&)>;
    // Wraps a store call so that it runs with a parsed body or not at all. The handler takes
    // bVersion and call by value because it is used after registerRoutes() has returned. The calls
    // below also hold this, so the editor must live as long as the router can call them.
    const auto withPageBody = [](bool bVersion, PageBodyCall call) {
        return [bVersion, call](KXServerRequest& request, KXServerReply& reply) {
            PageBody page;
            if (!parsePageBody(request.http.body, page, bVersion)) {
                reply.fail(KXNoteError::BadRequest);
                return;
            }
            KXJsonWriter json = KXServerReply::successWriter();
            reply.finish(call(request, page, json), json);
        };
    };
    router.add("PUT", "page-api/*", KXServerRouter::Token, KXServerRouter::RawBody,
               withPageBody(true, [this](KXServerRequest& request, const PageBody& page, KXJsonWriter& json) {
        // The page is named by the path, and the version the client sent goes to the store with
        // the new text.
        return m_store.savePage(request.user, request.ids[0], page.title, page.html, page.version, json);
    }));
    // The page's text as a new note of the caller's: what they typed into a page whose
    // share has stopped is not lost. Its version, if sent, is not checked.
    router.add("POST", "page-api/*/keep", KXServerRouter::Token, KXServerRouter::RawBody,
               withPageBody(false, [this](KXServerRequest& request, const PageBody& page, KXJsonWriter& json) {
        return m_store.keepAsNote(request.user, page.title, page.html, json);
    }));
}
