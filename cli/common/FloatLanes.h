#pragma once

#include <cstdint>
#include <cstring>

namespace corvath::cli
{
/**
    Four floats worked on at once, through the vector types of GCC and Clang (the renderer is
    built with one of them). Each lane takes exactly the operations the scalar code would, in
    the same order, so a loop over lanes gives the same bits as the plain loop, a vector
    instruction per four samples: the compiler does not make vector code of the renderer's
    loops over whole files by itself, where a lane is a running maximum or sum.
*/
using FloatLanes = float __attribute__((vector_size(16)));
/** A comparison of FloatLanes: all bits set in the lanes where it holds. */
using MaskLanes = std::int32_t __attribute__((vector_size(16)));

constexpr int numLanes = static_cast<int>(sizeof(FloatLanes) / sizeof(float));

inline FloatLanes loadLanes(const float* samples) noexcept
{
    FloatLanes lanes;
    std::memcpy(&lanes, samples, sizeof lanes);
    return lanes;
}

inline void storeLanes(float* samples, FloatLanes lanes) noexcept
{
    std::memcpy(samples, &lanes, sizeof lanes);
}

/** std::abs of each lane: the sign bit cleared, NaN kept a NaN. */
inline FloatLanes magnitudesOf(FloatLanes lanes) noexcept
{
    MaskLanes bits;
    std::memcpy(&bits, &lanes, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&lanes, &bits, sizeof lanes);
    return lanes;
}

/** How many lanes of a comparison held, added up over many comparisons: a mask is -1 where it holds. */
inline void countLanes(MaskLanes& counts, MaskLanes comparison) noexcept
{
    counts -= comparison;
}

inline std::int64_t sumOfLanes(MaskLanes counts) noexcept
{
    std::int64_t sum = 0;
    for (int lane = 0; lane < numLanes; ++lane)
        sum += counts[lane];
    return sum;
}
} // namespace corvath::cli
