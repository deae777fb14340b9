#include "audio/ChunkShortfall.h"

#include "posix/InputDescriptor.h"

#include <cstring>

namespace corvath::cli
{
namespace
{
constexpr juce::int64 chunkHeaderBytes = 8;
constexpr juce::int64 containerHeaderBytes = 12;

// What streaming tools write as the data size when they cannot go back to fill it in:
// ffmpeg 0xFFFFFFFF, sox 0x7FFFF000, others the largest signed size.
constexpr juce::uint32 unknownLengthMarkers[] = {0xFFFFFFFFu, 0x7FFFF000u, 0x7FFFFFFFu};
constexpr juce::uint32 largestSignedSize = 0x7FFFFFFFu;

juce::uint32 sizeField(const unsigned char* bytes, bool bigEndian)
{
    if (bigEndian)
        return juce::uint32{bytes[0]} << 24 | juce::uint32{bytes[1]} << 16 | juce::uint32{bytes[2]} << 8 |
               bytes[3];
    return juce::uint32{bytes[3]} << 24 | juce::uint32{bytes[2]} << 16 | juce::uint32{bytes[1]} << 8 |
           bytes[0];
}

bool isMarker(juce::uint32 size)
{
    for (auto marker : unknownLengthMarkers)
        if (size == marker)
            return true;
    return false;
}
} // namespace

bool hasMp3LengthHeader(int descriptor)
{
    constexpr size_t id3HeaderBytes = 10;
    unsigned char id3[id3HeaderBytes];
    juce::int64 firstFrame = 0;
    if (readBytesAt(descriptor, 0, id3, sizeof id3) && std::memcmp(id3, "ID3", 3) == 0)
        // The tag's size is "synchsafe": seven bits per byte.
        firstFrame = static_cast<juce::int64>(id3HeaderBytes) +
                     ((juce::int64{id3[6]} & 0x7f) << 21 | (juce::int64{id3[7]} & 0x7f) << 14 |
                      (juce::int64{id3[8]} & 0x7f) << 7 | (juce::int64{id3[9]} & 0x7f));

    // The header sits after the frame header and the side information: within 40 bytes.
    constexpr size_t searched = 64;
    unsigned char frame[searched];
    if (!readBytesAt(descriptor, firstFrame, frame, sizeof frame))
        return false;
    for (size_t i = 4; i + 4 <= searched; ++i)
        if (std::memcmp(frame + i, "Xing", 4) == 0 || std::memcmp(frame + i, "Info", 4) == 0)
            return true;
    return false;
}

DeclaredLengths findDeclaredLengths(int descriptor)
{
    DeclaredLengths declaredLengths;
    const juce::int64 fileSize = sizeOfOpenFile(descriptor);

    unsigned char header[containerHeaderBytes];
    if (!readBytesAt(descriptor, 0, header, sizeof header))
        return declaredLengths;
    const bool riff = std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp(header, "FORM", 4) == 0 &&
                      (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0);
    if (!riff && !form)
        return declaredLengths;
    const char* audioChunk = riff ? "data" : "SSND";

    for (juce::int64 offset = containerHeaderBytes; offset + chunkHeaderBytes <= fileSize;)
    {
        unsigned char chunk[chunkHeaderBytes];
        if (!readBytesAt(descriptor, offset, chunk, sizeof chunk))
            return declaredLengths;
        const auto declared = sizeField(chunk + 4, form);
        const bool isAudio = std::memcmp(chunk, audioChunk, 4) == 0;
        // COMM: channels (2 bytes), then the frame count.
        unsigned char frames[4];
        if (form && std::memcmp(chunk, "COMM", 4) == 0 &&
            readBytesAt(descriptor, offset + chunkHeaderBytes + 2, frames, sizeof frames))
            declaredLengths.aiffFrames = sizeField(frames, true);
        const juce::int64 end = offset + chunkHeaderBytes + declared;
        if (end > fileSize)
        {
            if (isAudio && riff && isMarker(declared))
                declaredLengths.placeholderSize = declared == largestSignedSize;
            else
                declaredLengths.shortfall = ChunkShortfall{
                    juce::String(reinterpret_cast<const char*>(chunk), 4).trimEnd(), end - fileSize, isAudio};
            return declaredLengths;
        }
        // Chunks are padded to an even length; a missing pad byte at the very end is no loss.
        offset = end + (declared & 1);
    }
    return declaredLengths;
}
} // namespace corvath::cli
