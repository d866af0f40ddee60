// Definition lists, stored as <dl> of terms (<dt>, one line of text) and their details
// (<dd>, blocks). Keys: Enter in a term opens its details (the text after the caret goes
// there); Enter on an empty last line of details starts the next term; Enter in an empty
// term or in empty details leaves the list. Backspace at the start of a term undoes the
// Enter that made it: the term goes back into the details before it, or, the first term,
// out of the list.
import { Node, mergeAttributes } from "@tiptap/core";
import { Fragment, Slice } from "@tiptap/pm/model";
import { Plugin, TextSelection } from "@tiptap/pm/state";

const listName = "descriptionList";
const termName = "descriptionTerm";
const detailsName = "descriptionDetails";

function nodeTypes(tr) {
  const nodes = tr.doc.type.schema.nodes;
  return { list: nodes[listName], term: nodes[termName], details: nodes[detailsName], paragraph: nodes.paragraph };
}

// The caret when the selection is one, else null.
function caretOf(tr) {
  return tr.selection.$cursor || null;
}

function placeCaret(tr, pos) {
  tr.setSelection(TextSelection.create(tr.doc, pos)).scrollIntoView();
}

// The item (term or details) at depth of $pos leaves its list: a paragraph holding
// content takes its place after the items before it, and the items after it go on in a
// list of their own.
function leaveList(tr, $pos, depth, content) {
  const list = $pos.node(depth - 1);
  const index = $pos.index(depth - 1);
  const paragraph = nodeTypes(tr).paragraph.create(null, content);
  const itemStart = $pos.before(depth);
  const itemEnd = $pos.after(depth);
  const listStart = $pos.before(depth - 1);
  let at = listStart;
  if (list.childCount === 1) {
    tr.replaceWith(listStart, $pos.after(depth - 1), paragraph);
  } else if (index === 0) {
    tr.delete(itemStart, itemEnd).insert(listStart, paragraph);
  } else if (index === list.childCount - 1) {
    at = $pos.after(depth - 1) - (itemEnd - itemStart);
    tr.delete(itemStart, itemEnd).insert(at, paragraph);
  } else {
    at = itemStart + 1;
    tr.delete(itemStart, itemEnd).split(itemStart, 1).insert(at, paragraph);
  }
  placeCaret(tr, at + 1);
  return true;
}

function enterInTerm({ tr, dispatch }) {
  const { $from, $to } = tr.selection;
  if ($from.parent.type.name !== termName || !$from.sameParent($to)) return false;
  if (!dispatch) return true;
  if (!tr.selection.empty) tr.deleteSelection();
  const $caret = tr.selection.$from;
  const term = $caret.parent;
  if (term.content.size === 0) return leaveList(tr, $caret, $caret.depth, null);
  // At the start of a term the line moves down, as Enter does at the start of a paragraph.
  if ($caret.parentOffset === 0) {
    tr.split($caret.pos).scrollIntoView();
    return true;
  }
  const types = nodeTypes(tr);
  const details = types.details.create(null, types.paragraph.create(null, term.content.cut($caret.parentOffset)));
  const at = $caret.after() - ($caret.end() - $caret.pos);
  tr.delete($caret.pos, $caret.end()).insert(at, details);
  placeCaret(tr, at + 2);
  return true;
}

function enterInDetails({ tr, dispatch }) {
  const $caret = caretOf(tr);
  if (!$caret || $caret.depth < 2 || $caret.parent.type.name !== "paragraph" || $caret.parent.content.size !== 0) return false;
  const details = $caret.node(-1);
  if (details.type.name !== detailsName) return false;
  if (details.childCount > 1 && $caret.index(-1) !== details.childCount - 1) return false;
  if (!dispatch) return true;
  if (details.childCount === 1) return leaveList(tr, $caret, $caret.depth - 1, null);
  const at = $caret.after(-1) - $caret.parent.nodeSize;
  tr.delete($caret.before(), $caret.after()).insert(at, nodeTypes(tr).term.create());
  placeCaret(tr, at + 1);
  return true;
}

function backspaceInTerm({ tr, dispatch }) {
  const $caret = caretOf(tr);
  if (!$caret || $caret.parent.type.name !== termName || $caret.parentOffset !== 0) return false;
  const index = $caret.index(-1);
  // After another term it joins that one, as two paragraphs join.
  if (index > 0 && $caret.node(-1).child(index - 1).type.name !== detailsName) return false;
  if (!dispatch) return true;
  if (index === 0) return leaveList(tr, $caret, $caret.depth, $caret.parent.content);
  const start = $caret.before();
  tr.delete(start, $caret.after()).insert(start - 1, nodeTypes(tr).paragraph.create(null, $caret.parent.content));
  placeCaret(tr, start);
  return true;
}

// Calls visit(node, pos, index) for the textblocks of doc from `from` on, in order, until
// it returns true.
function eachTextblock(doc, from, visit) {
  let index = -1;
  let done = false;
  doc.nodesBetween(from, doc.content.size, (node, at) => {
    if (done || !node.isTextblock) return !done;
    index += 1;
    done = visit(node, at, index);
    return false;
  });
}

// Where pos stands among the textblocks from `from` on: [index, offset], or null.
function textblockPlace(doc, from, pos) {
  let place = null;
  eachTextblock(doc, from, (node, at, index) => {
    if (pos > at && pos < at + node.nodeSize) place = [index, pos - at - 1];
    return place !== null;
  });
  return place;
}

function textblockPos(doc, from, place) {
  let pos = -1;
  eachTextblock(doc, from, (node, at, index) => {
    if (index === place[0]) pos = at + 1 + Math.min(place[1], node.content.size);
    return pos >= 0;
  });
  return pos;
}

// Replaces the blocks [from, to) with nodes whose textblocks are those blocks' own, in
// order; the selection stays on the same text.
function replaceKeepingText(tr, from, to, nodes) {
  const { anchor, head } = tr.selection;
  const anchorPlace = textblockPlace(tr.doc, from, anchor);
  const headPlace = textblockPlace(tr.doc, from, head);
  tr.replaceWith(from, to, nodes);
  if (anchorPlace && headPlace)
    tr.setSelection(TextSelection.create(tr.doc, textblockPos(tr.doc, from, anchorPlace), textblockPos(tr.doc, from, headPlace)));
}

// The list at pos becomes plain blocks: terms paragraphs, details their blocks.
function unwrapList(tr, pos) {
  const list = tr.doc.nodeAt(pos);
  const paragraph = nodeTypes(tr).paragraph;
  const blocks = [];
  list.forEach((item) => {
    if (item.type.name === termName) blocks.push(paragraph.create(null, item.content));
    else item.forEach((block) => blocks.push(block));
  });
  const fragment = Fragment.fromArray(blocks);
  const $pos = tr.doc.resolve(pos);
  if (!$pos.parent.canReplace($pos.index(), $pos.index() + 1, fragment)) return false;
  replaceKeepingText(tr, pos, pos + list.nodeSize, fragment);
  return true;
}

// Every list the selection touches becomes plain blocks (clear formatting), inner ones first.
function liftLists({ tr, dispatch }) {
  const found = [];
  tr.doc.nodesBetween(tr.selection.from, tr.selection.to, (node, pos) => {
    if (node.type.name === listName) found.push(pos);
  });
  if (dispatch) found.reverse().forEach((pos) => unwrapList(tr, pos));
  return true;
}

// The selected blocks become a list: the first, a line of text, its term, the others its
// details (empty details, with the caret in them, when there are none).
function wrapInList(tr, dispatch) {
  const { $from, $to } = tr.selection;
  const range = $from.blockRange($to);
  if (!range) return false;
  const first = range.parent.child(range.startIndex);
  if (!first.isTextblock || first.type.name === "codeBlock") return false;
  if (!range.parent.canReplaceWith(range.startIndex, range.endIndex, nodeTypes(tr).list)) return false;
  if (!dispatch) return true;
  const types = nodeTypes(tr);
  const rest = [];
  for (let i = range.startIndex + 1; i < range.endIndex; ++i) rest.push(range.parent.child(i));
  const list = types.list.create(null, [
    types.term.create(null, first.content),
    types.details.create(null, rest.length > 0 ? rest : types.paragraph.create())
  ]);
  replaceKeepingText(tr, range.start, range.end, list);
  if (rest.length === 0 && first.content.size > 0) placeCaret(tr, range.start + list.nodeSize - 3);
  return true;
}

function toggleList({ tr, dispatch }) {
  const $from = tr.selection.$from;
  for (let depth = $from.depth; depth > 0; --depth) {
    if ($from.node(depth).type.name === listName) {
      if (!dispatch) return true;
      return unwrapList(tr, $from.before(depth));
    }
  }
  return wrapInList(tr, dispatch);
}

// A list pasted after text keeps its first term: pasted as it comes (open at its start),
// the term's text would run into the paragraph. A piece of one term stays text.
function keepPastedTerm(slice) {
  const first = slice.content.firstChild;
  if (slice.openStart === 0 || !first || first.type.name !== listName || first.childCount < 2) return slice;
  return new Slice(slice.content, 0, slice.openEnd);
}

export const DescriptionList = Node.create({
  name: listName,
  group: "block",
  content: "(" + termName + " | " + detailsName + ")+",
  parseHTML() {
    return [{ tag: "dl" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["dl", mergeAttributes(HTMLAttributes), 0];
  },
  addCommands() {
    return { toggleDescriptionList: () => toggleList, liftDescriptionLists: () => liftLists };
  },
  addProseMirrorPlugins() {
    return [new Plugin({ props: { transformPasted: keepPastedTerm } })];
  }
});

export const DescriptionTerm = Node.create({
  name: termName,
  content: "inline*",
  defining: true,
  parseHTML() {
    // A paragraph inside a term is read as the term's own line.
    return [{ tag: "dt" }, { tag: "p", context: termName + "/", skip: true, priority: 60 }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["dt", mergeAttributes(HTMLAttributes), 0];
  },
  addKeyboardShortcuts() {
    return {
      Enter: () => this.editor.commands.command(enterInTerm),
      Backspace: () => this.editor.commands.command(backspaceInTerm)
    };
  }
});

export const DescriptionDetails = Node.create({
  name: detailsName,
  content: "block+",
  defining: true,
  parseHTML() {
    return [{ tag: "dd" }];
  },
  renderHTML({ HTMLAttributes }) {
    return ["dd", mergeAttributes(HTMLAttributes), 0];
  },
  addKeyboardShortcuts() {
    return { Enter: () => this.editor.commands.command(enterInDetails) };
  }
});
