import { test } from "node:test";
import assert from "node:assert/strict";
import { piecesText, positionAt, changeMarks, sizeChange, versionRows, objectMark } from "../src/versionlogic.js";

// "<p>one two</p><p>three</p>" as the editor's document reads: positions 1.. in the
// first paragraph, the second paragraph's text at 10.
const twoParagraphs = [
  { text: "one two", pos: 1 },
  { text: "\n", pos: 10, gap: true },
  { text: "three", pos: 10 }
];

test("pieces make the document's plain text", () => {
  const { text, starts } = piecesText(twoParagraphs);
  assert.equal(text, "one two\nthree");
  assert.deepEqual(starts, [0, 7, 8]);
});

test("a text offset stands in its run, or at the end of the text before it", () => {
  const { starts } = piecesText(twoParagraphs);
  const rows = [
    [0, 1], [3, 4], [7, 8], // the end of the first paragraph, also at the gap after it
    [8, 10], [13, 15]       // the second paragraph, and the end of the document
  ];
  for (const [at, pos] of rows) assert.equal(positionAt(twoParagraphs, starts, at), pos, "offset " + at);
  assert.equal(positionAt([], [], 0), 0);
});

test("what only the version has is marked over its runs, never over the gap between blocks", () => {
  // Current "one\nthree", version "one two\nthree": " two" only in the version.
  const marks = changeMarks([[0, "one"], [1, " two"], [0, "\nthree"]], twoParagraphs);
  assert.deepEqual(marks.added, [{ from: 4, to: 8 }]);
  assert.deepEqual(marks.removed, []);
  // A whole paragraph only in the version: its text, not the gap.
  const whole = changeMarks([[0, "one two"], [1, "\nthree"]], twoParagraphs);
  assert.deepEqual(whole.added, [{ from: 10, to: 15 }]);
});

test("what only the current note has stands where it would be in the version", () => {
  // Current "one big two\nthree\nfour", version "one two\nthree".
  const marks = changeMarks([[0, "one "], [-1, "big "], [0, "two\nthree"], [-1, "\nfour"]], twoParagraphs);
  assert.deepEqual(marks.added, []);
  assert.deepEqual(marks.removed, [{ pos: 5, text: "big " }, { pos: 15, text: "\nfour" }]);
  // Next to each other they are one mark.
  const joined = changeMarks([[-1, "x"], [-1, "y"], [0, "one two\nthree"]], twoParagraphs);
  assert.deepEqual(joined.removed, [{ pos: 1, text: "xy" }]);
});

test("a replaced word is marked on both sides at the same place", () => {
  const marks = changeMarks([[0, "one "], [-1, "six"], [1, "two"], [0, "\nthree"]], twoParagraphs);
  assert.deepEqual(marks.added, [{ from: 5, to: 8 }]);
  assert.deepEqual(marks.removed, [{ pos: 5, text: "six" }]);
});

test("a leaf node only in the version is marked whole", () => {
  // "<p>a</p><img><p>b</p>": the image at 3 (size 1), "b" at 5.
  const pieces = [
    { text: "a", pos: 1 },
    { text: "\n", pos: 3, gap: true },
    { text: objectMark, pos: 3, size: 1, node: true },
    { text: "\n", pos: 5, gap: true },
    { text: "b", pos: 5 }
  ];
  const marks = changeMarks([[0, "a\n"], [1, objectMark + "\n"], [0, "b"]], pieces);
  assert.deepEqual(marks.added, [{ from: 3, to: 4, node: true }]);
  const removedAfterImage = changeMarks([[0, "a\n" + objectMark], [-1, "z"], [0, "\nb"]], pieces);
  assert.deepEqual(removedAfterImage.removed, [{ pos: 4, text: "z" }]);
});

test("size changes read with their sign, unknown without the older size", () => {
  assert.equal(sizeChange(120, 100), "+20");
  assert.equal(sizeChange(80, 100), "\u221220");
  assert.equal(sizeChange(100, 100), "+0");
  assert.equal(sizeChange(100, undefined), null);
});

test("rows: each version's change is against the next older one listed", () => {
  const v = (number, size) => ({ number, size, author: { id: "u", name: "Alice" }, created_at: "t", summary: "s" });
  const rows = versionRows([v(3, 50), v(2, 70), v(1, 40)], false);
  assert.deepEqual(rows.map((r) => r.change), ["\u221220", "+30", "+40"]);
  assert.equal(rows[0].author, "Alice");
  // Older versions still to load, or gone: the oldest listed has no change yet.
  assert.deepEqual(versionRows([v(3, 50), v(2, 70)], true).map((r) => r.change), ["\u221220", null]);
  assert.deepEqual(versionRows([v(7, 50)], false).map((r) => r.change), [null]);
});
