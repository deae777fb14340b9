#pragma once

#include <cstddef>

namespace corvath::cli
{
/** Writes every byte to the descriptor, going on after a short write (a pipe takes what fits)
    and after a signal that is no interrupt of the run. Returns 0, or the error number of the
    write that failed (EPIPE when the descriptor took nothing without an error, EINTR once the
    run is interrupted). */
int writeAll(int descriptor, const void* data, size_t numBytes);

/** The same for standard output. */
int writeAllToStandardOutput(const void* data, size_t numBytes);
} // namespace corvath::cli
