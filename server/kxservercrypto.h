#ifndef KXSERVERCRYPTO_H
#define KXSERVERCRYPTO_H

#include <string>

// Digests, random ids and comparisons the service needs; OpenSSL underneath.
namespace KXServerCrypto {

std::string md5Hex(const std::string& sData);
std::string sha256Hex(const std::string& sData);
// nBytes of cryptographic randomness as lower-case hex (2 * nBytes characters).
std::string randomHex(int nBytes);
// Compares without an early exit, so the time taken says nothing about the prefix.
bool constantTimeEqual(const std::string& sA, const std::string& sB);

} // namespace KXServerCrypto

#endif
