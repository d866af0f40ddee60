/*
 * Reads UTF-8 text into characters and derives from them what the search compares: folded
 * characters, kinds, word starts, grams and words. folded and decoded share decodeAt, so both give
 * the same number of characters for a text. startsWord rests on kindOf, and both the FTS5
 * tokenizer and gramsAt rest on startsWord. A change to fold, kindOf or startsWord therefore
 * changes the tokens of new text and queries, and those already stored no longer agree with them.
 */
#include "server/kxsearchtokens.h"

#include <QChar>

#include <algorithm>

namespace {

bool isCjkScript(char32_t c)
{
    switch (QChar::script(static_cast<uint>(c))) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// The next character of UTF-8 text at i (moved past it); U+FFFD for a broken sequence.
char32_t decodeAt(const std::string& sText, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(sText[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Continuation bytes, 0xc0, 0xc1 and anything from 0xf8 up can't lead a character and give -1.
    const int nMore = c >= 0xf0 && c < 0xf8 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
    if (nMore < 0) {
        ++i;
        return 0xfffd;
    }
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three more bytes.
    // 0xe2 0x80 0xa6 starts with 2, becomes 0x80 and then 0x2026.
    char32_t value = c & (0x3f >> nMore);
    for (int k = 1; k <= nMore; ++k) {
        if (i + size_t(k) >= sText.size() || (byte(i + size_t(k)) & 0xc0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is read on its
            // own: 0xe2 followed by 'a' gives U+FFFD and then 'a'.
            ++i;
            return 0xfffd;
        }
        value = (value << 6) | (byte(i + size_t(k)) & 0x3f);
    }
    i += size_t(nMore) + 1;
    return value;
}

bool isWordChar(char32_t c)
{
    return KXSearchTokens::kindOf(c) == KXSearchTokens::Kind::Word && c != 0xfffd;
}

void sortUnique(std::vector<std::string>& values)
{
    // unique removes only neighbouring equals, so the sort has to come first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

} // namespace

char32_t KXSearchTokens::fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    // This folds one character to one character: "ß" stays as it is and does not become "ss",
    // which keeps offsets in folded and original text the same.
    return static_cast<char32_t>(QChar::toCaseFolded(static_cast<uint>(c)));
}

KXSearchTokens::Kind KXSearchTokens::kindOf(char32_t c)
{
    if (c < 0x80) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return Kind::Blank;
        const bool bWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        return bWord ? Kind::Word : Kind::Other;
    }
    const uint u = static_cast<uint>(c);
    if (QChar::isSpace(u))
        return Kind::Blank;
    // Asked before the letter test, because CJK characters are letters too and would otherwise
    // come out as Word.
    if (isCjkScript(c))
        return Kind::Cjk;
    // Marks count as Word, so a combining accent does not split the word it stands in.
    if (QChar::isLetterOrNumber(u) || QChar::isMark(u))
        return Kind::Word;
    return Kind::Other;
}

KXSearchTokens::Chars KXSearchTokens::folded(const std::string& sText, std::vector<size_t>* pOffsets)
{
    Chars chars;
    chars.reserve(sText.size());
    if (pOffsets) {
        pOffsets->clear();
        pOffsets->reserve(sText.size() + 1);
    }
    for (size_t i = 0; i < sText.size();) {
        if (pOffsets)
            pOffsets->push_back(i);
        chars.push_back(fold(decodeAt(sText, i)));
    }
    if (pOffsets)
        pOffsets->push_back(sText.size());
    return chars;
}

KXSearchTokens::Chars KXSearchTokens::decoded(const std::string& sText)
{
    Chars chars;
    chars.reserve(sText.size());
    for (size_t i = 0; i < sText.size();)
        chars.push_back(decodeAt(sText, i));
    return chars;
}

size_t KXSearchTokens::encodeUtf8(char32_t c, char* pOut)
{
    if (c < 0x80) {
        pOut[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        // "é" (0xe9) becomes 0xc3 0xa9: the upper bits give 3, the lower six 0x29.
        pOut[0] = static_cast<char>(0xc0 | (c >> 6));
        pOut[1] = static_cast<char>(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        pOut[0] = static_cast<char>(0xe0 | (c >> 12));
        pOut[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        pOut[2] = static_cast<char>(0x80 | (c & 0x3f));
        return 3;
    }
    pOut[0] = static_cast<char>(0xf0 | (c >> 18));
    pOut[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    pOut[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    pOut[3] = static_cast<char>(0x80 | (c & 0x3f));
    return 4;
}

void KXSearchTokens::appendUtf8(std::string& sOut, char32_t c)
{
    char bytes[4];
    sOut.append(bytes, encodeUtf8(c, bytes));
}

std::string KXSearchTokens::utf8(const char32_t* pChars, size_t nCount)
{
    std::string sOut;
    sOut.reserve(nCount);
    for (size_t i = 0; i < nCount; ++i)
        appendUtf8(sOut, pChars[i]);
    return sOut;
}

bool KXSearchTokens::startsWord(const Chars& text, size_t i)
{
    const Kind kind = kindOf(text[i]);
    if (kind == Kind::Blank)
        return false;
    // i must be below the text's size. In "c++ x" words start at 0, at 1 (Other after Word) and at
    // 4, but not at the second '+'.
    return i == 0 || kind == Kind::Cjk || kindOf(text[i - 1]) != kind;
}

void KXSearchTokens::gramsAt(const Chars& text, size_t i, std::vector<std::string>& grams)
{
    grams.clear();
    if (!startsWord(text, i))
        return;
    grams.push_back(utf8(&text[i], 1));
    // The second character may be of another kind, so "c+" is a gram. These are the same one- and
    // two-character tokens that tokenize in the FTS5 tokenizer writes, and the two must stay
    // alike.
    if (i + 1 < text.size() && kindOf(text[i + 1]) != Kind::Blank)
        grams.push_back(utf8(&text[i], 2));
}

std::vector<std::string> KXSearchTokens::distinctGrams(const std::vector<const std::string*>& texts)
{
    std::vector<std::string> all;
    std::vector<std::string> here;
    for (const std::string* pText : texts) {
        // Each text is read by itself, so no gram spans two of them.
        const Chars text = folded(*pText);
        for (size_t i = 0; i < text.size(); ++i) {
            gramsAt(text, i, here);
            all.insert(all.end(), here.begin(), here.end());
        }
    }
    sortUnique(all);
    return all;
}

std::vector<std::string> KXSearchTokens::distinctWords(const std::vector<const std::string*>& texts)
{
    std::vector<std::string> all;
    for (const std::string* pText : texts) {
        const Chars text = folded(*pText);
        for (size_t i = 0; i < text.size();) {
            if (!isWordChar(text[i])) {
                ++i;
                continue;
            }
            size_t nEnd = i;
            while (nEnd < text.size() && isWordChar(text[nEnd]))
                ++nEnd;
            // Numbers are no words anyone misspells (and notes hold many of them).
            const bool bLetters = std::any_of(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(nEnd),
                                              [](char32_t c) { return !(c >= '0' && c <= '9') && c != '_'; });
            // "qt6" is kept; "2024" and "1_000" hold no letter and are dropped.
            if (bLetters && nEnd - i >= WordMinChars && nEnd - i <= WordMaxChars)
                all.push_back(utf8(&text[i], nEnd - i));
            // Goes on after the whole run, so a word that is too long is left out entirely and not
            // cut into pieces.
            i = nEnd;
        }
    }
    sortUnique(all);
    return all;
}
