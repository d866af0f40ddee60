/*
 * Assignment leaves the target as it is, since the class holds no data.
 */
#include "frame/kxnotecore.h"

KxNoteCore::KxNoteCore() = default;

KxNoteCore& KxNoteCore::operator=(const KxNoteCore& other)
{
    Q_UNUSED(other);
    return *this;
}

KxNoteCore& KxNoteCore::operator=(KxNoteCore&& other) noexcept
{
    Q_UNUSED(other);
    return *this;
}
