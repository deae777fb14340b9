#pragma once

#include <JuceHeader.h>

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
    juce::String chunkId;         // "data", "SSND", "LIST", ...
    juce::int64 missingBytes = 0; // what the chunk declares beyond the end of the file
    bool inTheAudio = false;      // the audio chunk itself, not metadata after it
};

/** What the chunk list says beyond the chunks' own sizes. */
struct DeclaredLengths
{
    std::optional<ChunkShortfall> shortfall; // the first chunk that ends past the end of the file
    std::optional<juce::int64> aiffFrames;   // the frames an AIFF file's COMM chunk declares
    bool placeholderSize = false;            // a data size of 0x7FFFFFFF, read as "unknown"
};

/** The first chunk that ends past the end of the file, if any, and an AIFF file's frame count. Walks the
   top-level chunks only, each step at least a chunk header forward, so the walk is linear in the file
   whatever the sizes claim. A data chunk carrying a streaming tool's "length unknown" marker runs to the end
    of the file and is no shortfall; placeholderSize is set when the marker is also a size a
    real file could have (0x7FFFFFFF). */
DeclaredLengths findDeclaredLengths(int descriptor);

/** Whether an MP3 stream's first frame is a Xing or Info header, which counts the frames: then
    the length the library gives is a claim the file must hold; without one it is an estimate
    from the first frame's bitrate. Looks only at the bytes after an ID3v2 tag. */
bool hasMp3LengthHeader(int descriptor);
} // namespace corvath::cli
