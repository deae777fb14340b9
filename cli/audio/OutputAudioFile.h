#pragma once

#include "audio/OutputEncoding.h"
#include "audio/WavStream.h"
#include "posix/PendingFile.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>

namespace corvath::cli
{
/**
    Where a render's audio goes: a file written beside its target and renamed into place
    once complete, or a WAV stream on standard output. Float output keeps every value, as a
    host's float bounce does; integer and Ogg Vorbis output clip at full scale, counted,
    without dither.
*/
class OutputAudioFile
{
public:
    /** A file in the format its name gives. */
    OutputAudioFile(const juce::File& target, juce::AudioFormat& format, double sampleRate, int numChannels,
                    const juce::AudioChannelSet& layout, const OutputEncoding& encoding);

    /** A WAV stream on standard output of exactly totalFrames frames. */
    OutputAudioFile(double sampleRate, int numChannels, const OutputEncoding& encoding,
                    juce::int64 totalFrames);
    ~OutputAudioFile();

    /** Appends the frames at the start of the buffer; clipping output clips them in place. */
    void write(juce::AudioBuffer<float>& frames, int numFrames);

    /** Completes the content: a stream is ended, a file is closed and checked to read back whole. */
    void finish();

    /** Completes the output if not yet done, and renames a file into place. */
    void commit(bool replaceExisting);

    juce::int64 clippedSamples() const noexcept { return numClipped; }

private:
    void verifyWrittenFile();
    juce::String shownTarget() const;

    std::optional<PendingFile> pending;
    std::unique_ptr<WavStream> stream;
    juce::AudioFormat* fileFormat = nullptr;
    OutputEncoding writtenEncoding;
    int channels;
    double rate;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    juce::int64 numClipped = 0;
    bool finished = false;
};
} // namespace corvath::cli
