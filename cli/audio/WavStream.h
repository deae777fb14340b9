#pragma once

#include "audio/OutputEncoding.h"

#include <JuceHeader.h>

#include <memory>

namespace corvath::cli
{
/**
    A plain RIFF/WAVE stream on standard output, for pipes. The framework's WAV writer goes
    back to fill in the sizes once it knows them, which a pipe cannot do; here the length is
    known before the first sample (the output has the input's length), so the header is
    written first with the real sizes and the framework's writer only converts the samples.
*/
class WavStream
{
public:
    /** Writes the header; throws a processing failure when the audio would not fit a RIFF file. */
    WavStream(double sampleRate, int numChannels, SampleFormat sampleFormat, juce::int64 totalFrames);
    ~WavStream();

    /** Sends the frames; false when standard output refused them (the reader has gone). */
    bool write(const float* const* channels, int numChannels, int numFrames);

    /** Ends the stream (the pad byte of an odd-length data chunk); false when that failed. */
    bool finish();

    /** Why the last write failed, for the message. */
    juce::String failureReason() const;

private:
    class Pipe;
    int failure = 0;      // errno of the first write standard output refused
    Pipe* pipe = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace corvath::cli
