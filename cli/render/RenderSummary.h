#pragma once

#include "audio/OutputEncoding.h"
#include "render/RenderJob.h"
#include "render/SignalStatistics.h"

#include <JuceHeader.h>

#include <array>
#include <optional>

namespace corvath::cli
{
/** What one render did, for the line printed after it. */
struct RenderSummary
{
    RenderJob job;
    juce::String inputFormat;  // "WAV", "AIFF", "FLAC", "Ogg" or "MP3"
    juce::String inputCodec;   // "PCM 16-bit", "Vorbis", ...
    juce::String outputFormat; // "WAV", "AIFF", "FLAC" or "Ogg"
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 frames = 0;
    std::array<float, numParameters> settings{}; // the starting values, in host order
    OutputEncoding encoding;
    SignalStatistics before;
    SignalStatistics after;
    juce::int64 clippedSamples = 0;
    std::optional<double> normalizeGainDecibels; // set when --normalize scaled the file
    std::optional<juce::int64> nonFiniteSamples; // left out of the peak --normalize measured
    juce::StringArray warnings;
};

/** "peak -12.0 -> -1.2 dBFS, crest 16.5 -> 24.3 dB", with another arrow where the text is not for a terminal.
 */
juce::String levelChange(const SignalStatistics& before, const SignalStatistics& after,
                         const juce::String& arrow = "->");
} // namespace corvath::cli
