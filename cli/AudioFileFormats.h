#pragma once

#include <JuceHeader.h>

#include <array>

namespace corvath::cli
{
/** The file formats the renderer reads and writes: WAV, AIFF and FLAC. */
class AudioFileFormats
{
public:
    /** The format that the file's extension names, or null for any other extension. */
    juce::AudioFormat* forExtensionOf(const juce::File& file);

    /** Every format, the one the extension names first: a file is read by its content. */
    juce::Array<juce::AudioFormat*> inReadingOrderFor(const juce::File& file);

    /** "WAV (.wav), AIFF (.aiff, .aif) or FLAC (.flac)", for messages. */
    static juce::String listForMessages();

private:
    std::array<juce::AudioFormat*, 3> all() { return {&wav, &aiff, &flac}; }

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
};
} // namespace corvath::cli
