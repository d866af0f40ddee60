#include "server/kxnoteversioncodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace {

// Blob kinds (first byte), and how the bytes after a header are kept.
const char kWhole = 'W';
const char kDelta = 'D';
const char kRaw = 'R';
const char kZlib = 'Z';
// Below this, compression gains too little to pay for itself.
const size_t kCompressFrom = 64;

void putNumber(std::string& sOut, uint64_t nValue)
{
    do {
        unsigned char c = nValue & 0x7f;
        nValue >>= 7;
        if (nValue)
            c |= 0x80;
        sOut.push_back(static_cast<char>(c));
    } while (nValue);
}

bool getNumber(const std::string& sIn, size_t& nAt, uint64_t& nValue)
{
    nValue = 0;
    for (int nShift = 0; nShift < 64 && nAt < sIn.size(); nShift += 7) {
        const auto c = static_cast<unsigned char>(sIn[nAt++]);
        nValue |= uint64_t(c & 0x7f) << nShift;
        if (!(c & 0x80))
            return true;
    }
    return false;
}

// Bytes as kept: their length, then the bytes raw or as zlib's stream of them.
void putBytes(std::string& sOut, const std::string& sBytes)
{
    if (sBytes.size() >= kCompressFrom) {
        uLongf nPacked = compressBound(sBytes.size());
        std::string sPacked(nPacked, '\0');
        if (compress2(reinterpret_cast<Bytef*>(&sPacked[0]), &nPacked, reinterpret_cast<const Bytef*>(sBytes.data()),
                      sBytes.size(), Z_DEFAULT_COMPRESSION) == Z_OK
            && nPacked + 8 < sBytes.size()) {
            sOut.push_back(kZlib);
            putNumber(sOut, sBytes.size());
            sOut.append(sPacked, 0, nPacked);
            return;
        }
    }
    sOut.push_back(kRaw);
    putNumber(sOut, sBytes.size());
    sOut += sBytes;
}

bool getBytes(const std::string& sIn, size_t nAt, std::string& sBytes)
{
    if (nAt >= sIn.size())
        return false;
    const char cKind = sIn[nAt++];
    uint64_t nLength = 0;
    if ((cKind != kRaw && cKind != kZlib) || !getNumber(sIn, nAt, nLength) || nLength > KXNoteVersionCodec::MaxTextBytes)
        return false;
    if (cKind == kRaw) {
        if (sIn.size() - nAt != nLength)
            return false;
        sBytes.assign(sIn, nAt, nLength);
        return true;
    }
    sBytes.assign(nLength, '\0');
    uLongf nOut = nLength;
    return uncompress(reinterpret_cast<Bytef*>(&sBytes[0]), &nOut, reinterpret_cast<const Bytef*>(sIn.data() + nAt),
                      sIn.size() - nAt) == Z_OK
           && nOut == nLength;
}

// A run of bytes of one of the texts a rebuild holds.
struct Piece {
    const std::string* text;
    size_t from;
    size_t length;
};

// The pieces covering bytes [nFrom, nFrom + nLength) of the text the pieces make.
void appendRange(const std::vector<Piece>& pieces, size_t nFrom, size_t nLength, std::vector<Piece>& out)
{
    size_t nAt = 0;
    for (const Piece& piece : pieces) {
        if (nLength == 0)
            return;
        const size_t nEnd = nAt + piece.length;
        if (nEnd > nFrom) {
            const size_t nSkip = nFrom > nAt ? nFrom - nAt : 0;
            const size_t nTake = std::min(piece.length - nSkip, nLength);
            out.push_back({piece.text, piece.from + nSkip, nTake});
            nFrom += nTake;
            nLength -= nTake;
        }
        nAt = nEnd;
    }
}

} // namespace

void KXNoteVersionCodec::commonEnds(const std::string& sA, const std::string& sB, size_t& nPrefix, size_t& nSuffix)
{
    const size_t nShorter = std::min(sA.size(), sB.size());
    nPrefix = 0;
    while (nPrefix < nShorter && sA[nPrefix] == sB[nPrefix])
        ++nPrefix;
    nSuffix = 0;
    while (nSuffix < nShorter - nPrefix && sA[sA.size() - 1 - nSuffix] == sB[sB.size() - 1 - nSuffix])
        ++nSuffix;
}

std::string KXNoteVersionCodec::encodeWhole(const std::string& sText)
{
    std::string sBlob(1, kWhole);
    putBytes(sBlob, sText);
    return sBlob;
}

std::string KXNoteVersionCodec::encodeDelta(const std::string& sOlder, const std::string& sNewer,
                                            const std::string& sWhole)
{
    size_t nPrefix = 0, nSuffix = 0;
    commonEnds(sOlder, sNewer, nPrefix, nSuffix);
    std::string sBlob(1, kDelta);
    putNumber(sBlob, nPrefix);
    putNumber(sBlob, nSuffix);
    putBytes(sBlob, sOlder.substr(nPrefix, sOlder.size() - nPrefix - nSuffix));
    return sBlob.size() < sWhole.size() ? sBlob : std::string();
}

bool KXNoteVersionCodec::isDelta(const std::string& sBlob)
{
    return !sBlob.empty() && sBlob[0] == kDelta;
}

bool KXNoteVersionCodec::decodeWhole(const std::string& sBlob, std::string& sText)
{
    return !sBlob.empty() && sBlob[0] == kWhole && getBytes(sBlob, 1, sText);
}

bool KXNoteVersionCodec::rebuild(const std::string& sWhole, const std::vector<std::string>& deltas, std::string& sText)
{
    std::string sWholeText;
    return decodeWhole(sWhole, sWholeText) && rebuildFrom(sWholeText, deltas, sText);
}

bool KXNoteVersionCodec::rebuildFrom(const std::string& sWholeText, const std::vector<std::string>& deltas,
                                     std::string& sText)
{
    std::deque<std::string> texts;
    std::vector<Piece> pieces{{&sWholeText, 0, sWholeText.size()}};
    size_t nLength = sWholeText.size();
    for (const std::string& sDelta : deltas) {
        size_t nAt = 1;
        uint64_t nPrefix = 0, nSuffix = 0;
        texts.emplace_back();
        if (!isDelta(sDelta) || !getNumber(sDelta, nAt, nPrefix) || !getNumber(sDelta, nAt, nSuffix)
            || nPrefix > nLength || nSuffix > nLength - nPrefix || !getBytes(sDelta, nAt, texts.back()))
            return false;
        const std::string& sMiddle = texts.back();
        if (nPrefix + nSuffix + sMiddle.size() > MaxTextBytes)
            return false;
        std::vector<Piece> next;
        appendRange(pieces, 0, nPrefix, next);
        if (!sMiddle.empty())
            next.push_back({&sMiddle, 0, sMiddle.size()});
        appendRange(pieces, nLength - nSuffix, nSuffix, next);
        pieces.swap(next);
        nLength = nPrefix + sMiddle.size() + nSuffix;
    }
    sText.clear();
    sText.reserve(nLength);
    for (const Piece& piece : pieces)
        sText.append(*piece.text, piece.from, piece.length);
    return true;
}
