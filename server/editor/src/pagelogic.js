// Decisions of the note page that need no browser: what a failed request means,
// when a draft is worth offering, which images may go in, which links are safe.
import { pageText } from "./texts.js";

export const staleVersionCode = 40010;
export const draftPrefix = "kxnote-draft:";
export const imageTypes = ["image/png", "image/jpeg", "image/gif", "image/webp"];

// The reason of a failed request, as the host's "error" event names it.
// failure: { timedOut, networkError, status, envelope }
export function errorReason(failure) {
  const f = failure || {};
  const env = f.envelope && typeof f.envelope === "object" ? f.envelope : null;
  const message = env && typeof env.message === "string" ? env.message : "";
  if (f.timedOut) return { reason: "timeout", message: "" };
  if (f.networkError) return { reason: "unreachable", message: "" };
  if (f.status === 401) return { reason: "signin", message: message };
  // The service is up but its storage is not: nothing was refused, the token is good.
  if (f.status === 503) return { reason: "unavailable", message: "" };
  if (f.status === 413) return { reason: "tooLarge", message: message };
  if (env && env.errCode === staleVersionCode) return { reason: "conflict", message: message };
  return { reason: "service", message: message };
}

const reasonKeys = {
  timeout: "timeout", unreachable: "unreachable", unavailable: "unavailable", signin: "signin",
  tooLarge: "tooLarge", conflict: "changedElsewhere", service: "service", shareEnded: "shareEnded"
};

// What the "saved" event tells the host of the saved page's row (the service's saved
// page answer): its time ("updatedAt") and the start of its text ("preview"), as far as
// the answer holds them as text.
export function savedRow(data) {
  const row = {};
  if (data && typeof data.updated_at === "string") row.updatedAt = data.updated_at;
  if (data && typeof data.preview === "string") row.preview = data.preview;
  return row;
}

// Failures a later try may get past: the page tries again by itself.
export function retriesBySelf(reason) {
  return reason === "unreachable" || reason === "timeout" || reason === "unavailable" || reason === "service";
}

// Why a request failed, in the page's language; the service's own text says more (it
// names the limit).
export function reasonText(lang, reason, message) {
  if ((reason === "service" || reason === "tooLarge") && message) return message;
  return pageText(lang, reasonKeys[reason] || "service");
}

// The state line after a failed save: "Not saved: <why>", and "; retrying by itself"
// when the page tries again (retries: whether it does; by default as the reason says).
export function notSavedText(lang, reason, message, retries) {
  const text = pageText(lang, "notSaved") + ": " + reasonText(lang, reason, message);
  const again = retries === undefined ? retriesBySelf(reason) : retries;
  return again ? text + "; " + pageText(lang, "retrying") : text;
}

export function draftKey(pageId) {
  return draftPrefix + String(pageId);
}

export function serializeDraft(title, body, version) {
  return JSON.stringify({ title: String(title), body: String(body), version: Number(version) || 0 });
}

// A stored draft, or null when the text is missing or not one of ours.
export function parseDraft(text) {
  if (typeof text !== "string" || text === "") return null;
  try {
    const d = JSON.parse(text);
    if (!d || typeof d.title !== "string" || typeof d.body !== "string") return null;
    return { title: d.title, body: d.body, version: Number(d.version) || 0 };
  } catch (e) {
    return null;
  }
}

// A draft is offered back only when it says something the stored note does not.
export function draftDiffers(draft, title, body) {
  return !!draft && (draft.title !== title || draft.body !== body);
}

export function formatBytes(n) {
  if (n >= 1024 * 1024) return Math.round(n / (1024 * 1024) * 10) / 10 + " MB";
  if (n >= 1024) return Math.round(n / 1024) + " KB";
  return n + " B";
}

// Why an image file cannot go in (a text key), or "" when it can.
export function imageRefusal(type, size, limit) {
  if (imageTypes.indexOf(String(type).toLowerCase()) < 0) return "imageNotImage";
  if (limit > 0 && size > limit) return "imageTooLarge";
  return "";
}

// The address an uploaded attachment is shown from, relative to page/<pageId>.
export function attachmentSrc(data) {
  if (!data || (typeof data.id !== "string" && typeof data.id !== "number") || String(data.id) === "") return "";
  return "../attachments/" + encodeURIComponent(String(data.id));
}

// A link address the note may keep: http(s) and mailto, with "https://" added to a
// bare host name; "" for anything else (javascript:, data:, file:...).
export function safeLinkHref(text) {
  const s = String(text || "").trim();
  if (s === "" || /[\u0000-\u001f\u007f]/.test(s)) return "";
  const m = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(s);
  if (m) {
    const scheme = m[1].toLowerCase();
    if (scheme === "http" || scheme === "https") return /^[a-zA-Z]+:\/\/[^\s/]+/.test(s) ? s : "";
    return scheme === "mailto" && s.length > 7 ? s : "";
  }
  if (/^[^\s/:?#]+\.[^\s/:?#]+([/:?#]\S*)?$/.test(s)) return "https://" + s;
  return "";
}
