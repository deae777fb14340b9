#pragma once

#include "audio/AudioFileFormats.h"
#include "audio/AudioMetadata.h"
#include "audio/ChunkShortfall.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>
#include <vector>

struct SF_INFO;

namespace corvath::cli
{
class Mp3Decoder;
class VirtualSource;
class StreamSource;

/**
    An input file opened for reading by its content through the audio library, which is
    built for hostile files. Around it: only the formats the renderer knows, channel counts a
    render can take, and the audio a header promises compared with what the file holds, so
    that a damaged file renders what it has with a warning instead of silently.
*/
class InputAudioFile
{
public:
    /** Opens the file; throws a processing failure naming it when it cannot be read. The name
        shown in messages is the file's own, or nameForMessages when given (standard input).
        A streamed input is a pipe read once, block by block: its length is what arrives. */
    InputAudioFile(const juce::File& file, const AudioFileFormats& formats,
                   const juce::String& nameForMessages = {}, bool streamed = false);
    ~InputAudioFile();

    int numChannels() const noexcept { return channels; }
    /** The frames the file holds (for a file cut short, what is there, not what its header says);
        for a streamed input, more than will ever arrive: reading ends where the stream does. */
    juce::int64 lengthInFrames() const noexcept { return frames; }
    /** The frames read so far: at the end, what the file really held. */
    juce::int64 framesRead() const noexcept { return position; }
    /** The frames the output is to get, as far as the header tells before reading: a file's,
        a streamed input's when its header gives a length and not a streaming tool's "unknown"
        marker; none for a file whose header gives no total either. A stream still ends where
        its writer stops. */
    std::optional<juce::int64> announcedFrames() const noexcept
    {
        return lengthKnown ? std::optional<juce::int64>(frames) : announced;
    }
    double sampleRate() const noexcept { return rate; }
    bool isFloat() const noexcept { return floatSamples; }
    int bitsPerSample() const noexcept { return bits; }
    bool isLossy() const noexcept { return lossy; }

    /** What the content is, whatever the name says: "WAV", "AIFF", "FLAC", "Ogg", "MP3", ... */
    juce::String formatName() const { return shortName(kind); }
    /** How the samples are coded: "PCM 16-bit", "float 32-bit", "FLAC 24-bit", "A-law", "Vorbis", ... */
    juce::String codecName() const { return codec; }

    /** Its strings, broadcast extension, cues and loops. */
    const AudioMetadata& metadata() const noexcept { return carried; }

    /** What the file's reading found, for the user to know: a file cut short, for one. */
    const juce::StringArray& warnings() const noexcept { return foundWarnings; }

    /** Reads the next frames into the start of the buffer and returns how many arrived: all
        that were asked for, unless the file ends sooner than it said (then a warning says so). */
    int readNext(juce::AudioBuffer<float>& destination, int numFrames);

    /** Moves reading to a frame of a file the audio library reads (not a stream, not an MP3),
        for a reader that wants only part of it, as the tests do at the end of a long file. */
    void skipTo(juce::int64 frame);

private:
    void open(const juce::File& file);
    void openRegularFile(const juce::File& file, SF_INFO& info);
    void openStream(const juce::File& file, SF_INFO& info);
    void noteDeclaredLengths();
    void readSamplesAsRaw();
    void refuseAnEmptyFile();
    void closeFile();
    void describeContent(const AudioFileFormats& formats);
    void noteChainedStreams();
    void openMp3();
    int decodeNext(int numFrames);
    void noteShortfallAtTheEnd();
    void noteStreamShortfall();
    void readMetadata();

    juce::String shownName;
    sf_private_tag* sound = nullptr;
    int openDescriptor = -1;
    std::unique_ptr<VirtualSource> virtualFile;
    StreamSource* stream = nullptr;  // the virtual file, while it is a stream's samples
    DeclaredLengths layout;          // a WAV's or AIFF's chunks: where its samples lie
    std::vector<char> streamStart;   // a stream's first sample bytes, read with its header
    std::unique_ptr<Mp3Decoder> mp3; // MP3 audio is decoded without the audio library
    FormatKind kind = FormatKind::wav;
    juce::String codec;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
    juce::int64 position = 0;
    std::optional<juce::int64> announced; // a streamed input's
    bool lengthKnown = false;             // a file whose header gives its total
    int bits = 16;
    bool floatSamples = false;
    bool lossy = false;
    bool shortfallNoted = false;
    bool damageNoted = false;
    bool isStreamed = false;
    std::vector<float> interleaved;
    AudioMetadata carried;
    juce::StringArray foundWarnings;
};
} // namespace corvath::cli
