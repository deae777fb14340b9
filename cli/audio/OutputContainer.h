#pragma once

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** The most audio a WAV or AIFF file holds: their sizes are 32-bit and count the headers and
    metadata chunks too, which a mebibyte covers with room to spare. */
constexpr juce::int64 largestAudioBehind32BitSizes = 0xFFFFFFFFll - (1 << 20);

/** How a .wav output is written. */
enum class WavHeader
{
    wav,             // a WAV: its audio is known to fit
    rf64,            // RF64: its audio is known to outgrow a WAV
    rf64UnlessItFits // length unknown until it ends: RF64 that is closed as a WAV while it fits
};

/** The header for a .wav output of this much audio, or of a length not known before it ends. A
    WAV whose length is known to fit keeps the plain header every reader knows. */
WavHeader wavHeaderFor(std::optional<juce::int64> audioBytes);

/** What an output that outgrows an AIFF file says, with what to write instead. */
juce::String outgrowsAiffReason(juce::int64 audioBytes);
} // namespace corvath::cli
