#pragma once

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** The sample formats the renderer writes: what --bits accepts. */
enum class SampleFormat
{
    int16,
    int24,
    float32
};

/** Parses "16", "24" or "32f"; nothing for any other text. */
std::optional<SampleFormat> parseSampleFormat(const juce::String& text);

/** The text --bits takes for the format, also used in summaries ("24-bit", "32-bit float"). */
juce::String optionText(SampleFormat format);
juce::String describe(SampleFormat format);

int bitsPerSample(SampleFormat format);

/** The largest value an integer sample of this many bits holds. The audio library scales a float
    sample by it (not by 2^(bits - 1)) and rounds to nearest, so that full scale is written as it. */
constexpr float integerFullScale(int bits) noexcept
{
    return static_cast<float>((1 << (bits - 1)) - 1);
}
bool isFloat(SampleFormat format);

struct AudioFileFormat;

/** Whether the file format can hold the sample format. */
bool canHold(const AudioFileFormat& fileFormat, SampleFormat format);

/** What the file format can hold, for messages: "16 or 24". */
juce::String holdableFormats(const AudioFileFormat& fileFormat);

/** The input's own depth, or the nearest the output format can hold: float stays float
    where it can, and otherwise becomes 24-bit, which keeps more than any audible detail.
    Integer inputs of up to 16 bits stay 16-bit. */
SampleFormat defaultSampleFormat(bool inputIsFloat, int inputBits, const AudioFileFormat& fileFormat);
/** The audio library's sample subtype (SF_FORMAT_PCM_16, ...) that writes this format. */
int libsndfileSubtype(SampleFormat format);
} // namespace corvath::cli
