#include "kxnotepageeditor.h"

#include "kxjsonwriter.h"
#include "kxnoteerror.h"
#include "kxnotepagestore.h"
#include "kxservercrypto.h"
#include "kxserverrouter.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

const char* const pageTemplate = R"KXHTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Note</title>
<style>
html, body { margin: 0; height: 100%; font-family: sans-serif; color: #222; background: #fff; }
#bar { display: flex; align-items: center; gap: 8px; padding: 10px 16px; border-bottom: 1px solid #e5e5e5; }
#title { flex: 1; font-family: inherit; font-size: 20px; border: none; outline: none; padding: 4px 0; background: transparent; }
#title:disabled { color: #222; }
#save { padding: 4px 14px; border: 1px solid #3a7afe; border-radius: 4px; background: #3a7afe; color: #fff; cursor: pointer; }
#save:disabled { opacity: 0.5; cursor: default; }
#save[hidden] { display: none; }
#state { min-width: 80px; font-size: 12px; color: #888; text-align: right; }
#body { padding: 16px; min-height: calc(100% - 90px); outline: none; line-height: 1.6; overflow-wrap: break-word; }
#body img { max-width: 100%; }
</style>
</head>
<body>
<div id="bar">
<input id="title" type="text" maxlength="255" placeholder="No Title" autocomplete="off" disabled>
<button id="save" type="button" disabled>Save</button>
<span id="state"></span>
</div>
<div id="body" contenteditable="false"></div>
<script nonce="@NONCE@">
(function () {
  "use strict";
  var parts = location.pathname.split("/");
  var pageId = "";
  try { pageId = decodeURIComponent(parts[parts.length - 1] || ""); } catch (e) { pageId = ""; }
  var apiUrl = "../page-api/" + encodeURIComponent(pageId);
  var titleEl = document.getElementById("title");
  var bodyEl = document.getElementById("body");
  var saveEl = document.getElementById("save");
  var stateEl = document.getElementById("state");
  var token = "", readOnly = true, serverEditable = false, editable = false;
  var loaded = false, loading = false, saving = false, dirty = false;
  var version = 0, lastTitle = "", saveTimer = null, titleTimer = null;

  // The host listens for these lines on the web view's console.
  function report(name) {
    console.log("kxnote:" + JSON.stringify({ event: name, pageId: pageId, title: titleEl.value }));
  }
  function setState(text) { stateEl.textContent = text; }
  function applyEditable() {
    editable = loaded && serverEditable && !readOnly;
    titleEl.disabled = !editable;
    bodyEl.contentEditable = editable ? "true" : "false";
    saveEl.disabled = !editable;
    saveEl.hidden = !editable;
  }
  function request(method, body, keepalive) {
    var init = { method: method, headers: { "token": token }, cache: "no-store", credentials: "omit" };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    if (keepalive) { init.keepalive = true; }
    return fetch(apiUrl, init).then(function (res) {
      if (res.status === 401) {
        var err = new Error("token refused");
        err.tokenInvalid = true;
        throw err;
      }
      return res.json();
    });
  }
  function fail(err) {
    if (err && err.tokenInvalid) {
      setState("Sign-in needed");
      report("tokenInvalid");
    } else {
      setState("Error");
      report("error");
    }
  }
  function load() {
    if (loading) { return; }
    loading = true;
    setState("Loading...");
    request("GET").then(function (env) {
      loading = false;
      if (!env || env.status !== "SUCCESS" || !env.data) { throw new Error("load failed"); }
      var d = env.data;
      version = d.version;
      serverEditable = !!d.editable;
      titleEl.value = d.title || "";
      bodyEl.innerHTML = d.body || "";
      lastTitle = titleEl.value;
      loaded = true;
      dirty = false;
      applyEditable();
      setState(editable ? "" : "Read-only");
      report("loaded");
    }).catch(function (err) { loading = false; fail(err); });
  }
  function payload() { return { title: titleEl.value, body: bodyEl.innerHTML, version: version }; }
  function save() {
    clearTimeout(saveTimer);
    if (!editable || saving || !dirty) { return; }
    saving = true;
    dirty = false;
    setState("Saving...");
    request("PUT", payload()).then(function (env) {
      saving = false;
      if (env && env.status === "SUCCESS" && env.data) {
        version = env.data.version;
        setState("Saved");
        report("saved");
        if (dirty) { schedule(); }
        return;
      }
      dirty = true;
      setState(env && env.errCode === 40010 ? "Changed elsewhere - reload to see it" : "Not saved");
      report("error");
    }).catch(function (err) { saving = false; dirty = true; fail(err); });
  }
  function schedule() {
    dirty = true;
    clearTimeout(saveTimer);
    saveTimer = setTimeout(save, 1500);
  }
  titleEl.addEventListener("input", function () {
    schedule();
    clearTimeout(titleTimer);
    titleTimer = setTimeout(function () {
      if (titleEl.value !== lastTitle) {
        lastTitle = titleEl.value;
        report("titleChanged");
      }
    }, 300);
  });
  titleEl.addEventListener("keydown", function (e) {
    if (e.key === "Enter") { e.preventDefault(); bodyEl.focus(); }
  });
  bodyEl.addEventListener("input", schedule);
  saveEl.addEventListener("click", function () { dirty = true; save(); });
  document.addEventListener("keydown", function (e) {
    if ((e.ctrlKey || e.metaKey) && (e.key === "s" || e.key === "S")) { e.preventDefault(); dirty = true; save(); }
  });
  // Unsaved typing still reaches the service when the view moves to another note.
  window.addEventListener("pagehide", function () {
    if (editable && dirty && !saving) { request("PUT", payload(), true).catch(function () {}); }
  });
  window.kxNoteFocusTitle = function () {
    if (editable) { titleEl.focus(); titleEl.select(); }
  };
  window.kxNoteSetToken = function (newToken, newReadOnly) {
    token = String(newToken || "");
    readOnly = !!newReadOnly;
    if (!loaded) {
      load();
      return;
    }
    applyEditable();
    if (dirty) { save(); }
  };
})();
</script>
</body>
</html>
)KXHTML";

bool parsePageBody(const std::string& sBody, std::string& sTitle, std::string& sHtml, int64_t& nVersion)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(sBody), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!title.isString() || !body.isString() || !version.isDouble())
        return false;
    const double dVersion = version.toDouble();
    if (dVersion < 0 || dVersion > 9e15 || dVersion != static_cast<double>(static_cast<int64_t>(dVersion)))
        return false;
    sTitle = title.toString().toStdString();
    sHtml = body.toString().toStdString();
    nVersion = static_cast<int64_t>(dVersion);
    return true;
}

} // namespace

std::string KXNotePageEditor::html(const std::string& sNonce)
{
    std::string sPage = pageTemplate;
    const std::string sMarker = "@NONCE@";
    sPage.replace(sPage.find(sMarker), sMarker.size(), sNonce);
    return sPage;
}

void KXNotePageEditor::registerRoutes(KXServerRouter& router)
{
    router.add("GET", "page/*", KXServerRouter::Public, KXServerRouter::NoBody,
               [](KXServerRequest&, KXServerReply& reply) {
        const std::string sNonce = KXServerCrypto::randomHex(16);
        reply.contentType = "text/html; charset=utf-8";
        reply.body = html(sNonce);
        // Only the shell's own script runs: markup that slipped into a body cannot.
        reply.headers.emplace_back("Content-Security-Policy",
            "default-src 'none'; script-src 'nonce-" + sNonce + "'; style-src 'unsafe-inline';"
            " connect-src 'self'; img-src 'self' data: http: https:; base-uri 'none'; form-action 'none'");
    });
    router.add("GET", "page-api/*", KXServerRouter::Token, KXServerRouter::NoBody,
               [this](KXServerRequest& request, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_store.readPage(request.user, request.ids[0], json), json);
    });
    router.add("PUT", "page-api/*", KXServerRouter::Token, KXServerRouter::RawBody,
               [this](KXServerRequest& request, KXServerReply& reply) {
        std::string sTitle, sHtml;
        int64_t nVersion = 0;
        if (!parsePageBody(request.http.body, sTitle, sHtml, nVersion)) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_store.savePage(request.user, request.ids[0], sTitle, sHtml, nVersion, json), json);
    });
}
