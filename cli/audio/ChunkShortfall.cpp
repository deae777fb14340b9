#include "audio/ChunkShortfall.h"

#include "audio/ChunkLayout.h"
#include "posix/InputDescriptor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvath::cli
{
namespace
{
// The chunk layout's sizes as file offsets, which are 64-bit.
constexpr auto chunkHeaderOffset = static_cast<juce::int64>(chunkHeaderBytes);
constexpr auto containerHeaderOffset = static_cast<juce::int64>(containerHeaderBytes);

// What streaming tools write as the data size when they cannot go back to fill it in:
// ffmpeg 0xFFFFFFFF, sox 0x7FFFF000, others the largest signed size.
constexpr juce::uint32 unknownLengthMarkers[] = {0xFFFFFFFFu, 0x7FFFF000u, 0x7FFFFFFFu};

juce::uint32 sizeField(const unsigned char* bytes, bool bigEndian)
{
    if (bigEndian)
        return juce::uint32{bytes[0]} << 24 | juce::uint32{bytes[1]} << 16 | juce::uint32{bytes[2]} << 8 |
               bytes[3];
    return juce::uint32{bytes[3]} << 24 | juce::uint32{bytes[2]} << 16 | juce::uint32{bytes[1]} << 8 |
           bytes[0];
}

// The tools round a marker down to whole frames: 0x7FFFEFFC for 24-bit stereo.
bool isMarker(juce::uint32 size, juce::int64 bytesPerFrame)
{
    const juce::int64 roundedDownBy = std::max<juce::int64>(bytesPerFrame, 1);
    for (auto marker : unknownLengthMarkers)
        if (size <= marker && size + roundedDownBy > marker)
            return true;
    return false;
}

bool isTextByte(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7f;
}

// Every chunk id the formats define is four characters of text; audio samples seldom are.
bool isChunkId(const unsigned char* id)
{
    return isTextByte(id[0]) && isTextByte(id[1]) && isTextByte(id[2]) && isTextByte(id[3]);
}

// An ID3 or ID3v1 tag appended after the last chunk, as some taggers do.
bool startsATag(const ByteReader& read, juce::int64 offset)
{
    unsigned char start[3];
    return read(offset, start, sizeof start) &&
           (std::memcmp(start, "ID3", 3) == 0 || std::memcmp(start, "TAG", 3) == 0);
}

// Zeros after the last chunk, up to a sector or two, are a writer's padding, not audio left out.
bool isZeroPadding(const ByteReader& read, juce::int64 offset, juce::int64 count)
{
    constexpr juce::int64 largestPadding = 8192;
    if (count > largestPadding)
        return false;
    std::array<unsigned char, largestPadding> bytes{};
    return read(offset, bytes.data(), static_cast<size_t>(count)) &&
           std::all_of(bytes.begin(), bytes.begin() + count, [](unsigned char byte) { return byte == 0; });
}

// A marker, or 0 with bytes after it that are neither a chunk nor a tag: audio a recorder never
// sized.
bool meansUnknownLength(const ByteReader& read, juce::int64 body, juce::uint32 declared,
                        juce::int64 bytesPerFrame)
{
    if (isMarker(declared, bytesPerFrame))
        return true;
    unsigned char next[4];
    return declared == 0 && read(body, next, sizeof next) && !isChunkId(next) && !startsATag(read, body);
}

// sox writes an AIFF it cannot go back to as if it held 0x7F000000 bytes of audio, rounded down
// to whole frames: its COMM chunk counts that many frames (in the sample size and channels it
// gives), and the SSND chunk is sized to match.
constexpr juce::int64 aiffUnknownLengthBytes = 0x7F000000;

bool aiffFramesMeanUnknownLength(juce::int64 frames, juce::int64 bytesPerFrame)
{
    return bytesPerFrame > 0 && frames * bytesPerFrame <= aiffUnknownLengthBytes &&
           (frames + 1) * bytesPerFrame > aiffUnknownLengthBytes;
}

// fmt: the block align, the bytes of one frame, after the format tag, channels, rate and bytes
// per second.
void noteFormatChunk(DeclaredLengths& found, const ByteReader& read, juce::int64 body)
{
    constexpr juce::int64 blockAlignAt = 12;
    unsigned char blockAlign[2];
    if (read(body + blockAlignAt, blockAlign, sizeof blockAlign))
        found.bytesPerFrame = juce::int64{blockAlign[1]} << 8 | blockAlign[0];
}

// COMM: channels (2 bytes), then the frame count; an AIFC's names its coding after the rate,
// and with it the byte order of 'sowt'.
void noteCommonChunk(DeclaredLengths& found, const ByteReader& read, juce::int64 body, juce::uint32 declared)
{
    // channels (2), frames (4), bits per sample (2)
    unsigned char fields[8];
    if (read(body, fields, sizeof fields))
    {
        const juce::int64 channels = juce::int64{fields[0]} << 8 | fields[1];
        const juce::int64 bits = juce::int64{fields[6]} << 8 | fields[7];
        found.aiffFrames = sizeField(fields + 2, true);
        found.bytesPerFrame = channels * ((bits + 7) / 8);
    }
    constexpr juce::int64 compressionAt = 18;
    unsigned char compression[4];
    if (declared >= compressionAt + 4 && read(body + compressionAt, compression, sizeof compression))
        found.littleEndianSamples = std::memcmp(compression, "sowt", 4) == 0;
}

// An AIFF's samples start after the SSND chunk's offset and block size, and its offset more.
void noteAudioChunk(DeclaredLengths& found, const ByteReader& read, juce::int64 body, juce::uint32 declared,
                    bool form)
{
    if (!form)
    {
        found.audioOffset = body;
        found.audioBytes = declared;
        return;
    }
    constexpr juce::int64 ssndFieldBytes = 8;
    unsigned char offsetField[4];
    if (!read(body, offsetField, sizeof offsetField))
        return;
    const juce::int64 skipped = ssndFieldBytes + sizeField(offsetField, true);
    found.audioOffset = body + skipped;
    found.audioBytes = std::max<juce::int64>(0, juce::int64{declared} - skipped);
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

DeclaredLengths walkChunks(const ByteReader& read, juce::int64 size, bool stopAtTheAudio)
{
    DeclaredLengths found;
    unsigned char header[containerHeaderBytes];
    if (!read(0, header, sizeof header))
        return found;
    const bool riff = std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp(header, "FORM", 4) == 0 &&
                      (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0);
    if (!riff && !form)
        return found;
    const char* audioChunk = riff ? "data" : "SSND";
    found.littleEndianSamples = riff;

    bool pastTheAudio = false;
    juce::int64 unpaddedEnd = 0;
    for (juce::int64 offset = containerHeaderOffset; offset + chunkHeaderOffset <= size;)
    {
        unsigned char chunk[chunkHeaderBytes];
        if (!read(offset, chunk, sizeof chunk))
            break;
        if (pastTheAudio && !isChunkId(chunk))
        {
            if (!startsATag(read, offset) && !startsATag(read, unpaddedEnd) &&
                !isZeroPadding(read, offset, size - offset))
                found.bytesAfterTheChunks = size - offset;
            break;
        }
        const auto declared = sizeField(chunk + 4, form);
        const bool isAudio = !pastTheAudio && std::memcmp(chunk, audioChunk, 4) == 0;
        const juce::int64 body = offset + chunkHeaderOffset;
        if (form && std::memcmp(chunk, "COMM", 4) == 0)
            noteCommonChunk(found, read, body, declared);
        if (riff && std::memcmp(chunk, "fmt ", 4) == 0)
            noteFormatChunk(found, read, body);
        if (isAudio)
        {
            const bool unknownLength =
                riff
                    ? meansUnknownLength(read, body, declared, found.bytesPerFrame)
                    : found.aiffFrames && aiffFramesMeanUnknownLength(*found.aiffFrames, found.bytesPerFrame);
            noteAudioChunk(found, read, body, declared, form);
            if (unknownLength)
            {
                // The audio runs to the end of the file or stream.
                found.audioBytes.reset();
                found.aiffFrames.reset();
                found.unknownLength = declared;
                break;
            }
            if (stopAtTheAudio)
                break;
            pastTheAudio = true;
        }
        unpaddedEnd = body + declared;
        if (unpaddedEnd > size)
        {
            found.shortfall = ChunkShortfall{printableChunkId(chunk), unpaddedEnd - size, isAudio};
            break;
        }
        // Chunks are padded to an even length; a missing pad byte at the very end is no loss.
        offset = unpaddedEnd + (declared & 1);
    }
    return found;
}

DeclaredLengths findDeclaredLengths(int descriptor)
{
    return walkChunks([descriptor](juce::int64 offset, void* destination, size_t numBytes)
                      { return readBytesAt(descriptor, offset, destination, numBytes); },
                      sizeOfOpenFile(descriptor));
}

int chainedOggStreams(int descriptor)
{
    // "OggS", version, flags, granule position (8), serial (4), sequence (4), checksum (4), and
    // the count of segments whose sizes follow.
    constexpr juce::int64 pageHeaderBytes = 27;
    constexpr unsigned char beginningOfStream = 0x02;
    const juce::int64 size = sizeOfOpenFile(descriptor);
    int chained = 0;
    bool inAStream = false;
    for (juce::int64 offset = 0; offset + pageHeaderBytes <= size;)
    {
        unsigned char page[pageHeaderBytes + 255];
        if (!readBytesAt(descriptor, offset, page, pageHeaderBytes) || std::memcmp(page, "OggS", 4) != 0)
            break;
        const size_t numSegments = page[pageHeaderBytes - 1];
        if (!readBytesAt(descriptor, offset + pageHeaderBytes, page + pageHeaderBytes, numSegments))
            break;
        juce::int64 bodyBytes = 0;
        for (size_t i = 0; i < numSegments; ++i)
            bodyBytes += page[pageHeaderBytes + i];
        // The beginning pages of streams grouped in one link come together, before any other.
        const bool starts = (page[5] & beginningOfStream) != 0;
        if (starts && inAStream)
            ++chained;
        inAStream = !starts;
        offset += pageHeaderBytes + static_cast<juce::int64>(numSegments) + bodyBytes;
    }
    return chained;
}

juce::String printableChunkId(const void* id)
{
    juce::String shown;
    for (int i = 0; i < 4; ++i)
    {
        const auto byte = static_cast<const unsigned char*>(id)[i];
        if (isTextByte(byte) && byte != '\\' && byte != '\'')
            shown << juce::String::charToString(static_cast<juce::juce_wchar>(byte));
        else
            shown << "\\x" << juce::String::toHexString(static_cast<int>(byte)).paddedLeft('0', 2);
    }
    return shown;
}
} // namespace corvath::cli
