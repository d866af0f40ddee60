/*
 * Decodes and checks request text and turns numbers and times into text; the only state kept
 * between calls is each thread's last formatted date. parseForm splits the raw text first and
 * decodes afterwards, passing each key and value through percentDecode and then isValidUtf8.
 * Functions that can refuse their input return false, and what they left in the output argument is
 * then not a result. The string form of formatTime wraps the buffer form, which takes its date
 * part from writeDate.
 */
#include "server/kxservertext.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Gives -1 for anything but a hex digit, so callers must test for a negative value before
// combining digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// sOut is cleared before sIn is read, so the two must be different strings. The result is raw
// bytes: "%00" or "%ff" decode without complaint, and UTF-8 is left for the caller to check.
bool KXServerText::percentDecode(const std::string& sIn, std::string& sOut, bool bPlusIsSpace)
{
    sOut.clear();
    sOut.reserve(sIn.size());
    for (size_t i = 0; i < sIn.size(); ++i) {
        const char c = sIn[i];
        if (c == '%') {
            // Both digits must exist: in "%41" the last one is at index 2 of 3 characters, while
            // "%4" ends too early.
            if (i + 2 >= sIn.size())
                return false;
            const int nHigh = hexValue(sIn[i + 1]);
            const int nLow = hexValue(sIn[i + 2]);
            if (nHigh < 0 || nLow < 0)
                return false;
            sOut.push_back(static_cast<char>(nHigh * 16 + nLow));
            i += 2;
        } else if (c == '+' && bPlusIsSpace) {
            sOut.push_back(' ');
        } else {
            sOut.push_back(c);
        }
    }
    return true;
}

bool KXServerText::parseForm(const std::string& sText, Params& params)
{
    size_t nPos = 0;
    // The last pair sets nPos to size + 1, which ends the loop; a text ending in '&' gives one
    // more, empty pair, which is skipped.
    while (nPos <= sText.size()) {
        size_t nEnd = sText.find('&', nPos);
        if (nEnd == std::string::npos)
            nEnd = sText.size();
        const std::string sPair = sText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (sPair.empty())
            continue;
        // Only the first '=' separates, so "a=b=c" gives the key "a" and the value "b=c". Without
        // one, substr takes the whole pair as the key and the value stays empty.
        const size_t nEq = sPair.find('=');
        std::string sKey, sValue;
        if (!percentDecode(sPair.substr(0, nEq), sKey, true))
            return false;
        if (nEq != std::string::npos && !percentDecode(sPair.substr(nEq + 1), sValue, true))
            return false;
        if (!isValidUtf8(sKey) || !isValidUtf8(sValue))
            return false;
        // emplace leaves an existing key alone, including one that was in params before the call.
        // Pairs stored before a later one fails stay there too.
        params.emplace(std::move(sKey), std::move(sValue));
    }
    return true;
}

// Reads the lead byte for the number of continuation bytes, gathers the code point from six bits
// of each, then checks its range. Empty text is valid.
bool KXServerText::isValidUtf8(const std::string& sText)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(sText.data());
    const size_t n = sText.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        size_t nExtra = 0;
        uint32_t nCode = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            nExtra = 1;
            nCode = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            nExtra = 2;
            nCode = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            nExtra = 3;
            nCode = c & 0x07;
        } else {
            return false;
        }
        // The sequence must end inside the text; this test keeps the loop below from reading past
        // it.
        if (i + nExtra >= n)
            return false;
        for (size_t k = 1; k <= nExtra; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            nCode = (nCode << 6) | (p[i + k] & 0x3f);
        }
        // Smallest code point that needs each length. C0 80 has the right bit pattern but decodes
        // to 0, below 0x80, so this overlong form is refused, as are surrogates and values above
        // U+10FFFF.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (nCode < minimum[nExtra] || nCode > 0x10ffff || (nCode >= 0xd800 && nCode <= 0xdfff))
            return false;
        i += nExtra + 1;
    }
    return true;
}

// Counts code points by skipping continuation bytes (10xxxxxx), so "é", stored as C3 A9, counts as
// 1. Broken UTF-8 is not detected here.
size_t KXServerText::utf8Length(const std::string& sText)
{
    size_t nCount = 0;
    for (unsigned char c : sText) {
        if ((c & 0xc0) != 0x80)
            ++nCount;
    }
    return nCount;
}

bool KXServerText::hasControlChars(const std::string& sText)
{
    // The bytes are taken as unsigned: as a signed char, a UTF-8 byte from 0x80 up would be
    // negative and pass for a control character.
    for (unsigned char c : sText) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

std::string KXServerText::controlsAsBlanks(std::string sText)
{
    for (char& c : sText) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return sText;
}

std::string KXServerText::trimmed(const std::string& sText)
{
    const char* sSpace = " \t\r\n\f\v";
    const size_t nFirst = sText.find_first_not_of(sSpace);
    // Text of nothing but white space has no first character to keep, and substr would throw on
    // npos.
    if (nFirst == std::string::npos)
        return std::string();
    const size_t nLast = sText.find_last_not_of(sSpace);
    return sText.substr(nFirst, nLast - nFirst + 1);
}

std::string KXServerText::asciiLower(std::string sText)
{
    for (char& c : sText) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return sText;
}

std::string KXServerText::likePattern(const std::string& sText)
{
    // The outer '%' are added unescaped and so stay wildcards: "50%" becomes "%50\%%". Empty text
    // gives "%%", which matches every non-null value.
    std::string sPattern = "%";
    for (char c : sText) {
        if (c == '%' || c == '_' || c == '\\')
            sPattern.push_back('\\');
        sPattern.push_back(c);
    }
    sPattern.push_back('%');
    return sPattern;
}

bool KXServerText::toInt64(const std::string& sText, int64_t& nValue)
{
    // At most 19 characters, sign included; the largest int64, 9223372036854775807, has exactly
    // 19.
    if (sText.empty() || sText.size() > 19)
        return false;
    size_t i = (sText[0] == '-') ? 1 : 0;
    if (i == sText.size())
        return false;
    for (; i < sText.size(); ++i) {
        if (sText[i] < '0' || sText[i] > '9')
            return false;
    }
    // strtoll reports overflow only through errno and never resets it, so it is cleared first.
    // 9999999999999999999 passes the digit check but is refused here, with nValue already set to
    // the largest value.
    errno = 0;
    nValue = std::strtoll(sText.c_str(), nullptr, 10);
    return errno == 0;
}

int64_t KXServerText::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string KXServerText::formatTime(int64_t nMs)
{
    char text[TimeChars];
    // The buffer has no terminating zero, so the returned length delimits the text; a length of 0
    // gives the empty string.
    return std::string(text, formatTime(nMs, text));
}

namespace {

// "00" … "99": two digits in one copy.
const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// nValue must be 0 to 99; it indexes the table directly.
void putPair(char* pOut, int nValue)
{
    std::memcpy(pOut, DigitPairs + 2 * nValue, 2);
}

// "yyyy-MM-ddT" of a day since the epoch (proleptic Gregorian); false outside the
// years 0 to 9999.
bool writeDate(int64_t nDays, char* pOut)
{
    // Counts days from 0000-03-01 instead of 1970-01-01. With years starting in March the leap day
    // comes last, so month lengths follow one formula.
    const int64_t z = nDays + 719468;
    // 400 years are always 146097 days. Division truncates toward zero, so negative days are
    // shifted first to round down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Year within the 400, with the leap days taken out. Day 0 has z = 719468, era 4 and doe
    // 135080, which gives yoe 369, doy 306 and mp 10: the 1st of January.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int nDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int nMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year that began before them, so they add one: 369 +
    // 1600 + 1 = 1970.
    const int64_t nYear = yoe + era * 400 + (nMonth <= 2 ? 1 : 0);
    if (nYear < 0 || nYear > 9999)
        return false;
    putPair(pOut, static_cast<int>(nYear / 100));
    putPair(pOut + 2, static_cast<int>(nYear % 100));
    pOut[4] = '-';
    putPair(pOut + 5, nMonth);
    pOut[7] = '-';
    putPair(pOut + 8, nDay);
    pOut[10] = 'T';
    return true;
}

} // namespace

size_t KXServerText::formatTime(int64_t nMs, char* pOut)
{
    // Arithmetic rather than gmtime/printf: a listing writes two times for every row.
    int64_t nSeconds = nMs / 1000;
    int nMillis = static_cast<int>(nMs % 1000);
    // Before 1970 the remainder is negative, so one second is borrowed: -1 ms becomes second -1
    // and 999 ms. The day split below does the same, giving 1969-12-31T23:59:59.999Z.
    if (nMillis < 0) {
        nMillis += 1000;
        --nSeconds;
    }
    int64_t nDays = nSeconds / 86400;
    int nRest = static_cast<int>(nSeconds % 86400);
    if (nRest < 0) {
        nRest += 86400;
        --nDays;
    }
    // The rows of one listing fall on few days: the thread keeps its last day's text.
    struct Day {
        // No millisecond time divides down to this day number, so the first call on a thread
        // always computes its date.
        int64_t days = std::numeric_limits<int64_t>::min();
        bool valid = false;
        char text[11] = {};
    };
    thread_local Day last;
    if (nDays != last.days) {
        // A day out of range is remembered as well, so repeating it is refused without another
        // calculation.
        last.valid = writeDate(nDays, last.text);
        last.days = nDays;
    }
    if (!last.valid)
        return 0;
    std::memcpy(pOut, last.text, sizeof last.text);
    putPair(pOut + 11, nRest / 3600);
    pOut[13] = ':';
    putPair(pOut + 14, nRest / 60 % 60);
    pOut[16] = ':';
    putPair(pOut + 17, nRest % 60);
    pOut[19] = '.';
    pOut[20] = static_cast<char>('0' + nMillis / 100);
    putPair(pOut + 21, nMillis % 100);
    pOut[23] = 'Z';
    return TimeChars;
}

// Uses a unit only when it divides evenly, so no limit is shown rounded: 1536 stays "1536 bytes".
// The lower bounds keep 0 from reading as "0 MiB".
std::string KXServerText::byteSize(uint64_t nBytes)
{
    const uint64_t nKiB = 1024, nMiB = 1024 * 1024;
    if (nBytes >= nMiB && nBytes % nMiB == 0)
        return std::to_string(nBytes / nMiB) + " MiB";
    if (nBytes >= nKiB && nBytes % nKiB == 0)
        return std::to_string(nBytes / nKiB) + " KiB";
    return std::to_string(nBytes) + " bytes";
}

std::string KXServerText::digest(const std::string& sText)
{
    // FNV-1a's offset basis; each byte is XORed in before the multiplication by the prime, which
    // wraps modulo 2^64 by design.
    uint64_t nHash = 14695981039346656037ull;
    for (const unsigned char c : sText)
        nHash = (nHash ^ c) * 1099511628211ull;
    char sHex[17];
    std::snprintf(sHex, sizeof sHex, "%016llx", static_cast<unsigned long long>(nHash));
    return std::string(sHex);
}
