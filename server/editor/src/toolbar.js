// The formatting toolbar: one table row per button, in the order they are shown.
// "key" names the shortcut in the tool tip; "active" lights the button up.

// 24×24 outline icons, drawn with strokes in the current text colour.
const icons = {
  heading1: "M4 5v14M12 5v14M4 12h8M17 9l2-2v12",
  heading2: "M4 5v14M12 5v14M4 12h8M16 9a2 2 0 0 1 4 0c0 2-4 4-4 8h4",
  heading3: "M4 5v14M12 5v14M4 12h8M16 8h4l-2 4a2 2 0 1 1-2 3",
  bold: "M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z",
  italic: "M10 5h8M6 19h8M14 5l-4 14",
  underline: "M7 4v7a5 5 0 0 0 10 0V4M5 20h14",
  strike: "M5 12h14M16 7a4 3 0 0 0-8 0c0 3 8 3 8 6a4 3 0 0 1-8 0",
  code: "M9 7l-5 5 5 5M15 7l5 5-5 5",
  bulletList: "M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01",
  orderedList: "M10 6h10M10 12h10M10 18h10M4 5l1-1v4M4 14a1 1 0 0 1 2 0l-2 2h2",
  taskList: "M4 5h4v4H4zM4 15h4v4H4zM5 7l1 1 2-2M11 7h9M11 17h9",
  descriptionList: "M4 5h9M8 9h12M4 14h9M8 18h12",
  blockquote: "M6 17h3l2-4V7H5v6h3zM14 17h3l2-4V7h-6v6h3z",
  codeBlock: "M4 4h16v16H4zM9 9l-2 3 2 3M15 9l2 3-2 3",
  horizontalRule: "M3 12h18M7 7h10M7 17h10",
  link: "M10 14a4 4 0 0 0 6 0l3-3a4 4 0 0 0-6-6l-1 1M14 10a4 4 0 0 0-6 0l-3 3a4 4 0 0 0 6 6l1-1",
  image: "M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01",
  table: "M4 5h16v14H4zM4 10h16M4 15h16M10 5v14M15 5v14",
  undo: "M9 14L4 9l5-5M4 9h11a5 5 0 0 1 0 10h-4",
  redo: "M15 14l5-5-5-5M20 9H9a5 5 0 0 0 0 10h4",
  clearFormatting: "M6 5h12M12 5l-3 14M15 14l5 5M20 14l-5 5",
  addRowBefore: "M4 12h16v7H4zM12 3v6M9 6h6",
  addRowAfter: "M4 5h16v7H4zM12 15v6M9 18h6",
  deleteRow: "M4 8h16v8H4zM9 12h6",
  addColumnBefore: "M12 4h7v16h-7zM6 9v6M3 12h6",
  addColumnAfter: "M5 4h7v16H5zM18 9v6M15 12h6",
  deleteColumn: "M8 4h8v16H8zM12 9v6",
  toggleHeaderRow: "M4 5h16v14H4zM4 10h16M6 7.5h12",
  deleteTable: "M4 5h16v14H4zM9 9l6 6M15 9l-6 6"
};

const svgNs = "http://www.w3.org/2000/svg";

export function iconElement(name) {
  const svg = document.createElementNS(svgNs, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", "icon");
  const path = document.createElementNS(svgNs, "path");
  path.setAttribute("d", icons[name] || "");
  svg.appendChild(path);
  return svg;
}

// group: buttons of one group sit together; "table" ones show only inside a table.
export const toolbarItems = [
  { id: "heading1", group: "block", key: "Ctrl+Alt+1", run: (c) => c.toggleHeading({ level: 1 }), active: (e) => e.isActive("heading", { level: 1 }) },
  { id: "heading2", group: "block", key: "Ctrl+Alt+2", run: (c) => c.toggleHeading({ level: 2 }), active: (e) => e.isActive("heading", { level: 2 }) },
  { id: "heading3", group: "block", key: "Ctrl+Alt+3", run: (c) => c.toggleHeading({ level: 3 }), active: (e) => e.isActive("heading", { level: 3 }) },
  { id: "bold", group: "mark", key: "Ctrl+B", run: (c) => c.toggleBold(), active: (e) => e.isActive("bold") },
  { id: "italic", group: "mark", key: "Ctrl+I", run: (c) => c.toggleItalic(), active: (e) => e.isActive("italic") },
  { id: "underline", group: "mark", key: "Ctrl+U", run: (c) => c.toggleUnderline(), active: (e) => e.isActive("underline") },
  { id: "strike", group: "mark", key: "Ctrl+Shift+S", run: (c) => c.toggleStrike(), active: (e) => e.isActive("strike") },
  { id: "code", group: "mark", key: "Ctrl+E", run: (c) => c.toggleCode(), active: (e) => e.isActive("code") },
  { id: "bulletList", group: "list", key: "Ctrl+Shift+8", run: (c) => c.toggleBulletList(), active: (e) => e.isActive("bulletList") },
  { id: "orderedList", group: "list", key: "Ctrl+Shift+7", run: (c) => c.toggleOrderedList(), active: (e) => e.isActive("orderedList") },
  { id: "taskList", group: "list", key: "Ctrl+Shift+9", run: (c) => c.toggleTaskList(), active: (e) => e.isActive("taskList") },
  { id: "descriptionList", group: "list", key: "", run: (c) => c.toggleDescriptionList(), active: (e) => e.isActive("descriptionList") },
  { id: "blockquote", group: "insert", key: "Ctrl+Shift+B", run: (c) => c.toggleBlockquote(), active: (e) => e.isActive("blockquote") },
  { id: "codeBlock", group: "insert", key: "Ctrl+Alt+C", run: (c) => c.toggleCodeBlock(), active: (e) => e.isActive("codeBlock") },
  { id: "horizontalRule", group: "insert", key: "", run: (c) => c.setHorizontalRule() },
  { id: "link", group: "insert", key: "Ctrl+K", page: "link", active: (e) => e.isActive("link") },
  { id: "image", group: "insert", key: "", page: "image" },
  { id: "table", group: "insert", key: "", run: (c) => c.insertTable({ rows: 3, cols: 3, withHeaderRow: true }) },
  { id: "addRowBefore", group: "table", key: "", run: (c) => c.addRowBefore() },
  { id: "addRowAfter", group: "table", key: "", run: (c) => c.addRowAfter() },
  { id: "deleteRow", group: "table", key: "", run: (c) => c.deleteRow() },
  { id: "addColumnBefore", group: "table", key: "", run: (c) => c.addColumnBefore() },
  { id: "addColumnAfter", group: "table", key: "", run: (c) => c.addColumnAfter() },
  { id: "deleteColumn", group: "table", key: "", run: (c) => c.deleteColumn() },
  { id: "toggleHeaderRow", group: "table", key: "", run: (c) => c.toggleHeaderRow() },
  { id: "deleteTable", group: "table", key: "", run: (c) => c.deleteTable() },
  { id: "undo", group: "history", key: "Ctrl+Z", run: (c) => c.undo() },
  { id: "redo", group: "history", key: "Ctrl+Shift+Z", run: (c) => c.redo() },
  { id: "clearFormatting", group: "history", key: "", run: (c) => c.unsetAllMarks().liftDescriptionLists().clearNodes() }
];

// "Bold (Ctrl+B)"; just the name for buttons without a key.
export function toolTip(name, key) {
  return key ? name + " (" + key + ")" : name;
}
