#ifndef KXHTMLSANITIZER_H
#define KXHTMLSANITIZER_H

#include <string>

// Allow-list cleaning of note page bodies: known formatting tags with a few safe
// attributes stay; scripts, styles, frames, objects, event handlers and javascript:
// (or any other unknown scheme) links go; an image that cannot show leaves its alt text,
// and code elements that touch become one. Everything kept is written back re-escaped.
// What the page editor writes (headings, lists, check lists and definition lists, tables,
// code blocks, quotes, links, images and the inline marks) passes unchanged.
namespace KXHtmlSanitizer {

std::string sanitize(const std::string& sHtml);
// The text of a (sanitized) body, tags removed and white space folded; for search.
std::string plainText(const std::string& sHtml);
// What stands for an image in previewText: U+FFFC OBJECT REPLACEMENT CHARACTER (UTF-8),
// Unicode's mark for "an object is here", which a client shows in its own words.
constexpr const char* ImageMark = "\xef\xbf\xbc";
// plainText with each image (an img tag) as ImageMark, for the start of a note that
// folder listings show: a note of pictures says it has them.
std::string previewText(const std::string& sHtml);

} // namespace KXHtmlSanitizer

#endif
