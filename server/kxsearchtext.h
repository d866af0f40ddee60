#ifndef KXSEARCHTEXT_H
#define KXSEARCHTEXT_H

#include <string>

// Text work of the note search: the search text as an index query or LIKE pattern
// (always literal), and the highlighted, HTML-escaped titles and snippets of its hits.
// Matching folds case per character, as the index does.
namespace KXSearchText {

// Characters a snippet holds, about.
const size_t SnippetLength = 120;

// The text as one FTS5 phrase: every character literal, no query syntax.
std::string ftsPhrase(const std::string& sText);
// The LIKE pattern (escape character '\\') for "holds the text".
std::string likeContains(const std::string& sText);

std::string htmlEscape(const std::string& sText);
// The text HTML-escaped, every occurrence of sNeedle wrapped in <em>...</em>.
std::string highlight(const std::string& sText, const std::string& sNeedle);
// About SnippetLength characters of the body around its first occurrence of sNeedle
// (the beginning when it has none), whitespace runs as one space, "…" where it was cut,
// highlighted and escaped as above.
std::string snippet(const std::string& sBody, const std::string& sNeedle);

} // namespace KXSearchText

#endif
