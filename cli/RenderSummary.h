#pragma once

#include "RenderJob.h"
#include "SignalStatistics.h"

#include <JuceHeader.h>

namespace corvath::cli
{
/** What one render did, for the line printed after it. */
struct RenderSummary
{
    RenderJob job;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    SampleFormat sampleFormat = SampleFormat::int24;
    SignalStatistics before;
    SignalStatistics after;
    juce::int64 clippedSamples = 0;
};

/** "in.wav -> out.wav: 8.73 s, stereo, 44100 Hz, 24-bit; peak -12.0 -> -1.2 dBFS, crest 16.5 -> 24.3 dB" */
juce::String summaryLine(const RenderSummary& summary);

/** "peak -12.0 -> -1.2 dBFS, crest 16.5 -> 24.3 dB", with another arrow where the text is not for a terminal.
 */
juce::String levelChange(const SignalStatistics& before, const SignalStatistics& after,
                         const juce::String& arrow = "->");
} // namespace corvath::cli
