/*
 * Chooses a .wav output's header from its audio's byte count and words the refusal of audio too
 * large for an AIFF file.
 */
#include "audio/OutputContainer.h"

namespace corvath::cli
{
WavHeader wavHeaderFor(std::optional<juce::int64> audioBytes)
{
    if (!audioBytes)
        return WavHeader::rf64UnlessItFits;
    // Exactly the limit still fits a plain WAV; one byte more needs RF64.
    return *audioBytes > largestAudioBehind32BitSizes ? WavHeader::rf64 : WavHeader::wav;
}

juce::String outgrowsAiffReason(juce::int64 audioBytes)
{
    return juce::String(audioBytes) + " bytes of audio outgrow an AIFF file (" +
           juce::String(largestAudioBehind32BitSizes) + " at most); write .rf64, .w64 or .flac instead";
}
} // namespace corvath::cli
