/*
 * Maps the three sample formats to the option text typed for them, to summary text, bit depths and
 * the library's subtypes, and picks a default for an input. Parsing and listing walk the same
 * fixed list, so a text parses exactly when it is listed.
 */
#include "audio/SampleFormat.h"

#include "audio/AudioFileFormats.h"

#include <sndfile.h>

#include <algorithm>

namespace corvath::cli
{
namespace
{
// The order here is the order in which holdable formats are listed.
constexpr SampleFormat allFormats[] = {SampleFormat::int16, SampleFormat::int24, SampleFormat::float32};
} // namespace

std::optional<SampleFormat> parseSampleFormat(const juce::String& text)
{
    for (auto format : allFormats)
        if (text == optionText(format))
            return format;
    return std::nullopt;
}

juce::String optionText(SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16:
            return "16";
        case SampleFormat::int24:
            return "24";
        case SampleFormat::float32:
            // Float falls through to the return after the switch, which also covers any value
            // outside the enum.
            break;
    }
    return "32f";
}

juce::String describe(SampleFormat format)
{
    return isFloat(format) ? "32-bit float" : juce::String(bitsPerSample(format)) + "-bit";
}

int bitsPerSample(SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16:
            return 16;
        case SampleFormat::int24:
            return 24;
        case SampleFormat::float32:
            break;
    }
    return 32;
}

bool isFloat(SampleFormat format)
{
    return format == SampleFormat::float32;
}

bool canHold(const AudioFileFormat& fileFormat, SampleFormat format)
{
    return std::find(fileFormat.holds.begin(), fileFormat.holds.end(), format) != fileFormat.holds.end();
}

juce::String holdableFormats(const AudioFileFormat& fileFormat)
{
    juce::StringArray holdable;
    for (auto format : allFormats)
        if (canHold(fileFormat, format))
            holdable.add(optionText(format));
    // The last option is split off to be joined by "or": holds of 16, 24 and 32f give "16, 24 or
    // 32f", a single 24 gives just "24".
    const auto last = holdable[holdable.size() - 1];
    holdable.remove(holdable.size() - 1);
    return holdable.isEmpty() ? last : holdable.joinIntoString(", ") + " or " + last;
}

SampleFormat defaultSampleFormat(bool inputIsFloat, int inputBits, const AudioFileFormat& fileFormat)
{
    // Float input stays float only where the container holds float; otherwise integer input of 16
    // bits or fewer stays 16-bit, and everything else, float included, becomes 24-bit.
    if (inputIsFloat && canHold(fileFormat, SampleFormat::float32))
        return SampleFormat::float32;
    if (!inputIsFloat && inputBits <= 16)
        return SampleFormat::int16;
    return SampleFormat::int24;
}

int libsndfileSubtype(SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16:
            return SF_FORMAT_PCM_16;
        case SampleFormat::int24:
            return SF_FORMAT_PCM_24;
        case SampleFormat::float32:
            break;
    }
    return SF_FORMAT_FLOAT;
}
} // namespace corvath::cli
