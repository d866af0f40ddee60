/*
 * Turns a search text into literal query strings and marks its occurrences in HTML. Text is
 * decoded to code points and folded one to one, so an index found in the folded copy addresses the
 * same character in the original, which is what gets printed. highlight() marks a whole text,
 * while snippet() first shortens it, collapses whitespace and picks a window; both end in
 * markRange(). Escaping comes last, piece by piece, so matching sees the plain text.
 */
#include "server/kxsearchtext.h"

#include "server/kxservertext.h"

#include <QChar>
#include <QString>
#include <QVector>

#include <algorithm>

namespace {

using CodePoints = QVector<uint>;

CodePoints codePoints(const std::string& sText)
{
    return QString::fromStdString(sText).toUcs4();
}

CodePoints folded(const CodePoints& text)
{
    CodePoints out(text);
    for (uint& c : out)
        c = QChar::toCaseFolded(c);
    return out;
}

// Start of the next occurrence of needle in text at or after nFrom; -1 when none.
int findFolded(const CodePoints& text, const CodePoints& needle, int nFrom)
{
    // An empty needle would match at once with length 0, and the loop in markRange() would never
    // advance.
    if (needle.isEmpty())
        return -1;
    for (int i = nFrom; i + needle.size() <= text.size(); ++i) {
        int k = 0;
        while (k < needle.size() && text[i + k] == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return -1;
}

void appendEscaped(std::string& sOut, const CodePoints& text, int nFrom, int nTo)
{
    if (nTo <= nFrom)
        return;
    const QString sPart = QString::fromUcs4(text.constData() + nFrom, nTo - nFrom);
    sOut += KXSearchText::htmlEscape(sPart.toStdString());
}

// text[nFrom, nTo) escaped, with the occurrences of the folded needle marked.
std::string markRange(const CodePoints& text, const CodePoints& foldedText, const CodePoints& foldedNeedle,
                      int nFrom, int nTo)
{
    std::string sOut;
    int nAt = nFrom;
    // The search resumes after each hit, so marks don't overlap: "aa" in "aaa" is marked once, at
    // 0. A hit reaching past nTo ends the loop, and its part inside the range is written unmarked.
    for (int nHit = findFolded(foldedText, foldedNeedle, nAt); nHit >= 0 && nHit + foldedNeedle.size() <= nTo;
         nHit = findFolded(foldedText, foldedNeedle, nAt)) {
        appendEscaped(sOut, text, nAt, nHit);
        sOut += "<em>";
        appendEscaped(sOut, text, nHit, nHit + foldedNeedle.size());
        sOut += "</em>";
        nAt = nHit + foldedNeedle.size();
    }
    appendEscaped(sOut, text, nAt, nTo);
    return sOut;
}

bool isSpace(uint c)
{
    return QChar::isSpace(c);
}

CodePoints collapseSpaces(const CodePoints& text)
{
    CodePoints out;
    out.reserve(text.size());
    for (uint c : text) {
        if (isSpace(c)) {
            // Dropping a space at the start or after another space leaves at most one to remove at
            // the end.
            if (!out.isEmpty() && out.last() != ' ')
                out.append(' ');
        } else {
            out.append(c);
        }
    }
    while (!out.isEmpty() && out.last() == ' ')
        out.removeLast();
    return out;
}

} // namespace

std::string KXSearchText::ftsPhrase(const std::string& sText)
{
    std::string sOut = "\"";
    for (char c : sText) {
        // FTS5 reads a doubled quote inside a string as one literal quote: a"b becomes "a""b".
        if (c == '"')
            sOut.push_back('"');
        sOut.push_back(c);
    }
    sOut.push_back('"');
    return sOut;
}

std::string KXSearchText::likeContains(const std::string& sText)
{
    return KXServerText::likePattern(sText);
}

std::string KXSearchText::htmlEscape(const std::string& sText)
{
    std::string sOut;
    sOut.reserve(sText.size());
    // Going byte by byte works for UTF-8: the bytes of multi-byte characters are 0x80 or above and
    // never equal these five.
    for (char c : sText) {
        switch (c) {
        case '&': sOut += "&amp;"; break;
        case '<': sOut += "&lt;"; break;
        case '>': sOut += "&gt;"; break;
        case '"': sOut += "&quot;"; break;
        case '\'': sOut += "&#39;"; break;
        default: sOut.push_back(c);
        }
    }
    return sOut;
}

std::string KXSearchText::highlight(const std::string& sText, const std::string& sNeedle)
{
    const CodePoints text = codePoints(sText);
    return markRange(text, folded(text), folded(codePoints(sNeedle)), 0, text.size());
}

std::string KXSearchText::snippet(const std::string& sBody, const std::string& sNeedle)
{
    // A match far into a very long body gives the body's beginning instead: a hit costs
    // no more than this much text.
    const size_t nLookAt = 256 * 1024;
    size_t nCut = std::min(sBody.size(), nLookAt);
    // sBody[nCut] is the first byte left out. While it is a continuation byte the cut would split
    // a character, so it moves back to the lead byte.
    while (nCut < sBody.size() && nCut > 0 && (static_cast<unsigned char>(sBody[nCut]) & 0xc0) == 0x80)
        --nCut;
    const CodePoints text = collapseSpaces(codePoints(sBody.substr(0, nCut)));
    const CodePoints foldedText = folded(text);
    const CodePoints foldedNeedle = folded(codePoints(sNeedle));
    const int nLength = static_cast<int>(SnippetLength);
    const int nHit = findFolded(foldedText, foldedNeedle, 0);
    // Some context before the match, the start moved to a word's beginning close by.
    int nFrom = 0;
    // With SnippetLength 120 the window moves only for a hit past 42. A hit at 100 puts the start
    // at 70, and the scan tries 70 down to 59 for a word's beginning; with none there it stays at
    // 70.
    if (nHit > nLength / 4 + 12) {
        nFrom = nHit - nLength / 4;
        for (int i = nFrom; i > 0 && i > nFrom - 12; --i) {
            if (text[i - 1] == ' ') {
                nFrom = i;
                break;
            }
        }
    }
    int nTo = std::min<int>(text.size(), nFrom + nLength);
    // A needle too long for the window widens it to the hit's end, since markRange() marks only
    // whole hits.
    if (nHit >= 0)
        nTo = std::max<int>(nTo, std::min<int>(text.size(), nHit + foldedNeedle.size()));
    std::string sOut = nFrom > 0 ? "\u2026" : "";
    sOut += markRange(text, foldedText, foldedNeedle, nFrom, nTo);
    if (nTo < text.size())
        sOut += "\u2026";
    return sOut;
}
