#pragma once

#include "audio/AudioFileFormats.h"

#include <JuceHeader.h>

#include <memory>

namespace corvath::cli
{
class ShortReadDetector;

/**
    An input file opened for reading by its content, with the checks the framework's
    readers leave out: they pad a file that ends before its header says with silence,
    which would quietly turn a damaged file into a damaged render.
*/
class InputAudioFile
{
public:
    /** Opens the file; throws a processing failure naming it when it cannot be read. The name
        shown in messages is the file's own, or nameForMessages when given (standard input). */
    InputAudioFile(const juce::File& file, AudioFileFormats& formats,
                   const juce::String& nameForMessages = {});
    ~InputAudioFile();

    juce::AudioFormatReader& reader() noexcept { return *formatReader; }
    int numChannels() const noexcept { return static_cast<int>(formatReader->numChannels); }
    juce::int64 lengthInFrames() const noexcept { return formatReader->lengthInSamples; }
    double sampleRate() const noexcept { return formatReader->sampleRate; }

    /** What the content is, whatever the name says: "WAV", "AIFF", "FLAC", "Ogg" or "MP3". */
    juce::String formatName() const { return shortName(kind); }
    /** How the samples are coded: "PCM 16-bit", "float 32-bit", "FLAC 24-bit", "Vorbis", "MPEG Layer III". */
    juce::String codecName() const;

    /** What the file's reading took for granted, for the user to know. */
    const juce::StringArray& warnings() const noexcept { return openingWarnings; }

    /** Reads the next frames into the start of the buffer; throws if the file ends early. */
    void readNext(juce::AudioBuffer<float>& destination, int numFrames);

private:
    juce::String shownName;
    FormatKind kind = FormatKind::wav;
    ShortReadDetector* detector = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> formatReader;
    juce::int64 position = 0;
    juce::StringArray openingWarnings;
};
} // namespace corvath::cli
