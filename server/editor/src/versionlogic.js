// What the History panel decides without a browser: a version's size change, and where
// the changes between the current note and a version stand in the version's document.
//
// A document is read as "pieces" in order: { text, pos } for a run of text at document
// position pos, { text, pos, size, node: true } for a leaf node (an image: U+FFFC, a
// line break: "\n") of size positions, { text: "\n", pos, gap: true } between two blocks.
// Their texts one after another make the document's plain text, which is what the diff
// compares.

export const objectMark = "\ufffc";

// The plain text of the pieces and where each starts in it.
export function piecesText(pieces) {
  const starts = [];
  let text = "";
  for (const piece of pieces) {
    starts.push(text.length);
    text += piece.text;
  }
  return { text, starts };
}

// The index of the piece holding text offset at (the last piece at the end).
function pieceAt(starts, at) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid] <= at) low = mid;
    else high = mid - 1;
  }
  return low;
}

// The document position of text offset at, for a mark of what stands there in the
// other text: in a run of text where it stands, else at the end of the text before it.
export function positionAt(pieces, starts, at) {
  if (pieces.length === 0) return 0;
  const i = pieceAt(starts, at);
  const piece = pieces[i];
  const offset = at - starts[i];
  if (!piece.gap && !piece.node && offset <= piece.text.length) return piece.pos + offset;
  if (piece.node && offset === 0) return piece.pos;
  for (let j = offset === 0 ? i - 1 : i; j >= 0; --j) {
    const before = pieces[j];
    if (!before.gap) return before.node ? before.pos + before.size : before.pos + before.text.length;
  }
  return piece.pos;
}

// Document ranges of the version's text [from, to): runs of text, and leaf nodes whole.
function rangesOf(pieces, starts, from, to) {
  const ranges = [];
  for (let i = pieceAt(starts, from); i < pieces.length && starts[i] < to; ++i) {
    const piece = pieces[i];
    const start = Math.max(from, starts[i]) - starts[i];
    const end = Math.min(to, starts[i] + piece.text.length) - starts[i];
    if (piece.gap || end <= start) continue;
    if (piece.node) ranges.push({ from: piece.pos, to: piece.pos + piece.size, node: true });
    else ranges.push({ from: piece.pos + start, to: piece.pos + end });
  }
  return ranges;
}

// The marks of a diff from the current text to the version's (ops as the diff library
// gives them: [-1 | 0 | 1, text], -1 only in the current text, 1 only in the version):
// { added: [{from, to, node}] } over the version's document, and { removed: [{pos, text}] }
// for text of the current note the version lacks, at the position it would stand.
export function changeMarks(ops, pieces) {
  const { starts } = piecesText(pieces);
  const added = [];
  const removed = [];
  let at = 0;
  for (const [op, text] of ops) {
    if (op === 0) {
      at += text.length;
    } else if (op === 1) {
      rangesOf(pieces, starts, at, at + text.length).forEach((range) => added.push(range));
      at += text.length;
    } else if (op === -1 && text.length > 0) {
      const pos = positionAt(pieces, starts, at);
      const last = removed[removed.length - 1];
      if (last && last.pos === pos) last.text += text;
      else removed.push({ pos, text });
    }
  }
  return { added, removed };
}

// "+12" or "−3" (a minus sign), the bytes a version grew or shrank by against the one
// before it; null when that one is not known.
export function sizeChange(size, olderSize) {
  if (typeof olderSize !== "number" || typeof size !== "number") return null;
  const change = size - olderSize;
  return change < 0 ? "\u2212" + String(-change) : "+" + String(change);
}

// The rows of the list, newest first: each version with its size change against the
// next older one listed; the oldest listed has none unless it is number 1 (against
// nothing) or more are to come (hasOlder: its change comes with them).
export function versionRows(versions, hasOlder) {
  return versions.map((v, i) => {
    const older = versions[i + 1];
    let change = null;
    if (older) change = sizeChange(v.size, older.size);
    else if (!hasOlder && v.number === 1) change = sizeChange(v.size, 0);
    return { number: v.number, author: (v.author && v.author.name) || "", createdAt: v.created_at, size: v.size,
      summary: v.summary || "", change };
  });
}
