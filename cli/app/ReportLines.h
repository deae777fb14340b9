#pragma once

#include "render/RenderSummary.h"

#include <JuceHeader.h>

#include <array>

namespace corvath::cli
{
/** "in.wav -> out.wav: 8.73 s, stereo, 44100 Hz, WAV PCM 16-bit -> 24-bit; peak -12.0 -> -1.2 dBFS,
 * crest 16.5 -> 24.3 dB" */
juce::String summaryLine(const RenderSummary& summary);

/** One line of JSON for a file that was rendered. */
juce::String jsonLine(const RenderSummary& summary);

/** One line of JSON for a file that failed: what is known of it and the error. */
juce::String jsonFailureLine(const RenderJob& job, const std::array<float, numParameters>& settings,
                             const juce::String& error);
} // namespace corvath::cli
