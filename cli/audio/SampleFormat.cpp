#include "audio/SampleFormat.h"

#include "audio/AudioFileFormats.h"

namespace corvath::cli
{
namespace
{
constexpr SampleFormat allFormats[] = {SampleFormat::int16, SampleFormat::int24, SampleFormat::float32};

// Only WAV stores IEEE floats through the framework's writers; the others write 32 bits as integers.
bool storesFloat(const juce::AudioFormat& fileFormat)
{
    return kindOf(fileFormat) == FormatKind::wav;
}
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

bool canHold(juce::AudioFormat& fileFormat, SampleFormat format)
{
    if (isFloat(format))
        return storesFloat(fileFormat);
    return fileFormat.getPossibleBitDepths().contains(bitsPerSample(format));
}

juce::String holdableFormats(juce::AudioFormat& fileFormat)
{
    juce::StringArray holdable;
    for (auto format : allFormats)
        if (canHold(fileFormat, format))
            holdable.add(optionText(format));
    const auto last = holdable[holdable.size() - 1];
    holdable.remove(holdable.size() - 1);
    return holdable.isEmpty() ? last : holdable.joinIntoString(", ") + " or " + last;
}

SampleFormat defaultSampleFormat(const juce::AudioFormatReader& input, juce::AudioFormat& fileFormat)
{
    if (input.usesFloatingPointData && canHold(fileFormat, SampleFormat::float32))
        return SampleFormat::float32;
    if (!input.usesFloatingPointData && input.bitsPerSample <= 16)
        return SampleFormat::int16;
    return SampleFormat::int24;
}
} // namespace corvath::cli
