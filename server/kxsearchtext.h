#ifndef KXSEARCHTEXT_H
#define KXSEARCHTEXT_H

#include <string>

class KXSearchQuery;

// Text work of the note search: the highlighted, HTML-escaped titles and snippets of its
// hits, every term marked where the search finds it.
namespace KXSearchText {

// Characters a snippet holds, about.
const size_t SnippetLength = 120;

std::string htmlEscape(const std::string& sText);
// The text HTML-escaped, every place of a term of the query wrapped in <em>...</em>.
std::string highlight(const std::string& sText, const KXSearchQuery& query);
// About SnippetLength characters of the body where its terms stand (the stretch holding
// the most of them, the first of those; the beginning when it holds none), whitespace
// runs as one space, "…" where it was cut, highlighted and escaped as above.
std::string snippet(const std::string& sBody, const KXSearchQuery& query);

} // namespace KXSearchText

#endif
