// How a large note goes into the editor: the first screen at once, the rest after it
// in groups of top-level blocks that are read one after another.

// Top-level elements the editor reads as one block each, whatever stands beside them:
// the note may be cut between two of them and read in parts with the same result.
// Anything else (text, inline elements, a <div> of an older note) stays with its
// neighbours.
const blockTags = ["P", "H1", "H2", "H3", "H4", "H5", "H6", "UL", "OL", "TABLE", "PRE", "BLOCKQUOTE", "HR", "DL"];

export function isBlockTag(tagName) {
  return blockTags.indexOf(String(tagName).toUpperCase()) >= 0;
}

// The groups of a body's top-level children, as [from, to) index ranges that cover them
// all in order. children: [{ weight, block }]. The first group holds at least
// firstWeight, each later one at least sliceWeight (or what is left); a group ends only
// between two blocks. One group means the note is read at once.
export function blockGroups(children, firstWeight, sliceWeight) {
  const groups = [];
  let from = 0;
  let sum = 0;
  for (let i = 0; i < children.length; ++i) {
    const need = groups.length === 0 ? firstWeight : sliceWeight;
    if (i > from && sum >= need && children[i - 1].block && children[i].block) {
      groups.push([from, i]);
      from = i;
      sum = 0;
    }
    sum += Math.max(0, Number(children[i].weight) || 0);
  }
  if (children.length > 0) groups.push([from, children.length]);
  return groups;
}

// Keys that act on the whole note (select all, to its end, a page down): the rest of
// it must be in before they run.
export function wholeNoteKey(key, ctrlOrMeta) {
  if (key === "PageDown") return true;
  if (!ctrlOrMeta) return false;
  return key === "a" || key === "A" || key === "End" || key === "ArrowDown";
}
