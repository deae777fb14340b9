#pragma once

#include <JuceHeader.h>

#include <functional>
#include <optional>

namespace corvath::cli
{
/**
    What a WAV or AIFF file's chunk list declares beyond the end of the file. The audio library
    reads what is there and only logs the difference, so the renderer compares the sizes itself:
    a recorder that crashed leaves a data chunk cut short, and a tagger that crashed a metadata
    chunk after complete audio.
*/
struct ChunkShortfall
{
    juce::String chunkId;         // "data", "SSND", "LIST", ... (shown printable)
    juce::int64 missingBytes = 0; // what the chunk declares beyond the end of the file
    bool inTheAudio = false;      // the audio chunk itself, not metadata after it
};

/**
    Where a WAV's or AIFF's samples lie, by one rule for files and streams alike: the audio
    chunk holds the size it declares, unless that size is a streaming tool's "length unknown"
    marker, or 0 with something other than a chunk after it (a recorder that never came back to
    fill it in); then the samples run to the end of the file or stream. After a chunk of known
    size the walk goes on only through chunks: bytes whose id is not text are no chunk.
*/
struct DeclaredLengths
{
    std::optional<ChunkShortfall> shortfall;   // the first chunk that ends past the end of the file
    std::optional<juce::int64> aiffFrames;     // the frames an AIFF file's COMM chunk declares
    juce::int64 bytesPerFrame = 0;             // a WAV's block align; an AIFF's frame, uncompressed
    std::optional<juce::int64> audioOffset;    // the first sample's byte (after an SSND offset)
    std::optional<juce::int64> audioBytes;     // the audio chunk's declared size, when it means one
    std::optional<juce::uint32> unknownLength; // the size field that stood for "unknown" instead
    juce::int64 bytesAfterTheChunks = 0;       // after the last chunk, neither chunk nor tag
    bool littleEndianSamples = false;          // a WAV's, or an AIFC's of type 'sowt'
};

/** Reads exactly numBytes at the offset; false when there are fewer. */
using ByteReader = std::function<bool(juce::int64 offset, void* destination, size_t numBytes)>;

/** Walks the top-level chunks of a WAV or AIFF file of the given size, each step at least a
    chunk header forward, so the walk is linear in the file whatever the sizes claim. Anything
    else gives an empty answer. With stopAtTheAudio (a stream's header, whose size is not known
    yet) the walk ends at the audio chunk. */
DeclaredLengths walkChunks(const ByteReader& read, juce::int64 size, bool stopAtTheAudio = false);

/** The same over an open regular file. */
DeclaredLengths findDeclaredLengths(int descriptor);

/** A chunk id of any four bytes as text, each byte that is not printable as \xNN. */
juce::String printableChunkId(const void* id);

/** The logical streams chained after an Ogg file's first (as files joined by `cat` give): each
    starts with a beginning-of-stream page after the pages of the one before. The audio library
    reads the first alone. Walks the pages, each step a page header forward; stops at damage. */
int chainedOggStreams(int descriptor);

/** Whether an MP3 stream's first frame is a Xing or Info header, which counts the frames: then
    the length the library gives is a claim the file must hold; without one it is an estimate
    from the first frame's bitrate. Looks only at the bytes after an ID3v2 tag. */
bool hasMp3LengthHeader(int descriptor);
} // namespace corvath::cli
