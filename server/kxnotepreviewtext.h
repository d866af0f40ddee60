#ifndef KXNOTEPREVIEWTEXT_H
#define KXNOTEPREVIEWTEXT_H

#include <string>

class KXSqlConnection;

// The start of a note that listings show, kept with its page (pages.preview_text): the
// page's text with its images marked (KXHtmlSanitizer::previewText), cut to the length
// kept. Previews written by a program that made them another way are written again when
// the database opens, on every engine.
namespace KXNotePreviewText {

// The preview kept for a sanitized body.
std::string of(const std::string& sBody);

// What of() makes now, as a short text (stored in meta as "preview_format").
std::string format();

// Run once when the database opens (its schema current): when the previews were made
// another way, every page whose preview differs from of(its body) gets the new one, in
// one transaction (a page saved meanwhile by another instance keeps its own).
bool refresh(KXSqlConnection& connection, std::string& sError);

} // namespace KXNotePreviewText

#endif
