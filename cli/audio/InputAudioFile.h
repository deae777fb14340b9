#pragma once

#include "audio/AudioFileFormats.h"
#include "audio/AudioMetadata.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvath::cli
{
class Mp3Decoder;
struct DescriptorCursor;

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
    /** For a streamed input, the frames its header announces when that is a length and not a
        streaming tool's "unknown" marker; a stream still ends where its writer stops. */
    std::optional<juce::int64> announcedFrames() const noexcept { return announced; }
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

private:
    void open(const juce::File& file);
    void closeFile();
    void describeContent(const AudioFileFormats& formats);
    void openMp3();
    int decodeNext(int numFrames);
    void noteShortfallAtTheEnd();
    void readMetadata();

    juce::String shownName;
    sf_private_tag* sound = nullptr;
    int openDescriptor = -1;
    std::unique_ptr<DescriptorCursor> virtualFile;
    std::unique_ptr<Mp3Decoder> mp3; // MP3 audio is decoded without the audio library
    FormatKind kind = FormatKind::wav;
    juce::String codec;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
    juce::int64 position = 0;
    juce::int64 headerFrames = 0;
    std::optional<juce::int64> announced;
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
