#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>

namespace corvath::cli
{
/** The file formats the renderer knows, by what they are. */
enum class FormatKind
{
    wav,
    aiff,
    flac,
    oggVorbis,
    mp3
};

/** Which of them a format object is: the one place that asks, whichever object it is. */
FormatKind kindOf(const juce::AudioFormat& format);

/** The name summaries and JSON give a file's content: "WAV", "AIFF", "FLAC", "Ogg" or "MP3". */
juce::String shortName(FormatKind kind);

/** The file formats the renderer reads (WAV, AIFF, FLAC, Ogg Vorbis, MP3) and writes (all but MP3). */
class AudioFileFormats
{
public:
    /** The format that the file's extension names, or null for any other extension. */
    juce::AudioFormat* forExtensionOf(const juce::File& file);

    /** The same, but only a format the renderer can write; null for MP3 too. */
    juce::AudioFormat* writableForExtensionOf(const juce::File& file);

    /** The format an output is written in: standard output carries a WAV stream, a file the
        format its name gives (null where the renderer writes no such format). */
    juce::AudioFormat* writableFor(const juce::File& output, bool isStandardOutput);

    /** The formats to try on a file, the one the extension names first: a file is read by its
        content. MP3 is tried only for an .mp3 name or data that starts like an MP3 stream,
        because its reader "finds" frames in almost any bytes. */
    juce::Array<juce::AudioFormat*> inReadingOrderFor(const juce::File& file);

    /** The extensions of the names the renderer reads, and of those it writes: ".wav", ".aiff", ... */
    juce::StringArray readableExtensions();
    juce::StringArray writableExtensions();

    /** "WAV (.wav, .bwf), AIFF (.aiff, .aif), ... or MP3 (.mp3)", for messages. */
    juce::String listForMessages();

    /** ".wav, .bwf, .aiff, ... or .oga", for messages about output names. */
    juce::String writableExtensionsForMessages();

private:
    std::array<juce::AudioFormat*, 5> all() { return {&wav, &aiff, &flac, &ogg, &mp3}; }
    static juce::StringArray extensionsOf(const juce::AudioFormat& format);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::MP3AudioFormat mp3;
};

/** Whether the bytes start like an MP3 stream: an ID3 tag, or two frame headers in a row. */
bool looksLikeMp3(const juce::File& file);

/** The audio frames an MP3 file's Xing or Info header claims, if it has one, and those the file holds whole.
 */
struct Mp3FrameCount
{
    std::optional<juce::int64> claimed;
    juce::int64 present = 0;
    juce::int64 presentSamples = 0; // 1152 per MPEG-1 frame, 576 per MPEG-2 or 2.5 frame
    bool runsToTheEnd = false;      // whole frames up to the end of the file, or to an ID3v1 tag
};
Mp3FrameCount countMp3Frames(const juce::File& file);
} // namespace corvath::cli
