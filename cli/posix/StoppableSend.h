#pragma once

#include <atomic>
#include <cstddef>

namespace corvath::cli
{
/** Writes the bytes to a non-blocking pipe unless stop is set first: a reader that has gone
    makes the write fail (EPIPE), and one that only stopped reading is noticed within a wait,
    so that a feeding thread can always be joined. */
bool sendUnlessStopped(int writeEnd, const char* bytes, size_t numBytes, const std::atomic<bool>& stop);
} // namespace corvath::cli
