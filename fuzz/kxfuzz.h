#ifndef KXFUZZ_H
#define KXFUZZ_H

#include <QString>

#include <cstddef>
#include <cstdint>

// Shared set-up of the fuzz targets; each target's entry points are
// LLVMFuzzerInitialize / LLVMFuzzerTestOneInput (libFuzzer's names), also driven over
// the committed corpus by kxfuzzrunner.cpp in the normal build.
namespace KXFuzz {

// A core application, logs off, an empty settings file and a fixed time zone, once.
void setup();
// The input as the transport hands an answer over (UTF-8, bad sequences replaced).
QString text(const uint8_t* data, size_t size);
// Ends the process with a message when a property of the code under test is broken.
void check(bool bHolds, const char* sWhat);

} // namespace KXFuzz

#endif
