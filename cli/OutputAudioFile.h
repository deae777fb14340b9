#pragma once

#include "PendingFile.h"
#include "SampleFormat.h"

#include <JuceHeader.h>

#include <memory>

namespace corvath::cli
{
/**
    An audio file being written beside its target. Float output keeps every value, as a
    host's float bounce does; integer output clips at full scale, counted, without dither.
*/
class OutputAudioFile
{
public:
    OutputAudioFile(const juce::File& target, juce::AudioFormat& format, double sampleRate, int numChannels,
                    const juce::AudioChannelSet& layout, SampleFormat sampleFormat);
    ~OutputAudioFile();

    /** Appends the frames at the start of the buffer; integer output clips them in place. */
    void write(juce::AudioBuffer<float>& frames, int numFrames);

    /** Completes the file, checks that it reads back whole and renames it into place. */
    void commit(bool replaceExisting);

    juce::int64 clippedSamples() const noexcept { return numClipped; }

private:
    void verifyWrittenFile();

    PendingFile pending;
    juce::AudioFormat& fileFormat;
    SampleFormat writtenFormat;
    int channels;
    double rate;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    juce::int64 numClipped = 0;
};
} // namespace corvath::cli
