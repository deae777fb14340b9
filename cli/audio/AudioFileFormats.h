#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>

namespace corvath::cli
{
/** The file formats the renderer reads (WAV, AIFF, FLAC, Ogg Vorbis, MP3) and writes (all but MP3). */
class AudioFileFormats
{
public:
    /** The format that the file's extension names, or null for any other extension. */
    juce::AudioFormat* forExtensionOf(const juce::File& file);

    /** The same, but only a format the renderer can write; null for MP3 too. */
    juce::AudioFormat* writableForExtensionOf(const juce::File& file);

    /** The formats to try on a file, the one the extension names first: a file is read by its
        content. MP3 is tried only for an .mp3 name or data that starts like an MP3 stream,
        because its reader "finds" frames in almost any bytes. */
    juce::Array<juce::AudioFormat*> inReadingOrderFor(const juce::File& file);

    /** Whether this is the Ogg Vorbis format, which takes a quality instead of a bit depth. */
    bool isOggVorbis(const juce::AudioFormat& format) const noexcept { return &format == &ogg; }

    /** "WAV", "AIFF", "FLAC", "Ogg" or "MP3": the container, as summaries and JSON name it. */
    static juce::String shortName(const juce::AudioFormat& format);

    /** "WAV (.wav), AIFF (.aiff, .aif), FLAC (.flac), Ogg Vorbis (.ogg, .oga) or MP3 (.mp3)", for messages.
     */
    static juce::String listForMessages();

    /** ".wav, .aiff, .aif, .flac or .ogg", for messages about output names. */
    static juce::String writableExtensionsForMessages();

private:
    std::array<juce::AudioFormat*, 5> all() { return {&wav, &aiff, &flac, &ogg, &mp3}; }
    juce::StringArray extensionsOf(juce::AudioFormat& format);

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
