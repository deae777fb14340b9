#pragma once

#include "audio/OutputEncoding.h"

#include <JuceHeader.h>

#include <memory>

struct sf_private_tag;

namespace corvath::cli
{
struct StandardOutputSink;

/**
    A plain RIFF/WAVE stream on standard output, for pipes. A file's WAV writer goes back to
    fill in the sizes once it knows them, which a pipe cannot do; here the length is known
    before the first sample (the output has the input's length), so the header is written
    first with the real sizes, and the audio library writes only the samples, converted as
    for a file.
*/
class WavStream
{
public:
    /** Writes the header; throws a processing failure when the audio would not fit a RIFF file.
        A negative totalFrames, for an input streamed through, writes the sizes as "unknown"
        (0xFFFFFFFF), as streaming tools do, and the stream runs to its end. The extensible
        format block, where a WAV file would have it, names the speakers of channelMask. */
    WavStream(double sampleRate, int numChannels, SampleFormat sampleFormat, juce::int64 totalFrames,
              juce::uint32 channelMask);
    ~WavStream();

    /** Sends interleaved frames; false when standard output refused them (the reader has gone). */
    bool write(const float* interleavedFrames, int numFrames);

    /** Ends the stream (the pad byte of an odd-length data chunk); false when that failed. */
    bool finish();

    /** Why the last write failed, for the message. */
    juce::String failureReason() const;

private:
    int failure = 0; // errno of the first write standard output refused
    std::unique_ptr<StandardOutputSink> sink;
    sf_private_tag* sound = nullptr;
    bool dataIsOdd = false;
};
} // namespace corvath::cli
