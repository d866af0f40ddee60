import { test } from "node:test";
import assert from "node:assert/strict";
import { blockGroups, isBlockTag, wholeNoteKey } from "../src/loadslices.js";

const blocks = (...weights) => weights.map((w) => ({ weight: w, block: true }));

// Every child in exactly one group, in order.
function assertCovers(groups, n) {
  let next = 0;
  for (const [from, to] of groups) {
    assert.equal(from, next);
    assert.ok(to > from);
    next = to;
  }
  assert.equal(next, n);
}

test("groups: the first holds a screen, the later ones a slice each, all in order", () => {
  const cases = [
    { name: "small note: one group", children: blocks(10, 10, 10), expected: [[0, 3]] },
    { name: "exactly the first weight: one group", children: blocks(50, 50), expected: [[0, 2]] },
    { name: "first, then slices", children: blocks(60, 50, 30, 30, 30, 30, 5),
      expected: [[0, 2], [2, 4], [4, 6], [6, 7]] },
    { name: "one large block stays whole", children: blocks(500, 1, 1), expected: [[0, 1], [1, 3]] },
    { name: "no weight", children: blocks(0, 0, 0), expected: [[0, 3]] },
    { name: "empty body", children: [], expected: [] }
  ];
  for (const c of cases) {
    const groups = blockGroups(c.children, 100, 60);
    assert.deepEqual(groups, c.expected, c.name);
    assertCovers(groups, c.children.length);
  }
});

test("groups end only between two blocks", () => {
  // Text and inline elements at the top level are read into one paragraph with their
  // neighbours: a cut beside them would make two.
  const children = [
    { weight: 80, block: true }, { weight: 30, block: false }, { weight: 30, block: true },
    { weight: 60, block: true }, { weight: 60, block: false }, { weight: 1, block: false }, { weight: 1, block: true }
  ];
  const groups = blockGroups(children, 100, 50);
  assertCovers(groups, children.length);
  for (const [from] of groups.slice(1)) {
    assert.ok(children[from - 1].block && children[from].block, "cut before " + from);
  }
  assert.deepEqual(groups, [[0, 3], [3, 7]]);
  // Nowhere to cut: read at once.
  assert.deepEqual(blockGroups([{ weight: 500, block: false }, { weight: 500, block: false }], 10, 10), [[0, 2]]);
});

test("block tags are the editor's own top-level blocks", () => {
  for (const tag of ["P", "h1", "H6", "UL", "ol", "TABLE", "PRE", "BLOCKQUOTE", "HR", "DL", "dl"]) assert.ok(isBlockTag(tag), tag);
  for (const tag of ["DIV", "SPAN", "IMG", "LI", "TD", "B", "BR", "DT", "DD", "", "#text"]) assert.ok(!isBlockTag(tag), tag);
});

test("keys that act on the whole note", () => {
  const cases = [
    ["a", true, true], ["A", true, true], ["End", true, true], ["ArrowDown", true, true], ["PageDown", false, true],
    ["a", false, false], ["End", false, false], ["ArrowDown", false, false], ["b", true, false], ["Home", true, false]
  ];
  for (const [key, ctrl, expected] of cases) assert.equal(wholeNoteKey(key, ctrl), expected, key + (ctrl ? " with Ctrl" : ""));
});
