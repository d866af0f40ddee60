/*
 * Writes JSON text token by token into m_text. Openers and values first call separate(), which
 * puts the comma unless a key was just written or the container is still empty; m_first holds that
 * state as one flag per open container, so each begin needs its end. Strings are scanned eight
 * bytes at a time and copied in plain stretches. With a sink set, flush() hands the text over
 * between rows and goes on with an empty string.
 */
#include "server/kxjsonwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

KXJsonWriter& KXJsonWriter::beginObject()
{
    separate();
    m_text.push_back('{');
    m_first.push_back(true);
    return *this;
}

KXJsonWriter& KXJsonWriter::endObject()
{
    m_text.push_back('}');
    // Needs an open container, as pop_back on an empty m_first is undefined. The parent's flag was
    // already cleared by the opener, so the next sibling gets its comma.
    m_first.pop_back();
    return *this;
}

KXJsonWriter& KXJsonWriter::beginArray()
{
    separate();
    m_text.push_back('[');
    m_first.push_back(true);
    return *this;
}

KXJsonWriter& KXJsonWriter::endArray()
{
    m_text.push_back(']');
    m_first.pop_back();
    return *this;
}

KXJsonWriter& KXJsonWriter::value(std::string_view sValue)
{
    separate();
    m_text.push_back('"');
    appendEscaped(m_text, sValue);
    m_text.push_back('"');
    return *this;
}

KXJsonWriter& KXJsonWriter::value(int64_t nValue)
{
    separate();
    m_text.append(std::to_string(nValue));
    return *this;
}

KXJsonWriter& KXJsonWriter::value(bool bValue)
{
    separate();
    m_text.append(bValue ? "true" : "false");
    return *this;
}

KXJsonWriter& KXJsonWriter::null()
{
    separate();
    m_text.append("null");
    return *this;
}

KXJsonWriter& KXJsonWriter::rawValue(const std::string& sJson)
{
    separate();
    m_text.append(sJson);
    return *this;
}

namespace {

const uint64_t EveryByte = 0x0101010101010101ULL;

// Whether one of the eight bytes is below 0x20, '"' or '\\' (exact for the word as a whole).
bool needsEscape(uint64_t nWord)
{
    const uint64_t nHigh = EveryByte * 0x80;
    // A byte 0x0A minus 0x20 gives 0xEA, whose high bit marks it; ~nWord drops bytes from 0x80 up,
    // so UTF-8 text passes. A borrow can mark a neighbour wrongly, but only when a lower byte is
    // truly a match.
    const uint64_t nBelow = (nWord - EveryByte * 0x20) & ~nWord & nHigh;
    const uint64_t nQuote = nWord ^ (EveryByte * '"');
    const uint64_t nBackslash = nWord ^ (EveryByte * '\\');
    return (nBelow | ((nQuote - EveryByte) & ~nQuote & nHigh) | ((nBackslash - EveryByte) & ~nBackslash & nHigh)) != 0;
}

} // namespace

bool KXJsonWriter::isPlain(std::string_view sValue)
{
    const char* p = sValue.data();
    const size_t n = sValue.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t nWord;
        std::memcpy(&nWord, p + i, 8);
        if (needsEscape(nWord))
            return false;
    }
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

void KXJsonWriter::appendEscaped(std::string& sOut, std::string_view sValue)
{
    const char* p = sValue.data();
    const size_t n = sValue.size();
    // Everything before nRun is already in sOut. For ab"cd the quote at 2 appends ab and its
    // escape, nRun becomes 3, and the last append adds cd.
    size_t nRun = 0;
    size_t i = 0;
    while (i < n) {
        // Plain text goes by eight bytes at a time; a word with a special byte is looked
        // at byte by byte.
        while (i + 8 <= n) {
            uint64_t nWord;
            std::memcpy(&nWord, p + i, 8);
            if (needsEscape(nWord))
                break;
            i += 8;
        }
        // Covers the word that stopped the scan, or a tail under eight bytes; then the fast scan
        // resumes.
        const size_t nStop = std::min(n, i + 8);
        for (; i < nStop; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            // Plain stretches go in one append; only the rare special character is spelled out.
            sOut.append(p + nRun, i - nRun);
            nRun = i + 1;
            switch (c) {
            case '"': sOut.append("\\\""); break;
            case '\\': sOut.append("\\\\"); break;
            case '\n': sOut.append("\\n"); break;
            case '\r': sOut.append("\\r"); break;
            case '\t': sOut.append("\\t"); break;
            case '\b': sOut.append("\\b"); break;
            case '\f': sOut.append("\\f"); break;
            default: {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                sOut.append(buffer);
            }
            }
        }
    }
    sOut.append(p + nRun, n - nRun);
}

void KXJsonWriter::setSink(std::function<bool(const std::string&)> sink, size_t nFirst, size_t nNext)
{
    m_sink = std::move(sink);
    m_flushAt = nFirst;
    m_flushEvery = nNext;
}

bool KXJsonWriter::flush()
{
    // A refusal is final: the sink is not called again and the text stays in m_text.
    if (m_sinkFailed || !m_sink(m_text)) {
        m_sinkFailed = true;
        return false;
    }
    // Counted before the clear, so that written() keeps its total.
    m_handedOver += m_text.size();
    m_text.clear();
    m_flushAt = m_flushEvery;
    return true;
}
