/*
 * Reads one page of a folder listing in a single pass over its JSON bytes, without building a
 * document tree. read() walks envelope, "data", "folders" and each folder, moving the shared
 * cursor m_p, and records the wanted members as offsets into the text. Strings are converted
 * later, when text() or json() is called for a member. Anything unusual, even if it is valid JSON,
 * makes read() return false, so that a general reader can take over. The results count only after
 * read() has returned true, and the next read() replaces them.
 */
#include "service/kxnotetreepagereader.h"

#include <cstring>

namespace {

// Values nested deeper than this inside a folder are left to the general reader.
const int kMaxDepth = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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

// Four hex digits at p (p + 4 <= end checked by the caller); -1 when they are not.
int hex4(const char* p)
{
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        n = n * 16 + h;
    }
    return n;
}

// Continuation bytes have the bit pattern 10xxxxxx.
bool isTail(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence of a non-ASCII character at p, 0 when it is
// not one. Overlong forms, surrogates, code points past U+10FFFF and noncharacters are
// refused: the general reader decides about those.
int utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    int n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if (!isTail(p[i]))
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x02 to 0x82 to 0x20AC,
        // the euro sign.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min catches overlong forms: E0 80 80 has a valid shape but gives cp 0, which is below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // The mask catches the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
        return 0;
    return n;
}

} // namespace

// The cursor and both limits point into the bytes of m_text, and recorded offsets count from
// m_begin.
KXNoteTreePageReader::KXNoteTreePageReader(const QByteArray& text, const QList<QByteArray>& keys)
    : m_text(text)
    , m_begin(m_text.constData())
    , m_end(m_text.constData() + m_text.size())
    , m_p(m_begin)
    , m_keys(keys)
{
}

bool KXNoteTreePageReader::read()
{
    // Everything is reset first, so read() can be called again. After a failure the lists may hold
    // part of a page.
    m_p = m_begin;
    m_members.clear();
    m_folders.clear();
    m_folderEnd.clear();
    m_total = 0;
    skipSpace();
    if (!readRoot())
        return false;
    skipSpace();
    // Nothing but white space may follow the root object, otherwise the text is refused.
    return m_p == m_end;
}

// An entry that was not an object gives null here and in membersEnd, so a loop between the two
// runs zero times. The pointers look into m_members and lose their validity with the next read().
// nFolder must be an existing index.
const KXNoteTreePageReader::Member* KXNoteTreePageReader::membersBegin(int nFolder) const
{
    const int first = m_folders.at(nFolder);
    return first < 0 ? nullptr : m_members.constData() + first;
}

const KXNoteTreePageReader::Member* KXNoteTreePageReader::membersEnd(int nFolder) const
{
    const int first = m_folders.at(nFolder);
    return first < 0 ? nullptr : m_members.constData() + m_folderEnd.at(nFolder);
}

// Expects a member recorded by a successful read(), because the escapes are decoded without
// checking bounds or digits again. A string without escapes takes the short way of one conversion.
QString KXNoteTreePageReader::text(const Member& member) const
{
    const char* p = m_begin + member.start;
    const char* const end = p + member.length;
    if (!member.escaped)
        return QString::fromUtf8(p, member.length);
    QString out;
    out.reserve(member.length);
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '\\')
            ++p;
        if (p > run)
            out += QString::fromUtf8(run, int(p - run));
        if (p >= end)
            break;
        // Checked by readString: a known escape, \u with four hex digits, and a high
        // surrogate always followed by its low one.
        const char e = p[1];
        p += 2;
        switch (e) {
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u':
            out += QChar(ushort(hex4(p)));
            p += 4;
            break;
        default: out += QLatin1Char(e); break; // " \ /
        }
    }
    return out;
}

// A string's offsets leave out its quotes, so the range is widened by one byte on both sides:
// start 11 and length 3 become mid(10, 5). Escapes stay as they were in the page.
QByteArray KXNoteTreePageReader::json(const Member& member) const
{
    const int start = member.type == String ? member.start - 1 : member.start;
    const int length = member.type == String ? member.length + 2 : member.length;
    return m_text.mid(start, length);
}

void KXNoteTreePageReader::skipSpace()
{
    while (m_p < m_end && isSpace(*m_p))
        ++m_p;
}

// Skips white space first and consumes c if it is there. On a mismatch the cursor stays at the
// unexpected character.
bool KXNoteTreePageReader::expect(char c)
{
    skipSpace();
    if (m_p >= m_end || *m_p != c)
        return false;
    ++m_p;
    return true;
}

// Checks a string fully and gives its range without the quotes; the cursor ends behind the closing
// quote. bEscaped tells text() whether decoding is needed. All checks on escapes and UTF-8 are
// made here, which text() relies on.
bool KXNoteTreePageReader::readString(int& nStart, int& nLength, bool& bEscaped)
{
    // At the opening quote.
    if (m_p >= m_end || *m_p != '"')
        return false;
    const char* p = ++m_p;
    bEscaped = false;
    for (;;) {
        // Plain characters are most of a page: skip them in one go.
        while (p < m_end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80
               && *p != '"' && *p != '\\')
            ++p;
        if (p >= m_end)
            return false;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        // JSON does not allow raw control characters inside a string.
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            const int n = utf8Length(reinterpret_cast<const unsigned char*>(p),
                                     reinterpret_cast<const unsigned char*>(m_end));
            if (n == 0)
                return false;
            p += n;
            continue;
        }
        // A backslash.
        bEscaped = true;
        if (m_end - p < 2)
            return false;
        const char e = p[1];
        if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            p += 2;
            continue;
        }
        // Six bytes are the backslash, the "u" and four digits; the length must be known before
        // hex4 reads them.
        if (e != 'u' || m_end - p < 6)
            return false;
        const int unit = hex4(p + 2);
        // A low surrogate may only follow a high one, so meeting it first refuses the string.
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        p += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Only a whole surrogate pair.
            if (m_end - p < 6 || p[0] != '\\' || p[1] != 'u')
                return false;
            const int low = hex4(p + 2);
            // hex4's -1 for bad digits is also below 0xDC00, so this test covers it.
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            p += 6;
        }
    }
    nStart = int(m_p - m_begin);
    nLength = int(p - m_p);
    m_p = p + 1;
    return true;
}

bool KXNoteTreePageReader::readName(int& nStart, int& nLength)
{
    bool bEscaped = false;
    if (!readString(nStart, nLength, bEscaped) || bEscaped)
        return false;
    return expect(':');
}

bool KXNoteTreePageReader::readNumber(Member& member)
{
    const char* p = m_p;
    if (p < m_end && *p == '-')
        ++p;
    const char* digits = p;
    // A leading zero must stand alone. For "012" the number ends after the 0, and the caller then
    // fails on the "1" where it expects a comma or a closing bracket.
    if (p < m_end && *p == '0') {
        ++p;
    } else if (p < m_end && *p >= '1' && *p <= '9') {
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    } else {
        return false;
    }
    const int nDigits = int(p - digits);
    bool bPlain = true;
    if (p < m_end && *p == '.') {
        bPlain = false;
        const char* frac = ++p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == frac)
            return false;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        bPlain = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        const char* exp = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == exp)
            return false;
    }
    // Whole numbers of up to 15 digits are exact as doubles. Any other number (a
    // fraction, an exponent, one out of a double's range) leaves the page to the
    // general reader, whose verdict on it counts.
    if (!bPlain || nDigits > 15)
        return false;
    qlonglong n = 0;
    for (const char* d = digits; d < p; ++d)
        n = n * 10 + (*d - '0');
    member.start = int(m_p - m_begin);
    member.length = int(p - m_p);
    member.type = Integer;
    // The cursor still stands at the number's first character here, so the sign can be read from
    // it; it must be moved afterwards.
    member.integer = *m_p == '-' ? -n : n;
    m_p = p;
    return true;
}

// Checks a value and moves past it without recording it. nDepth counts the nesting from the root:
// members of the root start at 1, those of "data" at 2, folder entries at 3 and folder members at
// 4. The limit keeps deeply nested input from exhausting the stack.
bool KXNoteTreePageReader::skipValue(int nDepth)
{
    skipSpace();
    if (m_p >= m_end || nDepth > kMaxDepth)
        return false;
    const char c = *m_p;
    if (c == '"') {
        int start = 0, length = 0;
        bool bEscaped = false;
        return readString(start, length, bEscaped);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++m_p;
        skipSpace();
        // Empty containers are handled before the loop, because the loop demands an element after
        // a comma and at the start. That is also why "[1,]" is refused.
        if (m_p < m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            if (c == '{') {
                skipSpace();
                int start = 0, length = 0;
                bool bEscaped = false;
                if (!readString(start, length, bEscaped) || !expect(':'))
                    return false;
            }
            if (!skipValue(nDepth + 1))
                return false;
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            return expect(close);
        }
    }
    for (const char* literal : {"true", "false", "null"}) {
        const size_t n = std::strlen(literal);
        // Matching the leading bytes is enough: in "nullx" the "x" is left over and the caller
        // refuses it.
        if (size_t(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0) {
            m_p += n;
            return true;
        }
    }
    Member number;
    // Skipped numbers obey readNumber's limits too, so a 0.5 in a member nobody asked for still
    // makes read() return false.
    return readNumber(number);
}

// The lengths are compared first, so memcmp does not read past the name.
bool KXNoteTreePageReader::isName(int nStart, int nLength, const char* name) const
{
    const size_t n = std::strlen(name);
    return size_t(nLength) == n && std::memcmp(m_begin + nStart, name, n) == 0;
}

bool KXNoteTreePageReader::readRoot()
{
    if (!expect('{'))
        return false;
    // Every name of the envelope once: a second "status" or "errCode" must not pass.
    QVector<QByteArray> names;
    bool bSuccess = false, bData = false;
    for (;;) {
        skipSpace();
        int start = 0, length = 0;
        if (!readName(start, length))
            return false;
        const QByteArray name(m_begin + start, length);
        if (names.contains(name))
            return false;
        names.append(name);
        skipSpace();
        // A status that is not exactly the plain string "SUCCESS" ends the reading at once, which
        // leaves failed answers to the general reader.
        if (name == "status") {
            int vStart = 0, vLength = 0;
            bool bEscaped = false;
            if (!readString(vStart, vLength, bEscaped) || bEscaped || !isName(vStart, vLength, "SUCCESS"))
                return false;
            bSuccess = true;
        } else if (name == "data") {
            if (!readData())
                return false;
            bData = true;
        } else if (!skipValue(1)) {
            return false;
        }
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            continue;
        }
        // "status" and "data" may come in either order, but both must have been seen. Folders may
        // thus be recorded before the status is known.
        return expect('}') && bSuccess && bData;
    }
}

bool KXNoteTreePageReader::readData()
{
    if (!expect('{'))
        return false;
    bool bFolders = false, bTotal = false;
    for (;;) {
        skipSpace();
        int start = 0, length = 0;
        if (!readName(start, length))
            return false;
        skipSpace();
        // A second "folders" would append to the first list and a second "total" would overwrite
        // the first, so both are refused. Other repeated names are skipped.
        if (isName(start, length, "folders")) {
            if (bFolders || !readFolders())
                return false;
            bFolders = true;
        } else if (isName(start, length, "total")) {
            Member total;
            // A total in quotes is refused, since readNumber expects a digit or a minus sign.
            // Without a "total" the page is still accepted and m_total stays 0.
            if (bTotal || !readNumber(total))
                return false;
            m_total = total.integer;
            bTotal = true;
        } else if (!skipValue(2)) {
            return false;
        }
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            continue;
        }
        // "folders" is required, though it may be an empty array.
        return expect('}') && bFolders;
    }
}

bool KXNoteTreePageReader::readFolders()
{
    if (!expect('['))
        return false;
    skipSpace();
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        return true;
    }
    for (;;) {
        skipSpace();
        if (m_p < m_end && *m_p == '{') {
            if (!readFolder())
                return false;
        } else {
            // An entry that is not an object keeps its place with -1, so folder indexes match the
            // array's: in [{}, null, {}] the last folder has index 2.
            m_folders.append(-1);
            m_folderEnd.append(-1);
            if (!skipValue(3))
                return false;
        }
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            continue;
        }
        return expect(']');
    }
}

// Records the members whose names are in m_keys as one consecutive range of m_members. With 5
// members recorded before and 3 known ones here, the range runs from 5 up to, but not including,
// 8. The caller has checked that the cursor is at the opening brace.
bool KXNoteTreePageReader::readFolder()
{
    ++m_p; // '{'
    const int first = m_members.size();
    m_folders.append(first);
    // Begin and end start out equal, so an empty object has an empty range.
    m_folderEnd.append(first);
    skipSpace();
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        return true;
    }
    quint64 seen = 0;
    for (;;) {
        skipSpace();
        int start = 0, length = 0;
        if (!readName(start, length))
            return false;
        int key = -1;
        // seen has one bit for each key, so the search covers the first 64 keys. A name not found
        // among them is skipped like an unknown one.
        for (int i = 0; i < m_keys.size() && i < 64; ++i) {
            const QByteArray& k = m_keys.at(i);
            if (k.size() == length && std::memcmp(k.constData(), m_begin + start, size_t(length)) == 0) {
                key = i;
                break;
            }
        }
        skipSpace();
        if (key < 0) {
            if (!skipValue(4))
                return false;
        } else {
            // A member given twice: which one counts is the general reader's matter.
            if (seen & (quint64(1) << key))
                return false;
            seen |= quint64(1) << key;
            Member member;
            member.key = key;
            if (m_p >= m_end)
                return false;
            if (*m_p == '"') {
                member.type = String;
                if (!readString(member.start, member.length, member.escaped))
                    return false;
            } else if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) {
                if (!readNumber(member))
                    return false;
            } else {
                // White space has been skipped already, so the recorded range starts at the
                // value's first byte. Other covers true, false, null, arrays and objects, which
                // json() can return as raw text.
                const char* value = m_p;
                if (!skipValue(4))
                    return false;
                member.type = Other;
                member.start = int(value - m_begin);
                member.length = int(m_p - value);
            }
            m_members.append(member);
        }
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            continue;
        }
        // The end is known once the last member has been appended, so it is set just before the
        // closing brace is checked.
        m_folderEnd.last() = m_members.size();
        return expect('}');
    }
}
