// The order in which the editor's HTML reader tries its parse rules.

// A tag selector with attribute tests only ("li", "ul[data-type=\"taskList\"]"): its tag
// name, or "" for any other selector.
function selectorTag(selector) {
  const m = /^([a-z][a-z0-9]*)(\[[^\]]*\])*$/.exec(selector);
  return m ? m[1] : "";
}

// The rules with those of the given tags first, in the order of tags. A rule whose
// selector names a tag matches elements of that tag only, so moving it past the rules of
// other tags changes no element's match; the rules of one tag, and all the others, keep
// their order. With any other kind of selector among them the rules stay as they are.
export function tagsFirst(rules, tags) {
  const tagRules = rules.filter((rule) => typeof rule.tag === "string");
  if (!tagRules.every((rule) => selectorTag(rule.tag) !== "")) return rules.slice();
  const rank = (rule) => {
    const i = typeof rule.tag === "string" ? tags.indexOf(selectorTag(rule.tag)) : -1;
    return i < 0 ? tags.length : i;
  };
  return rules.map((rule, i) => ({ rule, i }))
    .sort((a, b) => rank(a.rule) - rank(b.rule) || a.i - b.i)
    .map((entry) => entry.rule);
}
