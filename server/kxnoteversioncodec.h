#ifndef KXNOTEVERSIONCODEC_H
#define KXNOTEVERSIONCODEC_H

#include <cstddef>
#include <string>
#include <vector>

// How an earlier text of a page is kept compactly: whole (zlib-compressed where that is
// smaller), or as a delta that rebuilds it from the next newer version: the part the two
// share at their start and at their end, and the bytes between (compressed likewise).
// Small edits between versions keep a delta of a few bytes.
class KXNoteVersionCodec
{
public:
    // The largest text a kept version rebuilds to; larger claims are broken data.
    static const size_t MaxTextBytes = 16 * 1024 * 1024;

    static std::string encodeWhole(const std::string& sText);
    // The bytes that rebuild sOlder from sNewer, or empty when keeping sOlder whole
    // (sWhole, its encodeWhole()) is no larger.
    static std::string encodeDelta(const std::string& sOlder, const std::string& sNewer, const std::string& sWhole);
    static bool isDelta(const std::string& sBlob);
    static bool decodeWhole(const std::string& sBlob, std::string& sText);
    // A version from the nearest whole one newer than it (sWhole) and the deltas that
    // lead down to it, the newest first. The deltas are put together before any text is
    // copied, so a long chain costs about one copy of the text.
    static bool rebuild(const std::string& sWhole, const std::vector<std::string>& deltas, std::string& sText);
    // The same from the whole version's text, already decoded.
    static bool rebuildFrom(const std::string& sWholeText, const std::vector<std::string>& deltas, std::string& sText);

    // The bytes sA and sB share at their start and (not overlapping it) at their end.
    static void commonEnds(const std::string& sA, const std::string& sB, size_t& nPrefix, size_t& nSuffix);
};

#endif
