#pragma once

#include "audio/AudioFileFormats.h"
#include "audio/SampleFormat.h"

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** The default and the range of --quality, one scale for every lossy output: 0 to 10, higher
    is better, as oggenc counts. */
constexpr int defaultVorbisQuality = 6;
constexpr int maxVorbisQuality = 10;

/** How an output's samples are stored: a sample format, or a lossy codec at a quality. */
struct OutputEncoding
{
    SampleFormat sampleFormat = SampleFormat::int24; // for the PCM containers and FLAC
    std::optional<int> vorbisQuality;                // set for a lossy output (Vorbis, Opus, MP3), 0..10
    juce::String lossyCodecName;                     // "Ogg Vorbis", "Opus", "MP3" for a lossy output

    /** Float output keeps every value; integer output, and the lossy encoders, which are
        fed integers' full scale, clip at full scale. */
    bool clipsAtFullScale() const noexcept { return vorbisQuality.has_value() || !isFloat(sampleFormat); }

    /** The library's compression level (0 the best, 1 the smallest) that gives the lossy codec
        the quality: one number means about the same audible quality in every lossy format. */
    double compressionLevel(FormatKind codec) const noexcept;

    /** "24-bit", "32-bit float" or "Ogg Vorbis q6", for summaries. */
    juce::String describe() const;
};
} // namespace corvath::cli
