/*
 * Maps file extensions to the three formats held here and orders them for reading, with the
 * extension's own format first.
 */
#include "AudioFileFormats.h"

namespace corvath::cli
{
juce::AudioFormat* AudioFileFormats::forExtensionOf(const juce::File& file)
{
    const auto extension = file.getFileExtension();
    if (extension.isEmpty())
        return nullptr;

    // getFileExtension includes the dot, as the formats' own lists do, and the comparison ignores
    // case, so .WAV still finds WAV.
    for (auto* format : all())
        if (format->getFileExtensions().contains(extension, true))
            return format;
    return nullptr;
}

juce::Array<juce::AudioFormat*> AudioFileFormats::inReadingOrderFor(const juce::File& file)
{
    juce::Array<juce::AudioFormat*> order;
    if (auto* named = forExtensionOf(file))
        order.add(named);

    for (auto* format : all())
        order.addIfNotAlreadyThere(format);
    return order;
}

juce::String AudioFileFormats::listForMessages()
{
    return "WAV (.wav), AIFF (.aiff, .aif) or FLAC (.flac)";
}
} // namespace corvath::cli
