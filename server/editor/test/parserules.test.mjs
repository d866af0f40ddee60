import { test } from "node:test";
import assert from "node:assert/strict";
import { tagsFirst } from "../src/parserules.js";

const order = (rules) => rules.map((r) => r.tag || "style:" + r.style).join(" ");

test("the rules of common tags come first, those of one tag in their own order", () => {
  const rules = [
    { tag: "ul[data-type=\"taskList\"]" }, { tag: "li[data-type=\"taskItem\"]" }, { tag: "a[href]" },
    { tag: "strong" }, { style: "font-weight" }, { tag: "b" }, { tag: "em" }, { style: "font-style=italic" },
    { tag: "p" }, { tag: "ul" }, { tag: "li" }, { tag: "td" }, { tag: "img[src]" }
  ];
  assert.equal(order(tagsFirst(rules, ["p", "strong", "em", "li", "td"])),
    "p strong em li[data-type=\"taskItem\"] li td ul[data-type=\"taskList\"] a[href] style:font-weight b"
    + " style:font-style=italic ul img[src]");
  // The same rules, only in another order.
  assert.equal(tagsFirst(rules, ["p"]).length, rules.length);
  assert.deepEqual(new Set(tagsFirst(rules, ["p"])), new Set(rules));
});

test("any other kind of selector keeps the order as it is", () => {
  for (const other of ["*", "span.note", "p, div", "div p", "p:first-child", "P"]) {
    const rules = [{ tag: "strong" }, { tag: other }, { tag: "p" }];
    assert.equal(order(tagsFirst(rules, ["p"])), order(rules), other);
  }
});

test("no common tags, or none among the rules, changes nothing", () => {
  const rules = [{ tag: "strong" }, { tag: "em" }, { style: "font-weight" }];
  assert.equal(order(tagsFirst(rules, [])), order(rules));
  assert.equal(order(tagsFirst(rules, ["td"])), order(rules));
});
