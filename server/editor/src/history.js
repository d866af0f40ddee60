// The History panel of the note page: a History button in the page bar opens a side
// panel listing the note's versions (time, author, size change, what changed); choosing
// one shows it read-only with its changes against the current text marked, and offers
// Restore to those who may edit the note. Keyboard: arrows, Home and End move in the
// list, Enter or Space opens a version, Escape goes back to the note, then closes.
import DiffMatchPatch from "diff-match-patch";
import { EditorState, Plugin } from "@tiptap/pm/state";
import { Decoration, DecorationSet, EditorView } from "@tiptap/pm/view";
import { errorReason, reasonText } from "./pagelogic.js";
import { piecesText, changeMarks, versionRows, objectMark } from "./versionlogic.js";

const listPageLength = 50;
// A diff of a long note stops refining after this long and marks what it found.
const diffSeconds = 1;

function element(tag, props, parent) {
  const el = document.createElement(tag);
  Object.keys(props || {}).forEach((k) => {
    if (k === "text") el.textContent = props[k];
    else if (k === "className") el.className = props[k];
    else el.setAttribute(k, props[k]);
  });
  if (parent) parent.appendChild(el);
  return el;
}

// The document's text as pieces (see versionlogic.js).
function piecesOf(doc) {
  const pieces = [];
  let blocks = 0;
  doc.descendants((node, pos) => {
    if (node.isTextblock || (node.isBlock && node.isLeaf)) {
      if (blocks++ > 0) pieces.push({ text: "\n", pos: node.isLeaf ? pos : pos + 1, gap: true });
      if (!node.isLeaf) return true;
    }
    if (node.isText) {
      pieces.push({ text: node.text, pos });
      return false;
    }
    if (node.isLeaf) {
      pieces.push({ text: node.type.name === "hardBreak" ? "\n" : objectMark, pos, size: node.nodeSize, node: true });
      return false;
    }
    return true;
  });
  return pieces;
}

// host: what the page lends the panel (see main.js).
export function createHistory(host) {
  // A text with its %1, %2, %3 filled in.
  const t = (key, ...args) => args.reduce((text, arg, i) => text.split("%" + (i + 1)).join(String(arg)), host.t(key));
  const st = { open: false, versions: [], total: 0, loading: false, shown: 0, view: null, opening: 0, selected: -1 };
  const versionsUrl = "../pages/" + encodeURIComponent(host.pageId) + "/versions";

  const button = element("button", { id: "historyButton", type: "button", "aria-expanded": "false",
    "aria-controls": "historyPanel" });
  button.disabled = true;
  host.barEl.insertBefore(button, host.stateEl);

  const panel = element("aside", { id: "historyPanel", "aria-labelledby": "historyHeading" }, document.body);
  panel.hidden = true;
  const head = element("div", { className: "history-head" }, panel);
  const heading = element("h2", { id: "historyHeading" }, head);
  const closeButton = element("button", { id: "historyClose", type: "button", className: "history-close" }, head);
  closeButton.textContent = "\u00d7";
  const stateLine = element("div", { id: "historyState", role: "status", "aria-live": "polite" }, panel);
  const list = element("ul", { id: "versionList", role: "listbox", "aria-labelledby": "historyHeading" }, panel);
  const moreButton = element("button", { id: "moreVersions", type: "button", className: "history-more" }, panel);
  moreButton.hidden = true;

  const viewer = element("div", { id: "versionView" });
  viewer.hidden = true;
  host.bodyEl.parentNode.insertBefore(viewer, host.bodyEl.nextSibling);
  const bar = element("div", { id: "versionBar" }, viewer);
  const info = element("span", { id: "versionInfo" }, bar);
  const legend = element("span", { className: "version-legend" }, bar);
  const legendAdded = element("span", { className: "kx-added" }, legend);
  const legendRemoved = element("del", { className: "kx-removed" }, legend);
  const restoreButton = element("button", { id: "restoreVersion", type: "button" }, bar);
  const backButton = element("button", { id: "backToCurrent", type: "button" }, bar);
  const versionTitle = element("div", { id: "versionTitle" }, viewer);
  const versionBody = element("div", { id: "versionBody" }, viewer);

  let message = null; // { key, arg, error }

  function setMessage(key, arg, error) {
    message = key ? { key, arg, error: !!error } : null;
    renderMessage();
  }

  function renderMessage() {
    stateLine.textContent = message ? t(message.key, message.arg === undefined ? "" : message.arg) : "";
    stateLine.className = message && message.error ? "error" : "";
  }

  function failureText(failure) {
    const why = errorReason(failure);
    return reasonText(host.lang(), why.reason, why.message);
  }

  function formatTime(text) {
    const when = new Date(text);
    if (isNaN(when.getTime())) return text;
    return new Intl.DateTimeFormat(host.lang() === "ZH" ? "zh-CN" : "en-GB", { dateStyle: "medium", timeStyle: "medium" })
      .format(when);
  }

  // ---- the list ------------------------------------------------------------------

  function options() {
    return Array.prototype.slice.call(list.querySelectorAll("li[role=option]"));
  }

  function select(index, focus) {
    const all = options();
    if (all.length === 0) return;
    st.selected = Math.max(0, Math.min(index, all.length - 1));
    all.forEach((li, i) => {
      li.setAttribute("aria-selected", i === st.selected ? "true" : "false");
      li.tabIndex = i === st.selected ? 0 : -1;
    });
    if (focus) all[st.selected].focus();
  }

  function renderList() {
    const keep = st.selected;
    const focused = list.contains(document.activeElement);
    list.textContent = "";
    const current = element("li", { role: "option", "data-number": "current", className: "current" }, list);
    element("div", { className: "when", text: t("currentVersion") }, current);
    versionRows(st.versions, st.versions.length < st.total).forEach((row) => {
      const li = element("li", { role: "option", "data-number": String(row.number) }, list);
      const top = element("div", { className: "when" }, li);
      element("span", { text: formatTime(row.createdAt) }, top);
      if (row.change !== null) {
        element("span", { className: "change " + (row.change.charAt(0) === "+" ? "grew" : "shrank"),
          text: t("sizeChange", row.change) }, top);
      }
      element("div", { className: "who", text: row.author }, li);
      if (row.summary) element("div", { className: "summary", text: row.summary.split(objectMark).join("[" + t("image") + "]") }, li);
      li.setAttribute("aria-label", t("versionNumber", row.number) + ", " + formatTime(row.createdAt) + ", " + row.author);
    });
    moreButton.hidden = st.versions.length >= st.total;
    select(keep < 0 ? 0 : keep, focused);
  }

  // The first versions again, or (more) the next older ones; keepMessage leaves the
  // panel's line as it is.
  function loadVersions(more, keepMessage) {
    if (st.loading) return Promise.resolve();
    st.loading = true;
    if (!more && !keepMessage && !st.versions.length) setMessage("versionsLoading");
    const start = more ? st.versions.length : 0;
    const length = more ? listPageLength : Math.max(listPageLength, st.versions.length);
    return host.request("GET", versionsUrl + "?start=" + start + "&length=" + length).then((answer) => {
      st.loading = false;
      if (!host.succeeded(answer) || !answer.envelope.data) return failList(answer);
      const data = answer.envelope.data;
      const got = Array.isArray(data.versions) ? data.versions : [];
      st.versions = more ? st.versions.concat(got) : got;
      st.total = Number(data.total) || st.versions.length;
      if (!keepMessage || st.total === 0) setMessage(st.total === 0 ? "noVersions" : null);
      document.body.setAttribute("data-history", "ready");
      renderList();
    }, (failure) => {
      st.loading = false;
      failList(failure);
    });
  }

  function failList(failure) {
    setMessage("versionsFailed", failureText(failure), true);
    document.body.setAttribute("data-history", "failed");
  }

  // ---- one version, with its changes against the current note ---------------------

  function marksPlugin(doc, marks) {
    const decorations = [];
    marks.added.forEach((r) => {
      decorations.push(r.node ? Decoration.node(r.from, r.to, { class: "kx-added" })
        : Decoration.inline(r.from, r.to, { class: "kx-added" }));
    });
    marks.removed.forEach((r, i) => {
      const text = r.text.split(objectMark).join("[" + t("image") + "]");
      decorations.push(Decoration.widget(r.pos, () => element("del", { className: "kx-removed", text: text }),
        { side: -1, key: "removed" + i, ignoreSelection: true }));
    });
    const set = DecorationSet.create(doc, decorations);
    return new Plugin({ props: { decorations: () => set } });
  }

  function showTitle(title) {
    versionTitle.textContent = "";
    const now = host.currentTitle();
    if (title === now) {
      versionTitle.textContent = title || t("noTitle");
      return;
    }
    if (now) element("del", { className: "kx-removed", text: now }, versionTitle);
    element("span", { className: "kx-added", text: title || t("noTitle") }, versionTitle);
  }

  function openVersion(number) {
    const ticket = ++st.opening;
    setMessage("versionOpening");
    document.body.setAttribute("data-history", "opening");
    host.request("GET", versionsUrl + "/" + encodeURIComponent(String(number))).then((answer) => {
      if (ticket !== st.opening) return;
      if (!host.succeeded(answer) || !answer.envelope.data) return failOpen(answer);
      const d = answer.envelope.data;
      const doc = host.parse(String(d.body || ""));
      const current = host.currentDoc();
      const dmp = new DiffMatchPatch();
      dmp.Diff_Timeout = diffSeconds;
      const pieces = piecesOf(doc);
      const ops = dmp.diff_main(piecesText(piecesOf(current)).text, piecesText(pieces).text);
      dmp.diff_cleanupSemantic(ops);
      const marks = changeMarks(ops, pieces);
      if (st.view) st.view.destroy();
      st.view = new EditorView(versionBody, {
        state: EditorState.create({ doc: doc, plugins: [marksPlugin(doc, marks)] }),
        editable: () => false,
        attributes: { class: "version-doc", "aria-readonly": "true" }
      });
      st.shown = number;
      showTitle(String(d.title || ""));
      info.textContent = t("versionInfo", number, formatTime(d.created_at), (d.author && d.author.name) || "");
      setMessage(marks.added.length || marks.removed.length || String(d.title || "") !== host.currentTitle()
        ? null : "sameAsCurrent");
      restoreButton.hidden = !host.canRestore();
      restoreButton.disabled = false;
      viewer.hidden = false;
      document.body.classList.add("viewing-version");
      document.body.setAttribute("data-history", "viewing");
    }, (failure) => {
      if (ticket === st.opening) failOpen(failure);
    });
  }

  function failOpen(failure) {
    setMessage("versionOpenFailed", failureText(failure), true);
    document.body.setAttribute("data-history", "failed");
  }

  function closeViewer() {
    ++st.opening;
    st.shown = 0;
    if (st.view) {
      st.view.destroy();
      st.view = null;
    }
    viewer.hidden = true;
    document.body.classList.remove("viewing-version");
    if (st.open) document.body.setAttribute("data-history", "ready");
  }

  function restore() {
    const number = st.shown;
    if (!number || !host.canRestore()) return;
    restoreButton.disabled = true;
    setMessage("restoring");
    document.body.setAttribute("data-history", "restoring");
    // What was typed reaches the service first: the restore keeps it as a version.
    host.savedNow().then((saved) => {
      if (!saved) throw { unsaved: true };
      return host.request("POST", versionsUrl + "/" + encodeURIComponent(String(number)) + "/restore", "",
        "application/x-www-form-urlencoded");
    }).then((answer) => {
      if (!host.succeeded(answer) || !answer.envelope.data) return failRestore(answer);
      closeViewer();
      host.restored(answer.envelope.data);
      setMessage("restored", number);
      st.selected = 0;
      return loadVersions(false, true).then(() => select(0, true));
    }, failRestore);
  }

  function failRestore(failure) {
    restoreButton.disabled = false;
    setMessage("restoreFailed", failure && failure.unsaved ? t("restoreUnsaved") : failureText(failure), true);
    document.body.setAttribute("data-history", "failed");
  }

  // ---- opening and closing ------------------------------------------------------------

  function open() {
    if (!host.loaded()) return;
    if (!st.open) {
      st.open = true;
      panel.hidden = false;
      document.body.classList.add("history-open");
      button.setAttribute("aria-expanded", "true");
      st.selected = 0;
      setMessage(null);
      st.versions = [];
      st.total = 0;
      renderList();
    }
    loadVersions(false);
    select(st.selected, true);
  }

  function close() {
    if (!st.open) return;
    closeViewer();
    st.open = false;
    panel.hidden = true;
    document.body.classList.remove("history-open");
    document.body.removeAttribute("data-history");
    button.setAttribute("aria-expanded", "false");
    button.focus();
  }

  function activate(li) {
    if (!li) return;
    const number = li.getAttribute("data-number");
    if (number === "current") closeViewer();
    else openVersion(Number(number));
  }

  button.addEventListener("click", () => (st.open ? close() : open()));
  closeButton.addEventListener("click", close);
  moreButton.addEventListener("click", () => loadVersions(true));
  backButton.addEventListener("click", () => {
    closeViewer();
    select(0, true);
  });
  restoreButton.addEventListener("click", restore);
  list.addEventListener("click", (e) => {
    const li = e.target.closest ? e.target.closest("li[role=option]") : null;
    if (!li) return;
    select(options().indexOf(li), true);
    activate(li);
  });
  list.addEventListener("keydown", (e) => {
    const moves = { ArrowDown: st.selected + 1, ArrowUp: st.selected - 1, Home: 0, End: options().length - 1 };
    if (Object.prototype.hasOwnProperty.call(moves, e.key)) {
      e.preventDefault();
      select(moves[e.key], true);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      activate(options()[st.selected]);
    }
  });
  [panel, viewer].forEach((el) => el.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    if (!viewer.hidden) {
      closeViewer();
      select(st.selected, true);
    } else {
      close();
    }
  }));

  function applyTexts() {
    button.textContent = t("history");
    button.title = t("historyTip");
    heading.textContent = t("history");
    closeButton.title = t("closeHistory");
    closeButton.setAttribute("aria-label", t("closeHistory"));
    list.setAttribute("aria-label", t("versionList"));
    moreButton.textContent = t("moreVersions");
    legendAdded.textContent = t("onlyInVersion");
    legendRemoved.textContent = t("onlyInCurrent");
    restoreButton.textContent = t("restoreVersion");
    backButton.textContent = t("backToCurrent");
    renderMessage();
    if (st.open) renderList();
  }

  return {
    open,
    close,
    applyTexts,
    // The page holds its note (again): the button works; an open list follows.
    pageLoaded() {
      button.disabled = false;
      if (st.open) loadVersions(false, true);
    },
    // A save may have kept a version.
    pageSaved() {
      if (st.open) loadVersions(false);
    }
  };
}
