#pragma once

#include <cstddef>

namespace corvath::cli
{
/** RIFF, RF64 and AIFF files alike open with a 12-byte header (the container's id, its size and
    its form type: "RIFF", n, "WAVE" or "FORM", n, "AIFF"), and every chunk after it with an
    8-byte one (the chunk's id and the size of its body). */
inline constexpr size_t containerHeaderBytes = 12;
inline constexpr size_t chunkHeaderBytes = 8;
} // namespace corvath::cli
