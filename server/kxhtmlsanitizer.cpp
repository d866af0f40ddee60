#include "server/kxhtmlsanitizer.h"

#include "server/kxservertext.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

using KXServerText::asciiLower;

// Selects the check acceptValue() makes on the decoded value: none for text, digits for a number,
// the scheme for a link, and the scheme or attachment path for an image.
enum AttrKind { AttrText, AttrNumber, AttrLink, AttrImage };

struct AttrRule {
    const char* tag; // "*" for every allowed tag
    const char* name;
    AttrKind kind;
};

// An attribute without a row here is dropped, so event handlers and inline styles go without being
// named. Tag and attribute names must be lower case, because the walker folds names before it
// looks them up.
const AttrRule attrRules[] = {
    {"*", "title", AttrText}, {"*", "class", AttrText}, {"*", "dir", AttrText}, {"*", "lang", AttrText},
    {"a", "href", AttrLink}, {"a", "name", AttrText},
    {"img", "src", AttrImage}, {"img", "alt", AttrText}, {"img", "width", AttrNumber}, {"img", "height", AttrNumber},
    {"td", "colspan", AttrNumber}, {"td", "rowspan", AttrNumber},
    {"th", "colspan", AttrNumber}, {"th", "rowspan", AttrNumber}, {"ol", "start", AttrNumber},
    // Check lists of the page editor: <ul data-type="taskList"><li data-type="taskItem" data-checked="true">.
    {"ul", "data-type", AttrText}, {"li", "data-type", AttrText}, {"li", "data-checked", AttrText},
};

const std::set<std::string> allowedTags = {
    "a", "abbr", "b", "blockquote", "br", "caption", "code", "col", "colgroup", "dd", "del", "div", "dl",
    "dt", "em", "figcaption", "figure", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img", "ins", "li",
    "mark", "ol", "p", "pre", "s", "small", "span", "strike", "strong", "sub", "sup", "table", "tbody",
    "td", "tfoot", "th", "thead", "tr", "u", "ul",
};

// These have no end tag in HTML, so tag() drops one that appears, such as </br>.
const std::set<std::string> voidTags = {"br", "col", "hr", "img"};

// Blocks of other documents that the page does not know: kept as blocks (a div), so their
// text does not run into the next block's, on the page and in the search's plain text.
const std::set<std::string> otherBlocks = {
    "address", "article", "aside", "center", "details", "dialog", "dir", "fieldset", "footer",
    "header", "hgroup", "legend", "main", "menu", "nav", "section", "summary",
};

// The tag as kept: another document's block as a div.
std::string keptName(const std::string& sName)
{
    return otherBlocks.count(sName) ? std::string("div") : sName;
}

// Dropped together with everything up to their end tag.
const std::set<std::string> dropWithContent = {
    "applet", "embed", "frame", "frameset", "head", "iframe", "math", "noembed", "noframes", "noscript",
    "object", "plaintext", "script", "select", "style", "svg", "template", "textarea", "title", "xmp",
};

// Names are lower case, to match the folded name in decodeEntities(). Punctuation and white space
// are listed because they can disguise a link's scheme: "javascript&colon;x" must be read as
// "javascript:x" before it is judged.
const std::pair<const char*, const char*> namedEntities[] = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xc2\xa0"},
    {"colon", ":"}, {"tab", "\t"}, {"newline", "\n"}, {"sol", "/"}, {"lpar", "("}, {"rpar", ")"},
};

// Appends one code point as UTF-8, with six payload bits in each continuation byte. For example
// 0xa0 gives 0xc2 0xa0, and 0x20ac gives 0xe2 0x82 0xac.
void appendUtf8(std::string& sOut, unsigned long nCode)
{
    // Zero, surrogates and values beyond Unicode's range have no valid encoding here and become
    // the replacement character U+FFFD. A number too large for strtoul arrives as the largest
    // unsigned long and ends up here too.
    if (nCode == 0 || nCode > 0x10ffff || (nCode >= 0xd800 && nCode <= 0xdfff))
        nCode = 0xfffd;
    if (nCode < 0x80) {
        sOut.push_back(static_cast<char>(nCode));
    } else if (nCode < 0x800) {
        sOut.push_back(static_cast<char>(0xc0 | (nCode >> 6)));
        sOut.push_back(static_cast<char>(0x80 | (nCode & 0x3f)));
    } else if (nCode < 0x10000) {
        sOut.push_back(static_cast<char>(0xe0 | (nCode >> 12)));
        sOut.push_back(static_cast<char>(0x80 | ((nCode >> 6) & 0x3f)));
        sOut.push_back(static_cast<char>(0x80 | (nCode & 0x3f)));
    } else {
        sOut.push_back(static_cast<char>(0xf0 | (nCode >> 18)));
        sOut.push_back(static_cast<char>(0x80 | ((nCode >> 12) & 0x3f)));
        sOut.push_back(static_cast<char>(0x80 | ((nCode >> 6) & 0x3f)));
        sOut.push_back(static_cast<char>(0x80 | (nCode & 0x3f)));
    }
}

// Covers ASCII only, whatever the locale, and accepts the negative char values of UTF-8 bytes, for
// which std::isalnum is undefined.
bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Decodes character references; false when a reference is one this code does not know,
// since a browser might read it as something else.
bool decodeEntities(const std::string& sIn, std::string& sOut)
{
    sOut.clear();
    bool bAllKnown = true;
    for (size_t i = 0; i < sIn.size(); ++i) {
        if (sIn[i] != '&') {
            sOut.push_back(sIn[i]);
            continue;
        }
        size_t nEnd = i + 1;
        if (nEnd < sIn.size() && sIn[nEnd] == '#')
            ++nEnd;
        while (nEnd < sIn.size() && isAlnum(sIn[nEnd]) && nEnd - i < 12)
            ++nEnd;
        const std::string sRef = sIn.substr(i + 1, nEnd - i - 1);
        // A bare '&', or "&#" with nothing usable after it, is ordinary text. Only the '&' is
        // consumed, so the next round copies the '#'.
        if (sRef.empty() || sRef == "#") {
            sOut.push_back('&');
            continue;
        }
        const bool bTerminated = nEnd < sIn.size() && sIn[nEnd] == ';';
        if (sRef[0] == '#') {
            const bool bHex = sRef.size() > 1 && (sRef[1] == 'x' || sRef[1] == 'X');
            const std::string sDigits = sRef.substr(bHex ? 2 : 1);
            char* pEnd = nullptr;
            const unsigned long nCode = std::strtoul(sDigits.c_str(), &pEnd, bHex ? 16 : 10);
            // Catches "&#x;", which has no digits, and "&#12ab", where strtoul stops early. The
            // reference is copied as written, and i is left on its last character because the loop
            // adds one.
            if (sDigits.empty() || *pEnd != '\0') {
                bAllKnown = false;
                sOut.append(sIn, i, nEnd - i);
                i = nEnd - 1;
                continue;
            }
            {
                appendUtf8(sOut, nCode);
            }
        } else {
            // Folding the case lets the HTML spellings "&Tab;" and "&NewLine;" match the table.
            const std::string sName = asciiLower(sRef);
            const char* sValue = nullptr;
            for (const auto& entity : namedEntities) {
                if (sName == entity.first)
                    sValue = entity.second;
            }
            if (!sValue) {
                // Without a semicolon an unknown name counts as text, so the "&b" in "?a=1&b=2"
                // does not make a link unacceptable. With one it is a reference of unknown
                // meaning, and the caller is told.
                if (bTerminated)
                    bAllKnown = false;
                sOut.append(sIn, i, nEnd - i);
                i = nEnd - 1;
                continue;
            }
            sOut.append(sValue);
        }
        // A closing semicolon belongs to the reference and is swallowed. A missing one is
        // tolerated, as browsers do for numbers: "&#58" still yields ':'.
        i = bTerminated ? nEnd : nEnd - 1;
    }
    return bAllKnown;
}

// Escaped for an attribute value, or (bQuote false) for text, as a browser writes text:
// quotes stay as they are there.
void appendEscaped(std::string& sOut, const std::string& sText, bool bQuote = true)
{
    for (char c : sText) {
        switch (c) {
        case '&': sOut.append("&amp;"); break;
        case '<': sOut.append("&lt;"); break;
        case '>': sOut.append("&gt;"); break;
        case '"': sOut.append(bQuote ? "&quot;" : "\""); break;
        default: sOut.push_back(c);
        }
    }
}

// The scheme of a link, lower case, without the white space and controls a browser ignores;
// empty for a relative address.
std::string schemeOf(const std::string& sUrl)
{
    std::string sCompact;
    for (char c : sUrl) {
        // The cast keeps UTF-8 bytes, which are negative where char is signed and would otherwise
        // be taken for controls. "java\nscript:x" is compacted to "javascript:x".
        if (static_cast<unsigned char>(c) > 0x20)
            sCompact.push_back(c);
    }
    const size_t nColon = sCompact.find(':');
    // A colon after '/', '?' or '#' belongs to a path, query or fragment: "page?t=1:2" is relative
    // and has no scheme.
    if (nColon == std::string::npos || sCompact.find_first_of("/?#") < nColon)
        return std::string();
    return asciiLower(sCompact.substr(0, nColon));
}

// An attachment of the page ("attachments/<id>" or "../attachments/<id>") or an
// http(s) address; nothing else (no data, no other relative paths) shows in a page.
bool isImageSource(const std::string& sValue)
{
    const std::string sScheme = schemeOf(sValue);
    if (sScheme == "http" || sScheme == "https")
        return true;
    if (!sScheme.empty())
        return false;
    // The prefix is compared with the value as given, not the compacted form, so leading white
    // space makes it fail. Once a prefix fits, the id alone decides: 1 to 64 hexadecimal digits,
    // which rules out further slashes and dots. "//host/x.png" has no scheme and fits neither
    // prefix, so it is refused.
    for (const char* sPrefix : {"../attachments/", "attachments/"}) {
        const size_t nLength = std::strlen(sPrefix);
        if (sValue.compare(0, nLength, sPrefix) != 0)
            continue;
        const std::string sId = sValue.substr(nLength);
        return !sId.empty() && sId.size() <= 64
               && sId.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    }
    return false;
}

// Leaves the decoded value in sValue whatever the result; the caller must use it only when this
// returns true, and must escape it before writing it.
bool acceptValue(AttrKind kind, const std::string& sRaw, std::string& sValue)
{
    // Links and images need every reference to be understood, since an unknown one could change
    // the address. Text does not: an unknown reference stays as typed, and its '&' is escaped on
    // output.
    const bool bKnown = decodeEntities(sRaw, sValue);
    switch (kind) {
    case AttrText:
        return true;
    case AttrNumber:
        // At most five digits, so 99999 is the largest number; signs, units and percentages are
        // refused.
        return !sValue.empty() && sValue.size() <= 5 && sValue.find_first_not_of("0123456789") == std::string::npos;
    case AttrLink: {
        const std::string sScheme = schemeOf(sValue);
        return bKnown && (sScheme.empty() || sScheme == "http" || sScheme == "https" || sScheme == "mailto");
    }
    case AttrImage:
        return bKnown && isImageSource(sValue);
    }
    return false;
}

const AttrRule* findRule(const std::string& sTag, const std::string& sName)
{
    for (const AttrRule& rule : attrRules) {
        if (sName == rule.name && (sTag == rule.tag || std::strcmp(rule.tag, "*") == 0))
            return &rule;
    }
    return nullptr;
}

// The sanitizer's walk over the text; one instance per call.
class Walker
{
public:
    // Keeps a reference to the input, which must outlive the walker. The reserved size is only a
    // starting point, as escaping can make the output longer.
    explicit Walker(const std::string& sIn) : m_in(sIn) { m_out.reserve(sIn.size()); }

    // Call once: the result is moved out of the walker. Text is not decoded, so "&lt;b&gt;" in a
    // body stays exactly that and is not escaped twice. Each branch moves m_pos forward, which is
    // what ends the loop.
    std::string run()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '<')
                tag();
            else if (c == '>')
                m_out.append("&gt;"), ++m_pos;
            else
                m_out.push_back(c), ++m_pos;
        }
        return std::move(m_out);
    }

private:
    bool isNameStart(size_t nAt) const
    {
        return nAt < m_in.size() && ((m_in[nAt] >= 'a' && m_in[nAt] <= 'z') || (m_in[nAt] >= 'A' && m_in[nAt] <= 'Z'));
    }

    // When the end mark is missing, the rest of the input is consumed, so an unclosed comment
    // drops everything after it.
    void skipPast(const char* sEnd)
    {
        const size_t nAt = m_in.find(sEnd, m_pos);
        m_pos = (nAt == std::string::npos) ? m_in.size() : nAt + std::strlen(sEnd);
    }

    std::string readName()
    {
        const size_t nStart = m_pos;
        while (m_pos < m_in.size() && (isAlnum(m_in[m_pos]) || m_in[m_pos] == '-' || m_in[m_pos] == ':'))
            ++m_pos;
        return asciiLower(m_in.substr(nStart, m_pos - nStart));
    }

    void tag()
    {
        if (m_in.compare(m_pos, 4, "<!--") == 0) {
            m_pos += 4;
            skipPast("-->");
        } else if (m_in.compare(m_pos, 2, "<!") == 0 || m_in.compare(m_pos, 2, "<?") == 0) {
            skipPast(">");
        } else if (m_in.compare(m_pos, 2, "</") == 0 && isNameStart(m_pos + 2)) {
            m_pos += 2;
            const std::string sName = keptName(readName());
            skipPast(">");
            if (sName == "code")
                closeCode();
            else if (allowedTags.count(sName) && !voidTags.count(sName))
                m_out.append("</").append(sName).append(">");
        } else if (isNameStart(m_pos + 1)) {
            ++m_pos;
            openTag(keptName(readName()));
        } else {
            m_out.append("&lt;");
            ++m_pos;
        }
    }

    void openTag(const std::string& sName)
    {
        std::vector<std::pair<std::string, std::string>> attributes;
        readAttributes(attributes);
        if (dropWithContent.count(sName)) {
            skipEndTag(sName);
            return;
        }
        if (!allowedTags.count(sName))
            return;
        if (sName == "code" && joinCode())
            return;
        const size_t nTagStart = m_out.size();
        bool bHasSource = false;
        std::string sAlt;
        m_out.append("<").append(sName);
        std::set<std::string> seen;
        for (const auto& attribute : attributes) {
            const AttrRule* pRule = findRule(sName, attribute.first);
            std::string sValue;
            if (!pRule || !seen.insert(attribute.first).second || !acceptValue(pRule->kind, attribute.second, sValue))
                continue;
            bHasSource = bHasSource || attribute.first == "src";
            if (attribute.first == "alt")
                sAlt = sValue;
            m_out.append(" ").append(attribute.first).append("=\"");
            appendEscaped(m_out, sValue);
            m_out.append("\"");
        }
        // An image without an allowed source is dropped; its words stay in its place, as a
        // browser shows them for an image it cannot load (and so the search finds them).
        if (sName == "img" && !bHasSource) {
            m_out.resize(nTagStart);
            appendEscaped(m_out, sAlt, false);
            return;
        }
        m_out.append(">");
        m_openCodes += sName == "code" ? 1 : 0;
    }

    // A code element right after the end of another (only dropped markup between them)
    // continues it: one run of code, as the page editor reads and writes it, and its text
    // one word for the search rather than two. The earlier element's attributes stay.
    bool joinCode()
    {
        if (m_codeEnd != m_out.size())
            return false;
        m_out.resize(m_out.size() - std::strlen("</code>"));
        m_codeEnd = std::string::npos;
        ++m_openCodes;
        return true;
    }

    void closeCode()
    {
        m_out.append("</code>");
        // Only the end of an element that is open can be taken back to join the next one.
        if (m_openCodes == 0)
            return;
        --m_openCodes;
        m_codeEnd = m_out.size();
    }

    // Collects names and raw values up to and including '>'; input that ends early counts as a
    // closed tag. A slash is treated as a separator, so "<br/>" is read like "<br>".
    void readAttributes(std::vector<std::pair<std::string, std::string>>& attributes)
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '>') {
                ++m_pos;
                return;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/') {
                ++m_pos;
                continue;
            }
            if (c == '=') {
                // A value without a name: read past it and drop it.
                ++m_pos;
                readValue();
                continue;
            }
            const size_t nStart = m_pos;
            // strchr also matches a NUL, as the end of its list; sanitize() has removed those
            // beforehand.
            while (m_pos < m_in.size() && std::strchr(" \t\n\r\f/>=", m_in[m_pos]) == nullptr)
                ++m_pos;
            const std::string sAttr = asciiLower(m_in.substr(nStart, m_pos - nStart));
            std::string sValue;
            while (m_pos < m_in.size() && std::strchr(" \t\n\r\f", m_in[m_pos]))
                ++m_pos;
            if (m_pos < m_in.size() && m_in[m_pos] == '=') {
                ++m_pos;
                while (m_pos < m_in.size() && std::strchr(" \t\n\r\f", m_in[m_pos]))
                    ++m_pos;
                sValue = readValue();
            }
            attributes.emplace_back(sAttr, sValue);
        }
    }

    // A quoted value may contain '>' and runs to the matching quote, or to the end of the input if
    // there is none. An unquoted one stops at white space or '>', but keeps slashes, as in
    // href=a/b.
    std::string readValue()
    {
        if (m_pos >= m_in.size())
            return std::string();
        const char cQuote = m_in[m_pos];
        if (cQuote == '"' || cQuote == '\'') {
            const size_t nEnd = m_in.find(cQuote, m_pos + 1);
            const size_t nStop = (nEnd == std::string::npos) ? m_in.size() : nEnd;
            std::string sValue = m_in.substr(m_pos + 1, nStop - m_pos - 1);
            m_pos = (nEnd == std::string::npos) ? m_in.size() : nEnd + 1;
            return sValue;
        }
        const size_t nStart = m_pos;
        while (m_pos < m_in.size() && std::strchr(" \t\n\r\f>", m_in[m_pos]) == nullptr)
            ++m_pos;
        return m_in.substr(nStart, m_pos - nStart);
    }

    // Nothing inside the element is parsed, so its content cannot reach the output. Without an end
    // tag the rest of the input is dropped.
    void skipEndTag(const std::string& sName)
    {
        const std::string sEnd = "</" + sName;
        for (size_t nAt = m_in.find("</", m_pos); nAt != std::string::npos; nAt = m_in.find("</", nAt + 2)) {
            if (asciiLower(m_in.substr(nAt, sEnd.size())) == sEnd) {
                m_pos = nAt + sEnd.size();
                skipPast(">");
                return;
            }
        }
        m_pos = m_in.size();
    }

    const std::string& m_in;
    std::string m_out;
    size_t m_pos = 0;
    size_t m_openCodes = 0;
    size_t m_codeEnd = std::string::npos; // where the last joinable </code> ends in m_out
};

} // namespace

std::string KXHtmlSanitizer::sanitize(const std::string& sHtml)
{
    // Control characters other than HTML's white space (tab, line feed, form feed, carriage
    // return) are no part of any page: a browser shows nothing for them and the editor
    // never writes one, so they are left out rather than the save refused (which would
    // lose the rest of the change). A NUL could not be stored in every engine either.
    const auto isStray = [](char c) {
        // Unsigned, so that the bytes of UTF-8 characters, 0x80 and above, are not mistaken for
        // controls.
        const unsigned char u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || u == 0x7f;
    };
    if (std::none_of(sHtml.begin(), sHtml.end(), isStray))
        return Walker(sHtml).run();
    std::string sClean;
    sClean.reserve(sHtml.size());
    // Removal comes before the walk so that tag names are matched in their final form: a control
    // character inside "script" would otherwise split the name.
    std::remove_copy_if(sHtml.begin(), sHtml.end(), std::back_inserter(sClean), isStray);
    return Walker(sClean).run();
}

namespace {

// The text of a body, tags removed and white space folded; with sImage set, each image
// stands there as that text.
std::string textOf(const std::string& sHtml, const char* sImage)
{
    // Inline markup is no break in the text ("<b>Q</b>Timer" reads "QTimer"); any other
    // tag is (a paragraph, a cell, an image).
    static const char* const inlineTags[] = {"a", "abbr", "b", "big", "cite", "code", "del", "em", "font", "i",
                                             "ins", "kbd", "mark", "q", "s", "samp", "small", "span", "strike",
                                             "strong", "sub", "sup", "tt", "u", "var"};
    const auto isInline = [](const std::string& sName) {
        return std::find(std::begin(inlineTags), std::end(inlineTags), sName) != std::end(inlineTags);
    };
    std::string sText;
    bool bInTag = false;
    for (size_t i = 0; i < sHtml.size(); ++i) {
        const char c = sHtml[i];
        if (c == '<') {
            bInTag = true;
            const bool bEnd = i + 1 < sHtml.size() && sHtml[i + 1] == '/';
            std::string sName;
            for (size_t nName = bEnd ? i + 2 : i + 1;
                 nName < sHtml.size() && std::isalnum(static_cast<unsigned char>(sHtml[nName])); ++nName)
                sName.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(sHtml[nName]))));
            if (!isInline(sName))
                sText.push_back(' ');
            if (sImage && !bEnd && sName == "img")
                sText.append(sImage).push_back(' ');
        } else if (c == '>') {
            bInTag = false;
        } else if (!bInTag) {
            sText.push_back(c);
        }
    }
    std::string sDecoded;
    decodeEntities(sText, sDecoded);
    // Runs of white space as one blank; a no-break space is a blank too.
    std::string sFolded;
    bool bSpace = true;
    for (size_t i = 0; i < sDecoded.size(); ++i) {
        const char c = sDecoded[i];
        const bool bNoBreak = c == '\xc2' && i + 1 < sDecoded.size() && sDecoded[i + 1] == '\xa0';
        const bool bIsSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || bNoBreak;
        if (bNoBreak)
            ++i;
        if (bIsSpace && bSpace)
            continue;
        if (bIsSpace)
            sFolded.push_back(' ');
        else
            sFolded.push_back(c);
        bSpace = bIsSpace;
    }
    return KXServerText::trimmed(sFolded);
}

} // namespace

std::string KXHtmlSanitizer::plainText(const std::string& sHtml)
{
    return textOf(sHtml, nullptr);
}

std::string KXHtmlSanitizer::previewText(const std::string& sHtml)
{
    return textOf(sHtml, ImageMark);
}
