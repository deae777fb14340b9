#pragma once

namespace corvath::cli
{
/** Lays the first numFrames samples of numChannels channels out frame by frame, as the audio
    library reads and writes them. */
void interleave(const float* const* channels, int numChannels, int numFrames, float* interleaved) noexcept;

/** Spreads numFrames interleaved frames of numChannels samples out over the channels. */
void deinterleave(const float* interleaved, int numChannels, int numFrames, float* const* channels) noexcept;
} // namespace corvath::cli
