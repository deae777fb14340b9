#pragma once

#include "posix/InputDescriptor.h"

#include <JuceHeader.h>

#include <optional>

struct mpg123_handle_struct;

namespace corvath::cli
{
/**
    An MP3 file decoded by libmpg123 itself, reading at offsets of the renderer's own
    descriptor. The audio library hands MPEG to the same decoder, but from a file it stops at
    a length estimated from the first frame, and through a pipe its glue misreads its own
    buffers; here the decoder counts every frame the file holds before the first one is
    rendered, and a stream that changes its format midway ends there, so every buffer keeps
    the size it was given at the start.
*/
class Mp3Decoder
{
public:
    /** Opens the file and counts its frames; throws a processing failure naming it as
        shownName when it holds no MPEG audio the decoder takes. The descriptor stays the
        caller's and must outlive the decoder. */
    Mp3Decoder(int descriptor, const juce::String& shownName);
    ~Mp3Decoder();

    int numChannels() const noexcept { return channels; }
    int sampleRate() const noexcept { return rate; }
    /** Every frame the file holds, without the encoder's delay and padding where a LAME
        header names them. */
    juce::int64 lengthInFrames() const noexcept { return frames; }
    /** MPEG frames (of 1152 or 576 samples each) a LAME or Xing header counts and the file holds. */
    struct HeaderShortfall
    {
        juce::int64 counted;
        juce::int64 held;
    };
    /** Set where the file holds fewer MPEG frames than its header counts (cut short). */
    std::optional<HeaderShortfall> headerShortfall() const noexcept { return shortfall; }

    /** Decodes up to numFrames interleaved frames; fewer only at the end of the audio or where
        the stream is damaged (then damage() says how). */
    int read(float* interleaved, int numFrames);
    /** Why reading stopped before the end, or empty. */
    juce::String damage() const { return damageFound; }
    /** What follows the end of the stream and was not decoded, or empty. */
    juce::String leftOut() const { return leftOutFound; }

private:
    void fail(const juce::String& reason);
    void keepTheFirstFormat();
    size_t decodeInto(unsigned char* destination, size_t wanted);
    void lookPastTheEnd();

    juce::String shownName;
    DescriptorCursor source;
    mpg123_handle_struct* decoder = nullptr;
    int channels = 0;
    int rate = 0;
    juce::int64 frames = 0;
    juce::int64 decoded = 0;
    bool endReached = false;
    std::optional<HeaderShortfall> shortfall;
    juce::String damageFound;
    juce::String leftOutFound;

    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;
};
} // namespace corvath::cli
