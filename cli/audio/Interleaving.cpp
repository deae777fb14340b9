/*
 * Converts audio between one buffer per channel and a single frame-by-frame buffer, in both
 * directions. For stereo, a vector loop handles each whole group of numLanes frames and leaves
 * `done` at the first frame it did not reach. A scalar loop then copies the frames from `done` to
 * the end, or every frame when the layout is not stereo.
 */
#include "audio/Interleaving.h"

#include "common/FloatLanes.h"

#include <cstddef>

namespace corvath::cli
{
// Stereo, by far the most common layout, moves four frames at a time: two vectors of one
// channel each become two of alternating samples, and back. Other layouts go sample by sample.

void interleave(const float* const* channels, int numChannels, int numFrames, float* interleaved) noexcept
{
    int done = 0;
    if (numChannels == 2)
        for (const float *left = channels[0], *right = channels[1]; done + numLanes <= numFrames;
             done += numLanes)
        {
            const FloatLanes lefts = loadLanes(left + done), rights = loadLanes(right + done);
            // With lefts L0..L3 and rights R0..R3, this stores L0 R0 L1 R1, and the next line
            // stores L2 R2 L3 R3.
            storeLanes(interleaved + 2 * done, __builtin_shufflevector(lefts, rights, 0, 4, 1, 5));
            storeLanes(interleaved + 2 * done + numLanes, __builtin_shufflevector(lefts, rights, 2, 6, 3, 7));
        }
    // With 10 stereo frames the vector loop covers frames 0 to 7, so this loop copies only frames
    // 8 and 9.
    const auto stride = static_cast<size_t>(numChannels);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = channels[channel];
        float* destination = interleaved + channel;
        for (int i = done; i < numFrames; ++i)
            destination[static_cast<size_t>(i) * stride] = samples[i];
    }
}

void deinterleave(const float* interleaved, int numChannels, int numFrames, float* const* channels) noexcept
{
    int done = 0;
    if (numChannels == 2)
        for (float *left = channels[0], *right = channels[1]; done + numLanes <= numFrames; done += numLanes)
        {
            const FloatLanes first = loadLanes(interleaved + 2 * done);
            const FloatLanes second = loadLanes(interleaved + 2 * done + numLanes);
            // The first vector holds L0 R0 L1 R1 and the second holds L2 R2 L3 R3, so the even
            // indices pick out the left samples and the odd ones the right.
            storeLanes(left + done, __builtin_shufflevector(first, second, 0, 2, 4, 6));
            storeLanes(right + done, __builtin_shufflevector(first, second, 1, 3, 5, 7));
        }
    const auto stride = static_cast<size_t>(numChannels);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = channels[channel];
        const float* source = interleaved + channel;
        for (int i = done; i < numFrames; ++i)
            samples[i] = source[static_cast<size_t>(i) * stride];
    }
}
} // namespace corvath::cli
