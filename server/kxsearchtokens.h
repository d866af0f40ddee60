#ifndef KXSEARCHTOKENS_H
#define KXSEARCHTOKENS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the note search reads in a text, the same for the index of either engine, the
// check of a hit and the highlighting: characters case folded one by one (so a folded
// text has the length of its original), their kinds, where a word starts, the short
// grams a text is found by and the words of its vocabulary.
//
// A term of one or two characters is found where a word starts: "Qt" in "Qt Creator" and
// "QtCore", not in "aqtab"; every character of Chinese, Japanese or Korean script starts
// a word of its own, so such a term is found anywhere. Longer terms are found anywhere,
// word parts too.
namespace KXSearchTokens {

using Chars = std::vector<char32_t>;

enum class Kind { Blank, Word, Cjk, Other };

// Terms this short are looked up by their grams; longer ones by trigrams.
const size_t ShortTermChars = 2;
// Words of the vocabulary (the near matches of a misspelt term): this long, in letters,
// digits and '_'.
const size_t WordMinChars = 3;
const size_t WordMaxChars = 40;

char32_t fold(char32_t c);
Kind kindOf(char32_t c);
// The UTF-8 text as folded characters; invalid bytes count as U+FFFD. pOffsets, when
// given, gets each character's byte offset and, last, the text's size.
Chars folded(const std::string& sText, std::vector<size_t>* pOffsets = nullptr);
// The same without folding.
Chars decoded(const std::string& sText);
// c as UTF-8 into pOut (room for four bytes); the number of bytes.
size_t encodeUtf8(char32_t c, char* pOut);
void appendUtf8(std::string& sOut, char32_t c);
std::string utf8(const char32_t* pChars, size_t nCount);
inline std::string utf8(const Chars& chars) { return utf8(chars.data(), chars.size()); }

// Whether a word starts at text[i]: a character that is no blank, after a blank, the
// start, a character of another kind, or of CJK script.
bool startsWord(const Chars& text, size_t i);
// The grams a short term finds at text[i] where a word starts there: the character, and
// it with the next one unless that is a blank. Empty elsewhere.
void gramsAt(const Chars& text, size_t i, std::vector<std::string>& grams);
// Every distinct gram of the texts, sorted (PostgreSQL keeps them per page).
std::vector<std::string> distinctGrams(const std::vector<const std::string*>& texts);
// Every distinct word of the texts, sorted: runs of Word characters of WordMinChars to
// WordMaxChars characters, folded, that are no number.
std::vector<std::string> distinctWords(const std::vector<const std::string*>& texts);

} // namespace KXSearchTokens

#endif
