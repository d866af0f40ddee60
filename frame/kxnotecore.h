#ifndef KXNOTECORE_H
#define KXNOTECORE_H

#include "common/kxnotecore_global.h"

// Empty marker class: gives the library an exported symbol.
class KXNOTECORE_EXPORT KxNoteCore
{
public:
    KxNoteCore();
    KxNoteCore(const KxNoteCore&) = default;
    KxNoteCore& operator=(const KxNoteCore& other);
    KxNoteCore& operator=(KxNoteCore&& other) noexcept;
};

#endif
