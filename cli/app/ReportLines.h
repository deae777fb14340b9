#pragma once

#include "render/RenderSummary.h"

#include <JuceHeader.h>

#include <array>
#include <optional>

namespace corvath::cli
{
/** "in.wav -> out.wav: 8.73 s, stereo, 44100 Hz, WAV PCM 16-bit -> 24-bit; peak -12.0 -> -1.2 dBFS,
 * crest 16.5 -> 24.3 dB" */
juce::String summaryLine(const RenderSummary& summary);

/** One line of JSON for a file that was rendered. */
juce::String jsonLine(const RenderSummary& summary);

/** The five values a run starts from, in host order and the parameters' units. */
using StartingValues = std::array<float, numParameters>;

/** One line of JSON for a failure: what is known of the file and the error. Without a job (a
    failure of a whole batch before any file started) input and output are null; without
    settings (the preset could not be used) so are they. */
juce::String jsonFailureLine(const RenderJob* job, const std::optional<StartingValues>& settings,
                             const juce::String& error);

/** "in.wav -> out/in.wav: skipped, an output exists (--no-clobber)" */
juce::String skippedLine(const RenderJob& job);

/** One line of JSON for a file skipped because its output exists: status "skipped". */
juce::String jsonSkippedLine(const RenderJob& job, const StartingValues& settings);
} // namespace corvath::cli
