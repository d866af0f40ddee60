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
#state { min-width: 80px; max-width: 55%; font-size: 12px; color: #888; text-align: right; }
#state.error { color: #c0392b; }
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
  var loaded = false, loading = false, saving = false, dirty = false, dirtyReported = false;
  var version = 0, lastTitle = "", saveTimer = null, titleTimer = null, retryTimer = null, retryCount = 0;
  // Seconds between automatic retries of a save that could not reach the service.
  var retryDelays = [1, 2, 5, 10, 30];
  var requestTimeoutMs = 20000;
  var reasonTexts = {
    unreachable: "the service cannot be reached",
    timeout: "the service did not answer in time",
    signin: "sign-in was refused",
    tooLarge: "the note is too large",
    conflict: "changed elsewhere - reload to see it",
    service: "the service refused it"
  };

  // The host listens for these lines on the web view's console.
  function report(name, extra) {
    var evt = { event: name, pageId: pageId, title: titleEl.value };
    if (extra) { for (var k in extra) { evt[k] = extra[k]; } }
    console.log("kxnote:" + JSON.stringify(evt));
  }
  function setState(text, isError) { stateEl.textContent = text; stateEl.title = text; stateEl.className = isError ? "error" : ""; }
  function applyEditable() {
    editable = loaded && serverEditable && !readOnly;
    titleEl.disabled = !editable;
    bodyEl.contentEditable = editable ? "true" : "false";
    saveEl.disabled = !editable;
    saveEl.hidden = !editable;
  }
  // A failure with the reason the host and the state line show.
  function failure(reason, message) {
    var err = new Error(reason);
    err.reason = reason;
    err.serviceMessage = message || "";
    return err;
  }
  function send(url, init) {
    init.headers = init.headers || {};
    init.headers["token"] = token;
    init.cache = "no-store";
    init.credentials = "omit";
    var timedOut = false, timer = null;
    if (typeof AbortController === "function" && !init.keepalive) {
      var ctl = new AbortController();
      init.signal = ctl.signal;
      timer = setTimeout(function () { timedOut = true; ctl.abort(); }, requestTimeoutMs);
    }
    return fetch(url, init).then(function (res) {
      clearTimeout(timer);
      if (res.status === 401) { throw failure("signin"); }
      return res.json().catch(function () { return null; }).then(function (env) {
        if (env && env.status === "SUCCESS") { return env; }
        var code = env ? env.errCode : 0, message = env && env.message ? String(env.message) : "";
        if (res.status === 413) { throw failure("tooLarge", message); }
        if (code === 40010) { throw failure("conflict", message); }
        throw failure("service", message || ("HTTP " + res.status));
      });
    }, function () {
      clearTimeout(timer);
      throw failure(timedOut ? "timeout" : "unreachable");
    });
  }
  function request(method, body, keepalive) {
    var init = { method: method, headers: {} };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    if (keepalive) { init.keepalive = true; }
    return send(apiUrl, init);
  }
  function retryable(reason) { return reason === "unreachable" || reason === "timeout" || reason === "service"; }
  function fail(err, what) {
    var reason = (err && err.reason) || "service", message = (err && err.serviceMessage) || "";
    if (reason === "signin") {
      // The host hands over a new token, and the page tries again with it.
      setState("Sign-in needed", true);
      report("tokenInvalid");
      report("error", { reason: reason, message: message });
      return;
    }
    var text = what + ": " + (message && reason !== "unreachable" ? message : reasonTexts[reason]);
    clearTimeout(retryTimer);
    if (retryable(reason)) {
      var delay = retryDelays[Math.min(retryCount, retryDelays.length - 1)];
      retryCount += 1;
      text += " - retrying in " + delay + " s";
      retryTimer = setTimeout(function () { if (loaded) { save(); } else { load(); } }, delay * 1000);
    }
    setState(text, true);
    report("error", { reason: reason, message: message });
  }
  function load() {
    if (loading) { return; }
    loading = true;
    setState("Loading...");
    request("GET").then(function (env) {
      loading = false;
      if (!env.data) { throw failure("service"); }
      var d = env.data;
      version = d.version;
      serverEditable = !!d.editable;
      titleEl.value = d.title || "";
      bodyEl.innerHTML = d.body || "";
      lastTitle = titleEl.value;
      loaded = true;
      dirty = false;
      dirtyReported = false;
      retryCount = 0;
      applyEditable();
      setState(editable ? "" : "Read-only");
      report("loaded");
    }).catch(function (err) { loading = false; fail(err, "Not loaded"); });
  }
  function payload() { return { title: titleEl.value, body: bodyEl.innerHTML, version: version }; }
  function markDirty() {
    dirty = true;
    if (!dirtyReported) {
      dirtyReported = true;
      report("dirty");
    }
  }
  function save() {
    clearTimeout(saveTimer);
    clearTimeout(retryTimer);
    if (!editable || saving || !dirty) { return; }
    saving = true;
    dirty = false;
    setState("Saving...");
    request("PUT", payload()).then(function (env) {
      saving = false;
      if (!env.data) { throw failure("service"); }
      version = env.data.version;
      retryCount = 0;
      dirtyReported = false;
      setState("Saved");
      report("saved");
      if (dirty) { markDirty(); schedule(); }
    }).catch(function (err) { saving = false; markDirty(); fail(err, "Not saved"); });
  }
  function schedule() {
    markDirty();
    clearTimeout(saveTimer);
    saveTimer = setTimeout(save, 1500);
  }
  // Puts a node at the caret (or at the end when the caret is not in the body).
  function insertAtCaret(node) {
    var sel = window.getSelection();
    if (sel && sel.rangeCount && bodyEl.contains(sel.getRangeAt(0).commonAncestorContainer)) {
      var range = sel.getRangeAt(0);
      range.deleteContents();
      range.insertNode(node);
      range.setStartAfter(node);
      range.collapse(true);
      sel.removeAllRanges();
      sel.addRange(range);
    } else {
      bodyEl.appendChild(node);
    }
    schedule();
  }
  // Images go to the service as attachments of this page; the body keeps a reference only.
  function uploadImage(file) {
    if (!editable) { return; }
    setState("Adding image...");
    send(apiUrl + "/attachments", { method: "POST", headers: { "Content-Type": file.type || "application/octet-stream" }, body: file })
      .then(function (env) {
        if (!env.data || !env.data.id) { throw failure("service"); }
        var img = document.createElement("img");
        img.setAttribute("src", "../attachments/" + encodeURIComponent(env.data.id));
        img.setAttribute("alt", "");
        insertAtCaret(img);
        setState("");
      }).catch(function (err) {
        var reason = (err && err.reason) || "service", message = (err && err.serviceMessage) || "";
        if (reason === "signin") { fail(err, "Image not added"); return; }
        setState("Image not added: " + (message && reason !== "unreachable" ? message : reasonTexts[reason]), true);
        report("error", { reason: reason, message: message });
      });
  }
  function imageFiles(list) {
    var files = [];
    for (var i = 0; list && i < list.length; ++i) {
      var f = list[i].getAsFile ? (list[i].kind === "file" ? list[i].getAsFile() : null) : list[i];
      if (f && /^image\//.test(f.type)) { files.push(f); }
    }
    return files;
  }
  bodyEl.addEventListener("paste", function (e) {
    var files = imageFiles(e.clipboardData && e.clipboardData.items);
    if (!files.length) { return; }
    e.preventDefault();
    files.forEach(uploadImage);
  });
  bodyEl.addEventListener("dragover", function (e) { if (editable) { e.preventDefault(); } });
  bodyEl.addEventListener("drop", function (e) {
    var files = imageFiles(e.dataTransfer && e.dataTransfer.files);
    if (!files.length) { return; }
    e.preventDefault();
    files.forEach(uploadImage);
  });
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
  // The host saves before it closes: "clean" when nothing is unsaved, else "saving"
  // (the outcome arrives as the saved or error event).
  window.kxNoteFlush = function () {
    if (saving) { return "saving"; }
    if (!editable || !dirty) { return "clean"; }
    save();
    return "saving";
  };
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
    retryCount = 0;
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
            " connect-src 'self'; img-src 'self' http: https:; base-uri 'none'; form-action 'none'");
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
