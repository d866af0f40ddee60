// The page's own texts in the two languages the host speaks ("EN", "ZH").
export const texts = {
  EN: {
    noTitle: "No Title",
    bodyPlaceholder: "Write your note here",
    save: "Save",
    saving: "Saving\u2026",
    saved: "Saved",
    notSaved: "Not saved",
    retrying: "retrying by itself",
    readOnly: "Read-only",
    loading: "Loading...",
    loadFailed: "The note could not be opened",
    retry: "Try again",
    reload: "Reload",
    changedElsewhere: "Changed elsewhere",
    signin: "sign-in needed",
    unreachable: "the note service cannot be reached",
    timeout: "the note service did not answer in time",
    tooLarge: "the note is too large to save",
    service: "the note service refused it",
    draftFound: "This note has unsaved changes from an earlier visit.",
    restoreDraft: "Restore unsaved changes",
    discardDraft: "Discard",
    conflictDraft: "Your text is kept as a draft; reload to see the other version.",
    formatting: "Formatting",
    heading1: "Heading 1", heading2: "Heading 2", heading3: "Heading 3",
    bold: "Bold", italic: "Italic", underline: "Underline", strike: "Strikethrough",
    code: "Inline code", bulletList: "Bullet list", orderedList: "Numbered list",
    taskList: "Check list", blockquote: "Quote", codeBlock: "Code block",
    horizontalRule: "Horizontal line", link: "Link", image: "Image", table: "Insert table",
    undo: "Undo", redo: "Redo", clearFormatting: "Clear formatting",
    addRowBefore: "Add row above", addRowAfter: "Add row below", deleteRow: "Delete row",
    addColumnBefore: "Add column left", addColumnAfter: "Add column right", deleteColumn: "Delete column",
    toggleHeaderRow: "Header row", deleteTable: "Delete table",
    linkPrompt: "Link address",
    linkApply: "Apply", linkRemove: "Remove link", linkCancel: "Cancel",
    linkInvalid: "Enter an address starting with http:// or https://",
    imageUploading: "Uploading image\u2026",
    imageTooLarge: "The image is larger than %1 and cannot be added.",
    imageNotImage: "Only PNG, JPEG, GIF and WebP images can be added.",
    imageFailed: "The image could not be uploaded: %1"
  },
  ZH: {
    noTitle: "无标题",
    bodyPlaceholder: "在这里书写笔记",
    save: "保存",
    saving: "正在保存\u2026",
    saved: "已保存",
    notSaved: "未保存",
    retrying: "正在自动重试",
    readOnly: "只读",
    loading: "正在加载...",
    loadFailed: "无法打开此笔记",
    retry: "重试",
    reload: "重新加载",
    changedElsewhere: "已在别处更改",
    signin: "需要登录",
    unreachable: "无法连接笔记服务",
    timeout: "笔记服务未及时响应",
    tooLarge: "笔记过大，无法保存",
    service: "笔记服务拒绝了保存",
    draftFound: "此笔记有上次未保存的更改。",
    restoreDraft: "恢复未保存的更改",
    discardDraft: "放弃",
    conflictDraft: "您的文字已保留为草稿；重新加载可查看另一版本。",
    formatting: "格式",
    heading1: "标题 1", heading2: "标题 2", heading3: "标题 3",
    bold: "加粗", italic: "斜体", underline: "下划线", strike: "删除线",
    code: "行内代码", bulletList: "项目符号列表", orderedList: "编号列表",
    taskList: "待办清单", blockquote: "引用", codeBlock: "代码块",
    horizontalRule: "分隔线", link: "链接", image: "图片", table: "插入表格",
    undo: "撤销", redo: "重做", clearFormatting: "清除格式",
    addRowBefore: "在上方插入行", addRowAfter: "在下方插入行", deleteRow: "删除行",
    addColumnBefore: "在左侧插入列", addColumnAfter: "在右侧插入列", deleteColumn: "删除列",
    toggleHeaderRow: "标题行", deleteTable: "删除表格",
    linkPrompt: "链接地址",
    linkApply: "应用", linkRemove: "移除链接", linkCancel: "取消",
    linkInvalid: "请输入以 http:// 或 https:// 开头的地址",
    imageUploading: "正在上传图片\u2026",
    imageTooLarge: "图片大于 %1，无法添加。",
    imageNotImage: "只能添加 PNG、JPEG、GIF 和 WebP 图片。",
    imageFailed: "图片上传失败：%1"
  }
};

// "EN" or "ZH" for whatever the host or the browser says; English when unsure.
export function normalizeLanguage(lang) {
  const s = String(lang || "").trim().toUpperCase();
  return s === "ZH" || s.indexOf("ZH-") === 0 || s.indexOf("ZH_") === 0 ? "ZH" : "EN";
}

export function pageText(lang, key, arg) {
  const table = texts[normalizeLanguage(lang)];
  const s = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : texts.EN[key] || key;
  return arg === undefined ? s : s.replace("%1", String(arg));
}
