import { test } from "node:test";
import assert from "node:assert/strict";
import {
  errorReason, notSavedText, parseDraft, serializeDraft, draftDiffers, draftKey,
  imageRefusal, attachmentSrc, safeLinkHref, formatBytes, savedRow
} from "../src/pagelogic.js";
import { pageText, normalizeLanguage, texts } from "../src/texts.js";

test("a failed request is named by the reason the host expects", () => {
  const rows = [
    [{ timedOut: true, networkError: true }, "timeout"],
    [{ networkError: true }, "unreachable"],
    [{ status: 401, envelope: { errCode: 40010 } }, "signin"],
    [{ status: 413 }, "tooLarge"],
    [{ status: 200, envelope: { status: "failed", errCode: 40010, message: "stale" } }, "conflict"],
    [{ status: 200, envelope: { status: "failed", errCode: 40007, message: "read only" } }, "service"],
    [{ status: 500 }, "service"],
    [{ status: 503, envelope: { status: "failed", errCode: 50000, message: "storage" } }, "unavailable"],
    [undefined, "service"]
  ];
  for (const [failure, reason] of rows)
    assert.equal(errorReason(failure).reason, reason, JSON.stringify(failure));
  assert.equal(errorReason({ status: 200, envelope: { errCode: 40007, message: "read only" } }).message, "read only");
});

test("the state line of a failed save names the reason in the page language", () => {
  assert.equal(notSavedText("EN", "conflict"), "Not saved: Changed elsewhere");
  assert.equal(notSavedText("EN", "service", "Page is read-only"), "Not saved: Page is read-only; retrying by itself");
  assert.equal(notSavedText("EN", "tooLarge", "the limit is 1 MiB"), "Not saved: the limit is 1 MiB");
  assert.equal(notSavedText("EN", "signin"), "Not saved: sign-in needed");
  assert.equal(notSavedText("ZH", "unreachable"), "未保存: 无法连接笔记服务; 正在自动重试");
  assert.equal(notSavedText("EN", "unavailable", "storage"),
               "Not saved: the note service is not available right now; retrying by itself");
  assert.equal(notSavedText("ZH", "unavailable"), "未保存: 笔记服务暂时不可用; 正在自动重试");
  // A share that has ended is not tried again, nor is keeping the text as a note.
  assert.equal(notSavedText("EN", "shareEnded"), "Not saved: this note is no longer shared with you");
  assert.equal(notSavedText("ZH", "shareEnded"), "未保存: 此笔记已不再共享给您");
  assert.equal(notSavedText("EN", "unreachable", "", false), "Not saved: the note service cannot be reached");
});

test("drafts survive their stored form and are offered only when they differ", () => {
  const d = parseDraft(serializeDraft("T", "<p>x</p>", 4));
  assert.deepEqual(d, { title: "T", body: "<p>x</p>", version: 4 });
  for (const broken of [null, "", "{", "[]", "{\"title\":1,\"body\":\"\"}", "{\"title\":\"a\"}"])
    assert.equal(parseDraft(broken), null, String(broken));
  assert.equal(draftDiffers(d, "T", "<p>x</p>"), false);
  assert.equal(draftDiffers(d, "T", "<p>y</p>"), true);
  assert.equal(draftDiffers(d, "U", "<p>x</p>"), true);
  assert.equal(draftDiffers(null, "T", ""), false);
  assert.equal(draftKey("a/b"), "kxnote-draft:a/b");
});

test("only images of known types within the limit go in", () => {
  assert.equal(imageRefusal("image/png", 10, 100), "");
  assert.equal(imageRefusal("IMAGE/JPEG", 100, 100), "");
  assert.equal(imageRefusal("image/png", 101, 100), "imageTooLarge");
  assert.equal(imageRefusal("image/svg+xml", 10, 100), "imageNotImage");
  assert.equal(imageRefusal("text/html", 10, 0), "imageNotImage");
  assert.equal(formatBytes(1024 * 1024), "1 MB");
});

test("an uploaded attachment is shown from the service folder beside the page", () => {
  assert.equal(attachmentSrc({ id: "a1", url: "attachments/a1" }), "../attachments/a1");
  assert.equal(attachmentSrc({ id: "../x?y" }), "../attachments/..%2Fx%3Fy");
  assert.equal(attachmentSrc({}), "");
  assert.equal(attachmentSrc(null), "");
});

test("links keep only web and mail addresses", () => {
  const rows = [
    ["https://example.org/a?b", "https://example.org/a?b"],
    [" http://example.org ", "http://example.org"],
    ["example.org/path", "https://example.org/path"],
    ["mailto:a@example.org", "mailto:a@example.org"],
    ["javascript:alert(1)", ""],
    ["JaVaScRiPt:alert(1)", ""],
    ["data:text/html,x", ""],
    ["file:///etc/passwd", ""],
    ["http:evil", ""],
    ["no spaces allowed.org x", ""],
    ["line\nbreak.org", ""],
    ["", ""]
  ];
  for (const [input, expected] of rows) assert.equal(safeLinkHref(input), expected, input);
});

test("both languages have every text", () => {
  assert.deepEqual(Object.keys(texts.ZH).sort(), Object.keys(texts.EN).sort());
  assert.equal(normalizeLanguage("zh-CN"), "ZH");
  assert.equal(normalizeLanguage("en"), "EN");
  assert.equal(normalizeLanguage(undefined), "EN");
  assert.equal(pageText("ZH", "save"), "保存");
  assert.equal(pageText("EN", "imageTooLarge", "1 MB"), "The image is larger than 1 MB and cannot be added.");
});

test("a save tells the host the row's new time and preview from the service's answer", () => {
  const saved = { id: "p1", title: "T", body: "<p>x</p>", version: 4, editable: true,
                  updated_at: "2024-05-06T07:08:09.010Z", preview: "\ufffc x" };
  assert.deepEqual(savedRow(saved), { updatedAt: "2024-05-06T07:08:09.010Z", preview: "\ufffc x" });
  // An empty preview is a preview too; members that are no text are left out.
  assert.deepEqual(savedRow({ updated_at: "2024-05-06T07:08:09.010Z", preview: "" }),
                   { updatedAt: "2024-05-06T07:08:09.010Z", preview: "" });
  assert.deepEqual(savedRow({ updated_at: 5, preview: null }), {});
  assert.deepEqual(savedRow(undefined), {});
});
