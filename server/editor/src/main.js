// The note page: loads one note from page-api/<pageId> with the token the host hands
// to kxNoteSetToken, edits it in the editor and saves it back; reports to the host
// through console lines "kxnote:{json}".
import { Editor } from "@tiptap/core";
import { DOMParser as DocumentParser, Fragment } from "@tiptap/pm/model";
import { EditorState, Selection, AllSelection } from "@tiptap/pm/state";
import { editorExtensions } from "./extensions.js";
import { tagsFirst } from "./parserules.js";
import { blockGroups, isBlockTag, wholeNoteKey } from "./loadslices.js";
import { toolbarItems, iconElement, toolTip } from "./toolbar.js";
import { pageText, normalizeLanguage } from "./texts.js";
import { createHistory } from "./history.js";
import {
  errorReason, notSavedText, draftKey, serializeDraft, parseDraft, draftDiffers,
  imageRefusal, attachmentSrc, safeLinkHref, formatBytes, retriesBySelf, savedRow
} from "./pagelogic.js";

const requestTimeoutMsecs = 15000;
const uploadTimeoutMsecs = 60000;
const autosaveIdleMsecs = 1500;
const draftThrottleMsecs = 1000;
// The largest request body the service takes.
const bodyLimitBytes = 1024 * 1024;
const keepaliveLimitBytes = 60 * 1024;
// The largest image the service keeps as an attachment (its default limit; a smaller
// configured one answers with its own message).
const attachmentLimitBytes = 20 * 1024 * 1024;
// A large note is shown and editable once its start is in (more than a screen of it:
// weight is text characters plus a line's worth for each element); the rest follows in
// groups of about sliceWeight, read while the page is idle.
const firstScreenWeight = 16000;
const sliceWeight = 4000;
const elementWeight = 40;
// A slice reads HTML for this long; showing and laying out what it read takes about
// three times as long again, so a slice is about one frame. It stops early for a key.
const sliceReadMsecs = 4;

const parts = location.pathname.split("/");
let pageId = "";
try { pageId = decodeURIComponent(parts[parts.length - 1] || ""); } catch (e) { pageId = ""; }
const apiUrl = "../page-api/" + encodeURIComponent(pageId);

const $ = (id) => document.getElementById(id);
const titleEl = $("title");
const saveEl = $("save");
const stateEl = $("state");
const toolbarEl = $("toolbar");
const noticeEl = $("notice");
const linkBarEl = $("linkbar");
const bodyEl = $("body");

const s = {
  lang: normalizeLanguage((navigator.languages && navigator.languages[0]) || navigator.language),
  token: "", readOnly: true, serverEditable: false, editable: false,
  loaded: false, loading: false, saving: false, dirty: false, dirtyReported: false,
  version: 0, storedTitle: "", storedDoc: null, lastTitle: "",
  state: { key: "loading" }, notice: null,
  saveTimer: null, draftTimer: null, titleTimer: null,
  pending: null
};

const t = (key, arg) => pageText(s.lang, key, arg);

// The host listens for these lines on the web view's console.
function report(name, extra) {
  const evt = { event: name, pageId: pageId, title: titleEl.value };
  if (extra) Object.keys(extra).forEach((k) => { evt[k] = extra[k]; });
  console.log("kxnote:" + JSON.stringify(evt));
}

// ---- state line and notices ---------------------------------------------------

function renderState() {
  const st = s.state;
  let text = "";
  if (st.key === "notSaved") text = notSavedText(s.lang, st.reason, st.message, st.retries);
  else if (st.key === "text") text = st.text();
  else if (st.key) text = t(st.key);
  stateEl.textContent = text;
  stateEl.className = st.key === "notSaved" || st.error ? "error" : "";
}

function setState(state) {
  s.state = typeof state === "string" ? { key: state } : state;
  renderState();
}

// A notice: a line of text with buttons; { textKey, buttons: [{ key, run }] }.
function renderNotice() {
  noticeEl.textContent = "";
  const n = s.notice;
  noticeEl.hidden = !n;
  if (!n) return;
  const span = document.createElement("span");
  span.textContent = t(n.textKey);
  noticeEl.appendChild(span);
  n.buttons.forEach((b) => {
    const button = document.createElement("button");
    button.type = "button";
    button.id = b.id;
    button.textContent = t(b.key);
    button.addEventListener("click", b.run);
    noticeEl.appendChild(button);
  });
}

function showNotice(notice) {
  s.notice = notice;
  renderNotice();
}

// ---- requests --------------------------------------------------------------------

// Resolves { status, envelope }; rejects { timedOut } or { networkError }.
function request(method, url, body, contentType, timeoutMsecs, keepalive) {
  const init = { method: method, headers: { token: s.token }, cache: "no-store", credentials: "omit" };
  if (body !== undefined) {
    init.headers["Content-Type"] = contentType;
    init.body = body;
  }
  if (keepalive) init.keepalive = true;
  const controller = typeof AbortController === "function" ? new AbortController() : null;
  let timedOut = false;
  let timer = null;
  if (controller) {
    init.signal = controller.signal;
    timer = setTimeout(() => { timedOut = true; controller.abort(); }, timeoutMsecs || requestTimeoutMsecs);
  }
  return fetch(url, init).then((res) => res.text().then((text) => {
    clearTimeout(timer);
    let envelope = null;
    try { envelope = JSON.parse(text); } catch (e) { envelope = null; }
    return { status: res.status, envelope: envelope };
  }), (err) => {
    clearTimeout(timer);
    throw timedOut ? { timedOut: true } : { networkError: true, error: err };
  }).catch((err) => {
    clearTimeout(timer);
    if (err && (err.timedOut || err.networkError)) throw err;
    throw timedOut ? { timedOut: true } : { networkError: true, error: err };
  });
}

const succeeded = (answer) => answer.status === 200 && answer.envelope && answer.envelope.status === "SUCCESS";

// ---- drafts ---------------------------------------------------------------------

function storage() {
  try { return window.localStorage; } catch (e) { return null; }
}

function readDraft() {
  const st = storage();
  try { return st ? parseDraft(st.getItem(draftKey(pageId))) : null; } catch (e) { return null; }
}

function writeDraft() {
  clearTimeout(s.draftTimer);
  s.draftTimer = null;
  const st = storage();
  if (!st || !s.loaded || !s.editable) return;
  finishLoad();
  try {
    if (holdsStored()) st.removeItem(draftKey(pageId));
    else st.setItem(draftKey(pageId), serializeDraft(titleEl.value, editor.getHTML(), s.version));
  } catch (e) { /* storage full or off: the service copy stays the one that counts */ }
}

function scheduleDraft() {
  if (!s.draftTimer) s.draftTimer = setTimeout(writeDraft, draftThrottleMsecs);
}

function removeDraft() {
  const st = storage();
  try { if (st) st.removeItem(draftKey(pageId)); } catch (e) { /* nothing to remove */ }
}

function offerDraft() {
  const draft = readDraft();
  if (!draft) return;
  if (!s.editable || !draftDiffers(draft, s.storedTitle, editor.getHTML())) {
    if (s.editable) removeDraft();
    return;
  }
  showNotice({
    textKey: "draftFound",
    buttons: [
      { id: "restoreDraft", key: "restoreDraft", run: () => {
        showNotice(null);
        titleEl.value = draft.title;
        editor.commands.setContent(draft.body, false);
        markDirty();
        scheduleSave();
      } },
      { id: "discardDraft", key: "discardDraft", run: () => { showNotice(null); removeDraft(); } }
    ]
  });
}

// ---- load and save ----------------------------------------------------------------

function applyEditable() {
  s.editable = s.loaded && s.serverEditable && !s.readOnly;
  titleEl.disabled = !s.editable;
  // Save cannot succeed once the page's share has ended: "Save as my note" keeps the text.
  saveEl.disabled = !s.editable || !!s.shareEnded;
  saveEl.hidden = !s.editable;
  toolbarEl.hidden = !s.editable;
  if (!s.editable) closeLinkBar();
  if (editor.isEditable !== s.editable) editor.setEditable(s.editable, false);
}

function failLoad(failure) {
  s.loading = false;
  const why = errorReason(failure);
  if (why.reason === "signin") {
    document.body.setAttribute("data-note", "signin");
    setState({ key: "signin", error: true });
    report("tokenInvalid");
    return;
  }
  document.body.setAttribute("data-note", "failed");
  setState({ key: "loadFailed", error: true });
  showNotice({ textKey: "loadFailed", buttons: [{ id: "retryLoad", key: "retry", run: () => { showNotice(null); load(); } }] });
  report("error", { reason: why.reason, message: why.message });
}

function load() {
  if (s.loading) return;
  s.loading = true;
  document.body.setAttribute("data-note", "loading");
  setState("loading");
  request("GET", apiUrl).then((answer) => {
    if (answer.status === 401) return failLoad({ status: 401 });
    if (!succeeded(answer) || !answer.envelope.data) return failLoad(answer);
    s.loading = false;
    const d = answer.envelope.data;
    s.version = d.version;
    s.serverEditable = !!d.editable;
    titleEl.value = d.title || "";
    s.storedTitle = titleEl.value;
    s.lastTitle = titleEl.value;
    s.loaded = true;
    s.dirty = false;
    s.dirtyReported = false;
    // Everything that changes how the body is styled (editable, the toolbar, the state
    // line) comes before the note's content: the editor reads the selection once the
    // content is in, which makes the engine lay out the whole note, and any later change
    // of style would lay it all out again.
    applyEditable();
    setState(s.editable ? "" : "readOnly");
    // A draft is compared with the whole note: it is read at once.
    showStored(d.body || "", !!readDraft());
    refreshToolbar();
    document.body.setAttribute("data-note", "ready");
    report("loaded");
    versionHistory.pageLoaded();
    offerDraft();
  }, failLoad);
}

// Notes are mostly paragraphs, their marks, list items and table cells: the reader of
// stored notes tries the rules for those first (the same rules as the library's reader).
const noteTags = ["p", "strong", "em", "li", "td", "th", "tr", "a", "code"];
let storedReader = null;

// The stored HTML as the library reads HTML content: text nodes that only hold a line
// break (with the indent after it) go first. They are found in one walk over the text
// nodes, not over every node of a large note.
function storedDom(html) {
  const body = new window.DOMParser().parseFromString("<body>" + html + "</body>", "text/html").body;
  const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const breaks = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (/^(\n\s\s|\n)$/.test(node.nodeValue)) breaks.push(node);
  }
  breaks.forEach((node) => node.remove());
  return body;
}

// A document of the editor's schema from the body's top-level children [from, to), or
// from all of them.
function readStored(body, group) {
  if (!storedReader)
    storedReader = new DocumentParser(editor.schema, tagsFirst(DocumentParser.fromSchema(editor.schema).rules, noteTags));
  const options = editor.options.parseOptions;
  if (!group) return storedReader.parse(body, options);
  return storedReader.parse(body, Object.assign({}, options, { from: group[0], to: group[1] }));
}

function groupsOf(body) {
  const children = Array.prototype.map.call(body.childNodes, (node) => {
    if (node.nodeType !== 1) return { weight: node.nodeValue ? node.nodeValue.length : 0, block: false };
    return { weight: node.textContent.length + elementWeight * (1 + node.getElementsByTagName("*").length), block: isBlockTag(node.tagName) };
  });
  return blockGroups(children, firstScreenWeight, sliceWeight);
}

// The stored note as the start of the editing history: undo never goes before it. A
// large note (unless whole is asked) shows its first groups; the rest is appended after.
function showStored(html, whole) {
  stopPending();
  const st = editor.state;
  const body = storedDom(html);
  const groups = whole ? [] : groupsOf(body);
  const doc = readStored(body, groups.length > 1 ? groups[0] : null);
  editor.view.updateState(EditorState.create({ doc: doc, plugins: st.plugins, schema: st.schema }));
  s.storedDoc = editor.state.doc;
  if (groups.length > 1) startPending(body, groups.slice(1));
}

// ---- the rest of a large note ----------------------------------------------------------
// Appended at the end in steps that are not the user's: no undo step, no unsaved
// change, no link made from its text; the caret and selection stay. Whatever saves,
// drafts or acts on the whole note first appends all of it (finishLoad).

function startPending(body, groups) {
  const job = { body: body, groups: groups, next: 0, idle: 0, timer: 0 };
  s.pending = job;
  document.body.setAttribute("data-pending", "");
  scheduleSlice(job);
}

function scheduleSlice(job) {
  // Tests hold the rest back (a script run before the page's own sets the flag) to act
  // on a note that is still loading.
  if (window.kxNoteHoldSlices || editor.view.composing) {
    job.timer = setTimeout(() => scheduleSlice(job), 50);
    return;
  }
  job.idle = requestIdleCallback(() => runSlice(job), { timeout: 100 });
}

const inputPending = navigator.scheduling && navigator.scheduling.isInputPending
  ? () => navigator.scheduling.isInputPending() : () => false;

function runSlice(job) {
  job.idle = 0;
  if (s.pending !== job) return;
  const until = performance.now() + sliceReadMsecs;
  appendGroups(job, () => performance.now() < until && !inputPending());
  if (job.next < job.groups.length) scheduleSlice(job);
  else stopPending();
}

// Appends the next groups: at least one, more while more() says so.
function appendGroups(job, more) {
  const nodes = [];
  do {
    readStored(job.body, job.groups[job.next++]).forEach((node) => nodes.push(node));
  } while (job.next < job.groups.length && more());
  const state = editor.state;
  const before = state.doc;
  const end = before.content.size;
  const tr = state.tr.insert(end, Fragment.fromArray(nodes));
  // A gap cursor at the very end would move past the new blocks: it stays where it is.
  const sel = state.selection;
  if (sel.to >= end && !(sel instanceof AllSelection)) {
    try { tr.setSelection(Selection.fromJSON(tr.doc, sel.toJSON())).setStoredMarks(state.storedMarks); } catch (e) { /* mapped */ }
  }
  tr.setMeta("addToHistory", false).setMeta("preventUpdate", true).setMeta("preventAutolink", true).setMeta("preventClearDocument", true);
  editor.view.dispatch(tr);
  // What the service holds grows by the same blocks, also when the user has typed.
  const after = editor.state.doc;
  if (before === s.storedDoc) {
    s.storedDoc = after;
  } else if (s.storedDoc) {
    const added = [];
    for (let i = after.childCount - nodes.length; i < after.childCount; ++i) added.push(after.child(i));
    s.storedDoc = s.storedDoc.copy(s.storedDoc.content.append(Fragment.fromArray(added)));
  }
}

function stopPending() {
  const job = s.pending;
  if (!job) return;
  s.pending = null;
  if (job.idle) cancelIdleCallback(job.idle);
  clearTimeout(job.timer);
  document.body.removeAttribute("data-pending");
}

// The whole note in the editor now.
function finishLoad() {
  const job = s.pending;
  if (!job) return;
  appendGroups(job, () => true);
  stopPending();
}

// Whether the page shows what the service holds (documents are immutable: a cheap compare).
function holdsStored() {
  return titleEl.value === s.storedTitle && !!s.storedDoc && editor.state.doc.eq(s.storedDoc);
}

function markDirty() {
  if (!s.loaded || !s.editable) return;
  s.dirty = true;
  if (!s.dirtyReported) {
    s.dirtyReported = true;
    report("dirty");
  }
  scheduleDraft();
}

function scheduleSave() {
  clearTimeout(s.saveTimer);
  s.saveTimer = setTimeout(save, autosaveIdleMsecs);
}

function payload() {
  finishLoad();
  return { title: titleEl.value, body: editor.getHTML(), version: s.version };
}

function failSave(failure) {
  s.saving = false;
  s.dirty = true;
  const why = errorReason(failure);
  setState({ key: "notSaved", reason: why.reason, message: why.message });
  writeDraft();
  if (why.reason === "conflict") {
    showNotice({ textKey: "conflictDraft", buttons: [{ id: "reloadNote", key: "reload", run: reloadKeepingDraft }] });
  }
  report("error", { reason: why.reason, message: why.message });
  if (why.reason === "signin") report("tokenInvalid");
  scheduleRetry(why.reason);
}

// A save that could not reach the service, or that the service failed, is tried again
// by itself, later each time; a new token (kxNoteSetToken) or any typing tries at once.
const retryDelaysSecs = [1, 2, 5, 10, 30];
function scheduleRetry(reason) {
  clearTimeout(s.retryTimer);
  if (!retriesBySelf(reason)) return;
  const delay = retryDelaysSecs[Math.min(s.retryCount || 0, retryDelaysSecs.length - 1)];
  s.retryCount = (s.retryCount || 0) + 1;
  s.retryTimer = setTimeout(save, delay * 1000);
}

// The user's text stays in the draft, which the fresh load offers back.
function reloadKeepingDraft() {
  writeDraft();
  showNotice(null);
  s.loaded = false;
  s.dirty = false;
  applyEditable();
  load();
}

function save() {
  clearTimeout(s.saveTimer);
  if (!s.editable || s.saving || !s.dirty || s.shareEnded) return false;
  const sent = payload();
  const sentDoc = editor.state.doc;
  s.saving = true;
  s.dirty = false;
  setState("saving");
  s.saveRun = request("PUT", apiUrl, JSON.stringify(sent), "application/json").then((answer) => {
    if (!succeeded(answer) || !answer.envelope.data) return failSave(answer);
    s.saving = false;
    s.retryCount = 0;
    clearTimeout(s.retryTimer);
    s.version = answer.envelope.data.version;
    s.storedTitle = sent.title;
    s.storedDoc = sentDoc;
    s.dirtyReported = false;
    writeDraft();
    if (s.notice && s.notice.textKey === "conflictDraft") showNotice(null);
    setState("saved");
    // What the note's row in the host's list shows of it now, from the service's answer.
    report("saved", savedRow(answer.envelope.data));
    versionHistory.pageSaved();
    if (s.dirty) {
      s.dirtyReported = true;
      report("dirty");
      scheduleSave();
    }
  }, failSave);
  return true;
}

// ---- a share that has ended --------------------------------------------------------

// The host found this page's share stopped while the page held text the service did not
// take: no save can succeed any more, so the page stops trying. The text stays on the
// page and in the draft, and the user can keep it as a new note of their own.
function endShare() {
  if (!s.loaded || !s.editable) return;
  s.shareEnded = true;
  saveEl.disabled = true;
  clearTimeout(s.saveTimer);
  clearTimeout(s.retryTimer);
  if (!s.dirty) return;
  writeDraft();
  setState({ key: "notSaved", reason: "shareEnded" });
  showNotice({ textKey: "keepNotice", buttons: [{ id: "keepAsNote", key: "keepAsNote", run: keepAsNote }] });
}

function keepAsNote() {
  if (s.keeping || !s.shareEnded) return;
  s.keeping = true;
  setState("keeping");
  request("POST", apiUrl + "/keep", JSON.stringify(payload()), "application/json").then((answer) => {
    s.keeping = false;
    if (!succeeded(answer) || !answer.envelope.data) return failKeep(answer);
    const note = answer.envelope.data;
    s.dirty = false;
    // This page can take no more edits; the user's note has the text.
    s.serverEditable = false;
    removeDraft();
    showNotice(null);
    applyEditable();
    setState("kept");
    report("kept", { documentId: String(note.id || ""), keptPageId: String(note.page_id || "") });
    // Nothing on the page is left unsaved: the text is the user's note now.
    report("saved");
  }, (failure) => {
    s.keeping = false;
    failKeep(failure);
  });
}

// The notice and its button stay: the user tries again when the service answers.
function failKeep(failure) {
  const why = errorReason(failure);
  setState({ key: "notSaved", reason: why.reason, message: why.message, retries: false });
  report("error", { reason: why.reason, message: why.message });
}

// Resolves true once nothing typed is left that the service does not hold (a save runs
// first when needed), false when that save fails.
function savedNow() {
  const once = () => {
    if (!s.dirty) return Promise.resolve(true);
    return save() ? s.saveRun.then(() => !s.dirty && !s.saving) : Promise.resolve(false);
  };
  return s.saving ? s.saveRun.then(once) : once();
}

// A version was restored (data: the page as restored): the host's row follows, and the
// page shows the note as the service now holds it.
function showRestored(data) {
  report("saved", savedRow(data));
  removeDraft();
  s.loaded = false;
  s.dirty = false;
  applyEditable();
  load();
}

function saveNow() {
  if (s.dirty) save();
  else if (s.editable && !s.saving) setState("saved");
}

// ---- links ------------------------------------------------------------------------

const linkInput = document.createElement("input");
const linkMessage = document.createElement("span");
const linkButtons = {};

function buildLinkBar() {
  linkInput.id = "linkHref";
  linkInput.type = "text";
  linkInput.autocomplete = "off";
  linkMessage.className = "error";
  linkBarEl.appendChild(linkInput);
  [["linkApply", applyLink], ["linkRemove", removeLink], ["linkCancel", closeLinkBar]].forEach(([key, run]) => {
    const b = document.createElement("button");
    b.type = "button";
    b.id = key;
    b.addEventListener("click", run);
    linkButtons[key] = b;
    linkBarEl.appendChild(b);
  });
  linkBarEl.appendChild(linkMessage);
  linkInput.addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); applyLink(); }
    if (e.key === "Escape") { e.preventDefault(); closeLinkBar(); }
  });
}

function openLinkBar() {
  if (!s.editable) return;
  linkInput.value = editor.getAttributes("link").href || "";
  linkMessage.textContent = "";
  linkButtons.linkRemove.hidden = !editor.isActive("link");
  linkBarEl.hidden = false;
  linkInput.focus();
  linkInput.select();
}

function closeLinkBar() {
  if (linkBarEl.hidden) return;
  linkBarEl.hidden = true;
  editor.commands.focus();
}

function applyLink() {
  const href = safeLinkHref(linkInput.value);
  if (!href) {
    linkMessage.textContent = t("linkInvalid");
    return;
  }
  linkBarEl.hidden = true;
  const chain = editor.chain().focus();
  if (editor.state.selection.empty && !editor.isActive("link"))
    chain.insertContent({ type: "text", text: href, marks: [{ type: "link", attrs: { href: href } }] }).run();
  else
    chain.extendMarkRange("link").setLink({ href: href }).run();
}

function removeLink() {
  linkBarEl.hidden = true;
  editor.chain().focus().extendMarkRange("link").unsetLink().run();
}

// A link opens in the user's browser (the host sees a link navigation): a plain
// click in a read-only note, Ctrl+click while editing.
function followLink(event) {
  const a = event.target && event.target.closest ? event.target.closest("a[href]") : null;
  if (!a || !(event.ctrlKey || event.metaKey || !s.editable)) return false;
  const href = safeLinkHref(a.getAttribute("href"));
  if (!href) return false;
  const opener = document.createElement("a");
  opener.href = href;
  opener.hidden = true;
  document.body.appendChild(opener);
  opener.click();
  opener.remove();
  event.preventDefault();
  return true;
}

// ---- images -----------------------------------------------------------------------

function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

function insertImage(src, pos) {
  const node = { type: "image", attrs: { src: src } };
  if (typeof pos === "number") editor.chain().focus().insertContentAt(pos, node).run();
  else editor.chain().focus().insertContent(node).run();
}

function imageError(key, arg) {
  setState({ key: "text", text: () => t(key, arg), error: true });
}

// Where the service has no attachments yet, a small image goes into the body itself.
function embedImage(file, pos) {
  finishLoad();
  const room = bodyLimitBytes - editor.getHTML().length - 1024;
  if (file.size * 4 / 3 > room) return imageError("imageTooLarge", formatBytes(Math.max(0, room * 3 / 4)));
  return readAsDataUrl(file).then((src) => { insertImage(src, pos); setState(""); },
    () => imageError("imageFailed", t("service")));
}

function uploadImage(file, pos) {
  const refusal = imageRefusal(file.type, file.size, attachmentLimitBytes);
  if (refusal) return imageError(refusal, formatBytes(attachmentLimitBytes));
  setState("imageUploading");
  return request("POST", apiUrl + "/attachments", file, file.type, uploadTimeoutMsecs).then((answer) => {
    if (answer.status === 404 || answer.status === 405) return embedImage(file, pos);
    if (answer.status === 401) report("tokenInvalid");
    const src = succeeded(answer) ? attachmentSrc(answer.envelope.data) : "";
    if (!src) {
      const why = errorReason(answer);
      return imageError("imageFailed", why.message || t(why.reason === "tooLarge" ? "tooLarge" : why.reason === "signin" ? "signin" : "service"));
    }
    insertImage(src, pos);
    setState("");
  }, (failure) => imageError("imageFailed", t(errorReason(failure).reason)));
}

function imageFiles(list) {
  return Array.prototype.filter.call(list || [], (f) => /^image\//i.test(f.type));
}

function addImages(files, pos) {
  if (!s.editable || files.length === 0) return false;
  files.reduce((p, f) => p.then(() => uploadImage(f, pos)), Promise.resolve());
  return true;
}

const filePicker = document.createElement("input");
filePicker.type = "file";
filePicker.accept = "image/png,image/jpeg,image/gif,image/webp";
filePicker.hidden = true;
filePicker.addEventListener("change", () => {
  addImages(imageFiles(filePicker.files));
  filePicker.value = "";
});
document.body.appendChild(filePicker);

// ---- editor and toolbar ---------------------------------------------------------------

const editor = new Editor({
  element: bodyEl,
  extensions: editorExtensions(() => t("bodyPlaceholder")),
  editable: false,
  injectCSS: false,
  content: "",
  editorProps: {
    attributes: { spellcheck: "false" },
    handleClick: (view, pos, event) => followLink(event),
    handlePaste: (view, event) => addImages(imageFiles(event.clipboardData && event.clipboardData.files)),
    handleDrop: (view, event, slice, moved) => {
      if (moved) return false;
      const files = imageFiles(event.dataTransfer && event.dataTransfer.files);
      if (files.length === 0) return false;
      const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
      event.preventDefault();
      return addImages(files, at ? at.pos : undefined);
    }
  },
  onUpdate: () => { markDirty(); scheduleSave(); },
  onSelectionUpdate: () => { refreshToolbar(); finishAtEnd(); },
  onTransaction: () => refreshToolbar()
});

const buttons = [];

// A selection that reaches the last block in (a drag, the arrow keys) goes on into the
// rest of the note.
function finishAtEnd() {
  if (!s.pending) return;
  const doc = editor.state.doc;
  if (editor.state.selection.to > doc.content.size - doc.lastChild.nodeSize) setTimeout(finishLoad, 0);
}

function buildToolbar() {
  let group = "";
  toolbarItems.forEach((item) => {
    if (item.group !== group) {
      group = item.group;
      const sep = document.createElement("span");
      sep.className = "group-gap" + (group === "table" ? " table-only" : "");
      toolbarEl.appendChild(sep);
    }
    const b = document.createElement("button");
    b.type = "button";
    b.className = "tool" + (item.group === "table" ? " table-only" : "");
    b.dataset.cmd = item.id;
    b.appendChild(iconElement(item.id));
    // Keep the editor's selection when a button is pressed.
    b.addEventListener("mousedown", (e) => e.preventDefault());
    b.addEventListener("click", () => runTool(item));
    toolbarEl.appendChild(b);
    buttons.push({ item: item, el: b });
  });
}

function runTool(item) {
  if (!s.editable) return;
  if (item.page === "link") return openLinkBar();
  if (item.page === "image") return filePicker.click();
  item.run(editor.chain().focus()).run();
}

function refreshToolbar() {
  if (toolbarEl.hidden) return;
  const inTable = editor.isActive("table");
  toolbarEl.classList.toggle("in-table", inTable);
  buttons.forEach(({ item, el }) => {
    const on = !!(item.active && item.active(editor));
    el.classList.toggle("active", on);
    el.setAttribute("aria-pressed", on ? "true" : "false");
    if (item.id === "undo") el.disabled = !editor.can().undo();
    if (item.id === "redo") el.disabled = !editor.can().redo();
  });
}

function applyTexts() {
  document.documentElement.lang = s.lang === "ZH" ? "zh-CN" : "en";
  titleEl.placeholder = t("noTitle");
  saveEl.textContent = t("save");
  toolbarEl.setAttribute("aria-label", t("formatting"));
  buttons.forEach(({ item, el }) => {
    const tip = toolTip(t(item.id), item.key);
    el.title = tip;
    el.setAttribute("aria-label", tip);
  });
  linkInput.placeholder = t("linkPrompt");
  linkInput.setAttribute("aria-label", t("linkPrompt"));
  Object.keys(linkButtons).forEach((key) => { linkButtons[key].textContent = t(key); });
  renderState();
  renderNotice();
  versionHistory.applyTexts();
  // The body placeholder is drawn by a decoration; an empty step redraws it.
  editor.view.dispatch(editor.state.tr);
}

// ---- events -----------------------------------------------------------------------------

titleEl.addEventListener("input", () => {
  markDirty();
  scheduleSave();
  clearTimeout(s.titleTimer);
  s.titleTimer = setTimeout(() => {
    if (titleEl.value !== s.lastTitle) {
      s.lastTitle = titleEl.value;
      report("titleChanged");
    }
  }, 300);
});
titleEl.addEventListener("keydown", (e) => {
  if (e.key === "Enter") { e.preventDefault(); editor.commands.focus("start"); }
});
saveEl.addEventListener("click", saveNow);
// Select all, to the end, a page down: on the whole note, before the editor handles them.
document.addEventListener("keydown", (e) => {
  if (s.pending && wholeNoteKey(e.key, e.ctrlKey || e.metaKey)) finishLoad();
}, true);
document.addEventListener("keydown", (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const key = e.key.toLowerCase();
  if (key === "s") { e.preventDefault(); saveNow(); }
  if (key === "k" && s.editable) { e.preventDefault(); openLinkBar(); }
});
// Unsaved typing still reaches the service when the view moves to another note.
window.addEventListener("pagehide", () => {
  // Only what is not written yet: a late unload must not bring back a discarded draft.
  if (s.draftTimer) writeDraft();
  if (!s.editable || !s.dirty || s.saving) return;
  // The engine drops a keep-alive request over 64 KB; a larger note stays as the draft.
  const body = JSON.stringify(payload());
  if (body.length < keepaliveLimitBytes && new TextEncoder().encode(body).length < keepaliveLimitBytes)
    request("PUT", apiUrl, body, "application/json", requestTimeoutMsecs, true).catch(() => {});
});

window.kxNoteSetToken = function (newToken, newReadOnly) {
  s.token = String(newToken || "");
  s.readOnly = !!newReadOnly;
  if (!s.loaded) {
    load();
    return;
  }
  applyEditable();
  if (s.dirty) save();
};

// Saves now if anything is unsaved: "saving" when a save started or runs, else "clean".
window.kxNoteFlush = function () {
  if (s.saving || s.keeping) return "saving";
  // Text of an ended share cannot be saved: the host hears so and asks the user.
  if (s.shareEnded && s.dirty) {
    setTimeout(() => report("error", { reason: "service", message: t("shareEnded") }), 0);
    return "saving";
  }
  if (s.dirty && s.editable && save()) return "saving";
  return "clean";
};

// The host found the page's share stopped (see endShare).
window.kxNoteShareEnded = function () {
  endShare();
};

// The host moves the keyboard into the note: a new note's title takes the focus.
window.kxNoteFocusTitle = function () {
  if (s.editable) {
    titleEl.focus();
    titleEl.select();
  }
};

// The host's "History…": the page's History panel opens.
window.kxNoteShowHistory = function () {
  versionHistory.open();
};

window.kxNoteSetLanguage = function (lang) {
  s.lang = normalizeLanguage(lang);
  applyTexts();
};

// The host's theme, "light" or "dark": the page's colours follow a class on <html>.
window.kxNoteSetTheme = function (theme) {
  document.documentElement.classList.toggle("dark", String(theme).toLowerCase() === "dark");
};

const versionHistory = createHistory({
  pageId, barEl: $("bar"), stateEl, bodyEl, request, succeeded, savedNow,
  t: (key) => t(key), lang: () => s.lang, loaded: () => s.loaded,
  canRestore: () => s.editable && !s.shareEnded,
  currentTitle: () => titleEl.value,
  // Documents of the editor's schema, read as stored notes are.
  parse: (html) => readStored(storedDom(html)),
  currentDoc: () => { finishLoad(); return editor.state.doc; },
  restored: showRestored
});

buildToolbar();
buildLinkBar();
applyTexts();
applyEditable();
setState("loading");
