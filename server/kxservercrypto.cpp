/*
 * Wraps OpenSSL's digests, random source and comparison for callers that work with strings. Binary
 * results come out as lower-case hex, and an empty string reports that OpenSSL failed.
 */
#include "server/kxservercrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>


namespace {

std::string toHex(const unsigned char* pData, size_t nLength)
{
    static const char digits[] = "0123456789abcdef";
    std::string sOut;
    sOut.reserve(nLength * 2);
    for (size_t i = 0; i < nLength; ++i) {
        sOut.push_back(digits[pData[i] >> 4]);
        sOut.push_back(digits[pData[i] & 0x0f]);
    }
    return sOut;
}

std::string digestHex(const EVP_MD* pMd, const std::string& sData)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLength = 0;
    // EVP_Digest stores the digest's own length in nLength, so the hex has 32 characters for MD5
    // and 64 for SHA-256.
    if (EVP_Digest(sData.data(), sData.size(), digest, &nLength, pMd, nullptr) != 1)
        return std::string();
    return toHex(digest, nLength);
}

} // namespace

std::string KXServerCrypto::md5Hex(const std::string& sData)
{
    return digestHex(EVP_md5(), sData);
}

std::string KXServerCrypto::sha256Hex(const std::string& sData)
{
    return digestHex(EVP_sha256(), sData);
}

std::string KXServerCrypto::randomHex(int nBytes)
{
    std::string sBuffer(static_cast<size_t>(nBytes), '\0');
    unsigned char* pData = reinterpret_cast<unsigned char*>(&sBuffer[0]);
    // Without randomness no token or id may be handed out; callers treat this as fatal.
    if (RAND_bytes(pData, nBytes) != 1)
        return std::string();
    return toHex(pData, sBuffer.size());
}

bool KXServerCrypto::constantTimeEqual(const std::string& sA, const std::string& sB)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so different lengths are
    // settled first; this early return depends on the lengths, not the content.
    if (sA.size() != sB.size())
        return false;
    return CRYPTO_memcmp(sA.data(), sB.data(), sA.size()) == 0;
}
