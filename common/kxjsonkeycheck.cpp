#include "common/kxjsonkeycheck.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// One open object or array. An object remembers the names it had: a few in a list, a
// set once there are many (a hostile object of 100,000 names stays linear).
struct Frame {
    static constexpr size_t FewNames = 16;

    bool object = false;
    bool expectName = false;
    std::vector<std::string_view> names;
    std::unique_ptr<std::unordered_set<std::string_view>> many;
    // A deque, because the views in names and many point into these strings: push_back leaves
    // existing elements where they are, while a growing vector would move them.
    std::deque<std::string> decoded;  // names that held escapes, as the reader reads them

    // Frames are reused, so everything the last container left must go, above all many, whose
    // presence sends add() to the set.
    void reset(bool bObject)
    {
        object = bObject;
        expectName = bObject;
        names.clear();
        many.reset();
        decoded.clear();
    }

    // False when the object had the name already.
    bool add(std::string_view sName)
    {
        if (many)
            return many->insert(sName).second;
        for (const std::string_view& seen : names) {
            if (seen == sName)
                return false;
        }
        names.push_back(sName);
        // The 17th name moves all of them to the set; from then on the list stays empty and only
        // the set is asked.
        if (names.size() > FewNames) {
            many = std::make_unique<std::unordered_set<std::string_view>>(names.begin(), names.end());
            names.clear();
        }
        return true;
    }
};

// Position of the quote that closes the string opened at nOpen, or npos.
size_t closingQuote(std::string_view sText, size_t nOpen)
{
    for (size_t nAt = nOpen + 1; nAt < sText.size(); ++nAt) {
        const void* pQuote = std::memchr(sText.data() + nAt, '"', sText.size() - nAt);
        if (!pQuote)
            return std::string_view::npos;
        const size_t nQuote = size_t(static_cast<const char*>(pQuote) - sText.data());
        // An odd run of backslashes escapes the quote, an even run is itself escaped pairs: \"
        // goes on, \\" closes. The count stops at the opening quote.
        size_t nSlashes = 0;
        while (nQuote - nSlashes > nOpen + 1 && sText[nQuote - nSlashes - 1] == '\\')
            ++nSlashes;
        if (nSlashes % 2 == 0)
            return nQuote;
        nAt = nQuote;
    }
    return std::string_view::npos;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Needs four digits in either case, so 00e9 gives 233; after a failure nValue may hold a partial
// value.
bool readHex4(std::string_view sText, size_t nAt, unsigned& nValue)
{
    if (nAt + 4 > sText.size())
        return false;
    nValue = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int nDigit = hexDigit(sText[nAt + i]);
        if (nDigit < 0)
            return false;
        nValue = nValue * 16 + unsigned(nDigit);
    }
    return true;
}

// For example 0x65c5 becomes the three bytes e6 97 85. A lone surrogate half also takes the
// three-byte branch.
void appendUtf8(std::string& sOut, unsigned nCode)
{
    if (nCode < 0x80) {
        sOut.push_back(char(nCode));
    } else if (nCode < 0x800) {
        sOut.push_back(char(0xc0 | (nCode >> 6)));
        sOut.push_back(char(0x80 | (nCode & 0x3f)));
    } else if (nCode < 0x10000) {
        sOut.push_back(char(0xe0 | (nCode >> 12)));
        sOut.push_back(char(0x80 | ((nCode >> 6) & 0x3f)));
        sOut.push_back(char(0x80 | (nCode & 0x3f)));
    } else {
        sOut.push_back(char(0xf0 | (nCode >> 18)));
        sOut.push_back(char(0x80 | ((nCode >> 12) & 0x3f)));
        sOut.push_back(char(0x80 | ((nCode >> 6) & 0x3f)));
        sOut.push_back(char(0x80 | (nCode & 0x3f)));
    }
}

// A name's characters with its escapes decoded; false on a NUL or a broken escape.
bool decodeName(std::string_view sRaw, std::string& sName)
{
    sName.clear();
    for (size_t i = 0; i < sRaw.size(); ++i) {
        const char c = sRaw[i];
        if (c == '\0')
            return false;
        if (c != '\\') {
            sName.push_back(c);
            continue;
        }
        if (++i >= sRaw.size())
            return false;
        static const char plain[] = "\"\\/bfnrt";
        static const char meant[] = "\"\\/\b\f\n\r\t";
        const char* pPlain = std::strchr(plain, sRaw[i]);
        // strchr also finds the terminator when asked for a NUL, hence the test of *pPlain.
        if (pPlain && *pPlain) {
            sName.push_back(meant[pPlain - plain]);
            continue;
        }
        unsigned nCode = 0;
        if (sRaw[i] != 'u' || !readHex4(sRaw, i + 1, nCode))
            return false;
        // Leaves i on the last hex digit; the loop's own step then moves past it.
        i += 4;
        // A surrogate pair is one character; a lone half reads as itself.
        unsigned nLow = 0;
        if (nCode >= 0xd800 && nCode < 0xdc00 && i + 2 < sRaw.size() && sRaw[i + 1] == '\\' && sRaw[i + 2] == 'u'
            && readHex4(sRaw, i + 3, nLow) && nLow >= 0xdc00 && nLow < 0xe000) {
            nCode = 0x10000 + ((nCode - 0xd800) << 10) + (nLow - 0xdc00);
            i += 6;
        }
        if (nCode == 0)
            return false;
        appendUtf8(sName, nCode);
    }
    return true;
}

} // namespace

bool KXJsonKeyCheck::isSafe(std::string_view sText)
{
    // Kept between calls on a thread to reuse its memory. Old frames may hold views into earlier
    // texts, so a frame is reset before it is read.
    thread_local std::vector<Frame> stack;
    size_t nDepth = 0;
    std::string sDecoded;
    for (size_t nAt = 0; nAt < sText.size(); ++nAt) {
        const char c = sText[nAt];
        switch (c) {
        case '{':
        case '[':
            // 1,024 open containers pass, the next one is refused.
            if (nDepth >= size_t(MaxDepth))
                return false;
            if (stack.size() <= nDepth)
                stack.emplace_back();
            stack[nDepth++].reset(c == '{');
            break;
        case '}':
        case ']':
            if (nDepth == 0 || stack[nDepth - 1].object != (c == '}'))
                return false;
            --nDepth;
            break;
        case ',':
            // In an array the flag stays false, so its strings are never taken for names.
            if (nDepth > 0 && stack[nDepth - 1].object)
                stack[nDepth - 1].expectName = true;
            break;
        case ':':
            if (nDepth > 0)
                stack[nDepth - 1].expectName = false;
            break;
        case '"': {
            const size_t nClose = closingQuote(sText, nAt);
            if (nClose == std::string_view::npos)
                return false;
            Frame* pFrame = nDepth > 0 ? &stack[nDepth - 1] : nullptr;
            if (pFrame && pFrame->object && pFrame->expectName) {
                const std::string_view sRaw = sText.substr(nAt + 1, nClose - nAt - 1);
                std::string_view sName = sRaw;
                if (sRaw.find('\\') != std::string_view::npos) {
                    if (!decodeName(sRaw, sDecoded))
                        return false;
                    // The view must point at the frame's own copy, since sDecoded is overwritten
                    // by the next escaped name.
                    pFrame->decoded.push_back(sDecoded);
                    sName = pFrame->decoded.back();
                } else if (sRaw.find('\0') != std::string_view::npos) {
                    return false;
                }
                if (!pFrame->add(sName))
                    return false;
                pFrame->expectName = false;
            }
            nAt = nClose;
            break;
        }
        default:
            break;
        }
    }
    return true;
}
