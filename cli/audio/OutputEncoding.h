#pragma once

#include "audio/SampleFormat.h"

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** The default and the range of --quality, the Ogg Vorbis encoder's quality scale. */
constexpr int defaultVorbisQuality = 6;
constexpr int maxVorbisQuality = 10;

/** How an output's samples are stored: a sample format, or Ogg Vorbis at a quality. */
struct OutputEncoding
{
    SampleFormat sampleFormat = SampleFormat::int24; // for WAV, AIFF and FLAC
    std::optional<int> vorbisQuality;                // set for Ogg Vorbis, 0..10

    /** Float output keeps every value; integer output, and the Ogg writer, which takes
        integers, clip at full scale. */
    bool clipsAtFullScale() const noexcept { return vorbisQuality.has_value() || !isFloat(sampleFormat); }

    /** The bit depth to ask the writer for. */
    int bitsPerSample() const noexcept;

    /** The encoder's quality option index (0 where the format has none). */
    int qualityIndex() const noexcept { return vorbisQuality.value_or(0); }

    /** "24-bit", "32-bit float" or "Ogg Vorbis q6", for summaries. */
    juce::String describe() const;
};
} // namespace corvath::cli
