#pragma once

#include "audio/SampleFormat.h"

#include <JuceHeader.h>

#include <vector>

namespace corvath::cli
{
/** The file formats the renderer knows, by what they are. */
enum class FormatKind
{
    wav,
    rf64,
    w64,
    aiff,
    caf,
    au,
    flac,
    oggVorbis,
    opus,
    mp3
};

/**
    One file format: its names, the extensions that choose it for an output, and how the
    audio library writes it. Every fact about a format lives in this one entry.
*/
struct AudioFileFormat
{
    FormatKind kind;
    const char* shortName; // in summaries and JSON: "WAV", "FLAC", "Ogg", ...
    const char* fullName;  // in lists for people: "Ogg Vorbis"
    std::vector<const char*> extensions;
    int container;                   // the library's major format
    int lossyCodec;                  // the library's subtype for a lossy format; 0 for PCM containers
    std::vector<SampleFormat> holds; // what --bits may ask of it; empty for a lossy format

    bool isLossy() const noexcept { return lossyCodec != 0; }
};

/** Which format an entry is. */
inline FormatKind kindOf(const AudioFileFormat& format) noexcept
{
    return format.kind;
}

/** The name summaries and JSON give a file's content: "WAV", "AIFF", "FLAC", "Ogg", "Opus", "MP3", ... */
juce::String shortName(FormatKind kind);

/** The sample rates an output format can carry, or none when it takes every rate. */
juce::String unsupportedRateReason(const AudioFileFormat& format, double sampleRate);

/** The bytes streamsFromAPipe looks at: room for the chunks a WAV may carry before its
    samples (a reserved JUNK chunk, a broadcast extension, a list of strings). */
constexpr size_t bytesToRecogniseAStream = 4096;

/** Whether a file that starts with these bytes is read from a pipe, block by block, exactly as
    from a file: a WAV or AIFF whose header, up to its first sample, lies within these bytes and
    names plain samples the library reads raw (PCM, float, A-law or µ-law), and whose AIFF
    SSND chunk follows its COMM and has its samples start at once. (The library cannot read
    FLAC from a pipe, and loses data of CAF, RF64 and W64 there; its MPEG decoding misreads its
    own buffers from a pipe, whatever the container. Those, and anything not recognised, are
    copied to a seekable file first.) */
bool streamsFromAPipe(const char* start, size_t size);

/** Whether the bytes start like any file the renderer reads: the magic numbers of its formats,
    an ID3 tag or an MPEG frame's sync. A stream of anything else (zeros, text) is refused before
    it is copied anywhere. */
bool startsLikeAudio(const char* start, size_t size);

/** The file formats the renderer reads and writes. Inputs are read by their content, so these
    extensions choose only an output's format. */
class AudioFileFormats
{
public:
    /** The format that the file's extension names, or null for any other extension. */
    const AudioFileFormat* forExtensionOf(const juce::File& file) const;

    /** The same: every format the renderer reads, it writes too. */
    const AudioFileFormat* writableForExtensionOf(const juce::File& file) const;

    /** The format an output is written in: standard output carries a WAV stream, a file the
        format its name gives (null where the name gives none). */
    const AudioFileFormat* writableFor(const juce::File& output, bool isStandardOutput) const;

    /** The entry for a kind. */
    const AudioFileFormat& of(FormatKind kind) const;

    /** The extensions of the names the renderer reads, and of those it writes: ".wav", ".aiff", ... */
    juce::StringArray readableExtensions() const;
    juce::StringArray writableExtensions() const;

    /** "WAV (.wav, .bwf), AIFF (.aiff, .aif), ... or MP3 (.mp3)", for messages. */
    juce::String listForMessages() const;

    /** ".wav, .bwf, .aiff, ... or .mp3", for messages about output names. */
    juce::String writableExtensionsForMessages() const;
};
} // namespace corvath::cli
