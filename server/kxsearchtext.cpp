/*
 * Produces the escaped HTML that shows a hit, with each place of a query term inside em marks. The
 * text is decoded to characters, and the terms are looked up in a folded copy of the same length,
 * so a Place found there indexes the unfolded text directly. placesIn sorts the places, an order
 * that both markRange and bestStart rely on. highlight marks the whole text, while snippet first
 * collapses blanks and cuts a stretch chosen by bestStart.
 */
#include "server/kxsearchtext.h"

#include "server/kxsearchmatch.h"
#include "server/kxsearchquery.h"

#include <algorithm>
#include <utility>

using KXSearchTokens::Chars;

namespace {

// A term's place: [from, to) in characters, and which term.
struct Place {
    int from;
    int to;
    size_t term;
    // At the same start the longer place sorts first: [5,13) comes before [5,9), so markRange
    // opens with the longer one and takes the other in.
    bool operator<(const Place& other) const { return from != other.from ? from < other.from : to > other.to; }
};

Chars foldedCopy(const Chars& text)
{
    Chars out(text);
    for (char32_t& c : out)
        c = KXSearchTokens::fold(c);
    return out;
}

std::vector<Place> placesIn(const Chars& folded, const KXSearchQuery& query)
{
    std::vector<Place> places;
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < query.terms().size(); ++i) {
        const KXSearchQuery::Term& term = query.terms()[i];
        KXSearchMatch::occurrences(term, folded, offsets);
        for (uint32_t nOffset : offsets)
            places.push_back(Place{int(nOffset), int(nOffset + term.chars.size()), i});
    }
    // The loop above appends term by term; sorting mixes the terms into text order.
    std::sort(places.begin(), places.end());
    return places;
}

void appendEscaped(std::string& sOut, const Chars& text, int nFrom, int nTo)
{
    if (nTo > nFrom)
        sOut += KXSearchText::htmlEscape(KXSearchTokens::utf8(text.data() + nFrom, size_t(nTo - nFrom)));
}

// text[nFrom, nTo) escaped, with the places wholly inside it marked (overlapping places
// as one mark).
std::string markRange(const Chars& text, const std::vector<Place>& places, int nFrom, int nTo)
{
    std::string sOut;
    int nAt = nFrom;
    size_t i = 0;
    while (i < places.size()) {
        // This also drops places that begin inside a mark already written, since nAt stands at
        // that mark's end.
        if (places[i].from < nAt || places[i].to > nTo) {
            ++i;
            continue;
        }
        const int nStart = places[i].from;
        int nEnd = places[i].to;
        size_t k = i + 1;
        // Places that overlap, or of other terms one blank apart (terms as typed), are one
        // mark.
        for (; k < places.size(); ++k) {
            // Terms "red" and "car" in "red car" stand at [0,3) and [4,7): 4 is 3 + 1 and text[3]
            // is a blank, so one mark covers [0,7). The position test comes first and keeps
            // text[nEnd] within the text.
            const bool bTyped = places[k].term != places[k - 1].term && places[k].from == nEnd + 1
                                && text[size_t(nEnd)] == U' ';
            // Places that merely touch (from equal to nEnd) stay separate marks.
            const bool bJoins = places[k].from < nEnd || bTyped;
            if (!bJoins || places[k].to > nTo)
                break;
            // A place nested in a longer one ends earlier, so the end must not move back.
            nEnd = std::max(nEnd, places[k].to);
        }
        appendEscaped(sOut, text, nAt, nStart);
        sOut += "<em>";
        appendEscaped(sOut, text, nStart, nEnd);
        sOut += "</em>";
        nAt = nEnd;
        i = k;
    }
    appendEscaped(sOut, text, nAt, nTo);
    return sOut;
}

Chars collapseSpaces(const Chars& text)
{
    Chars out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (KXSearchTokens::kindOf(c) == KXSearchTokens::Kind::Blank) {
            if (!out.empty() && out.back() != U' ')
                out.push_back(U' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == U' ')
        out.pop_back();
    return out;
}

// Where the snippet's stretch starts: the first place from which nLength characters
// hold the most distinct terms; -1 when the text holds none.
int bestStart(const std::vector<Place>& places, size_t nTerms, int nLength)
{
    if (places.empty())
        return -1;
    std::vector<int> inWindow(nTerms, 0);
    int nDistinct = 0;
    int nBest = -1;
    int nBestDistinct = 0;
    size_t nLast = 0;
    for (size_t nFirst = 0; nFirst < places.size(); ++nFirst) {
        // nLast only moves forward. With nLength 120 and different terms at [0,4), [100,104) and
        // [150,154), the window from 0 counts two and so does the one from 100; the strict
        // comparison below keeps 0.
        while (nLast < places.size() && places[nLast].to <= places[nFirst].from + nLength) {
            if (inWindow[places[nLast].term]++ == 0)
                ++nDistinct;
            ++nLast;
        }
        if (nDistinct > nBestDistinct) {
            nBestDistinct = nDistinct;
            nBest = places[nFirst].from;
        }
        // nLast beyond nFirst means this place was counted, so it leaves the window with its
        // start.
        if (nLast > nFirst && --inWindow[places[nFirst].term] == 0)
            --nDistinct;
    }
    // When no single place fits into nLength, the first one is still the start.
    return nBest >= 0 ? nBest : places.front().from;
}

} // namespace

std::string KXSearchText::htmlEscape(const std::string& sText)
{
    std::string sOut;
    sOut.reserve(sText.size());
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

std::string KXSearchText::highlight(const std::string& sText, const KXSearchQuery& query)
{
    const Chars text = KXSearchTokens::decoded(sText);
    return markRange(text, placesIn(foldedCopy(text), query), 0, int(text.size()));
}

std::string KXSearchText::snippet(const std::string& sBody, const KXSearchQuery& query)
{
    // A match far into a very long body gives the body's beginning instead: a hit costs
    // no more than this much text.
    const size_t nLookAt = 256 * 1024;
    size_t nCut = std::min(sBody.size(), nLookAt);
    // Steps back to the first byte of a character, so the cut never splits one: if a three-byte
    // character begins at 262143, the cut moves there from 262144.
    while (nCut < sBody.size() && nCut > 0 && (static_cast<unsigned char>(sBody[nCut]) & 0xc0) == 0x80)
        --nCut;
    const Chars text = collapseSpaces(KXSearchTokens::decoded(sBody.substr(0, nCut)));
    const std::vector<Place> places = placesIn(foldedCopy(text), query);
    const int nLength = static_cast<int>(SnippetLength);
    const int nHit = bestStart(places, query.terms().size(), nLength);
    // Some context before the stretch, the start moved to a word's beginning close by.
    int nFrom = 0;
    // With nLength 120, a hit up to 42 shows the text from its beginning. A hit at 100 gives 70,
    // and the loop looks back as far as 59 for a word's beginning; finding none, it stays at 70.
    if (nHit > nLength / 4 + 12) {
        nFrom = nHit - nLength / 4;
        for (int i = nFrom; i > 0 && i > nFrom - 12; --i) {
            if (text[size_t(i) - 1] == U' ') {
                nFrom = i;
                break;
            }
        }
    }
    int nTo = std::min<int>(int(text.size()), nFrom + nLength);
    if (nHit >= 0) {
        for (const Place& place : places) {
            // markRange leaves out places that run past nTo, so the stretch grows to hold the
            // whole term it was chosen for.
            if (place.from == nHit)
                nTo = std::max(nTo, std::min<int>(int(text.size()), place.to));
        }
    }
    std::string sOut = nFrom > 0 ? "\u2026" : "";
    sOut += markRange(text, places, nFrom, nTo);
    if (nTo < int(text.size()))
        sOut += "\u2026";
    return sOut;
}
