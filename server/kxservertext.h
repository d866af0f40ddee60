#ifndef KXSERVERTEXT_H
#define KXSERVERTEXT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Small text helpers of the service: form and path decoding, UTF-8 checks, numbers, times.
namespace KXServerText {

using Params = std::map<std::string, std::string>;

// Decodes %XX (and '+' as a space when bPlusIsSpace); false on a broken escape.
bool percentDecode(const std::string& sIn, std::string& sOut, bool bPlusIsSpace);
// Parses "k=v&k=v" into params (first occurrence of a key wins); false when any key or
// value has a broken escape or is not UTF-8.
bool parseForm(const std::string& sText, Params& params);

bool isValidUtf8(const std::string& sText);
size_t utf8Length(const std::string& sText);
bool hasControlChars(const std::string& sText);
// The text with each control character (below U+0020, and DEL) as a blank: what a search
// for it means, since no stored name or text holds one.
std::string controlsAsBlanks(std::string sText);
std::string trimmed(const std::string& sText);
std::string asciiLower(std::string sText);
// "%text%" for LIKE ... ESCAPE '\\': '%', '_' and '\\' in the text match themselves.
std::string likePattern(const std::string& sText);
// A decimal integer and nothing else (optional leading '-').
bool toInt64(const std::string& sText, int64_t& nValue);

int64_t nowMs();
// "yyyy-MM-ddTHH:mm:ss.zzzZ", UTC; empty outside the years 0000-9999.
std::string formatTime(int64_t nMs);
// The same text into pOut (TimeChars bytes, no terminating zero); returns its length.
const size_t TimeChars = 24;
size_t formatTime(int64_t nMs, char* pOut);
// A byte count as people read limits: "20 MiB", "512 KiB" or "1000 bytes".
std::string byteSize(uint64_t nBytes);
// A short fingerprint of the text: 64-bit FNV-1a as 16 lower-case hex digits (not for
// secrets; for telling two versions of something apart).
std::string digest(const std::string& sText);

} // namespace KXServerText

#endif
