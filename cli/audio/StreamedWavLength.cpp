/*
 * Finds WAV files whose data chunk size is a length-unknown marker, and supplies a stream that
 * reports the real size instead. findStreamedWavLength walks the RIFF chunks to the data chunk.
 * When that chunk's size is a marker, it records where the size field sits and how many bytes
 * really follow. withRealDataLength then wraps a stream of the same file in PatchedSizeStream,
 * which overwrites those four bytes on every read. unreadableWavEncoding walks the chunks the same
 * way to the format chunk and names encodings the renderer cannot read.
 */
#include "audio/StreamedWavLength.h"

#include "common/CliError.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvath::cli
{
namespace
{
constexpr juce::uint32 largestSignedSize = 0x7FFFFFFFu;
// Every value the data size may hold to mean the length is unknown; any other size is taken as
// real.
constexpr std::array<juce::uint32, 3> unknownLengthMarkers{0xFFFFFFFFu, 0x7FFFF000u, largestSignedSize};

bool isUnknownLengthMarker(juce::uint32 size)
{
    return std::find(unknownLengthMarkers.begin(), unknownLengthMarkers.end(), size) !=
           unknownLengthMarkers.end();
}

bool startsARiffWave(juce::InputStream& input)
{
    // Reads the first 12 bytes, so on success the stream is left at the first chunk header, where
    // both chunk loops begin.
    char header[12];
    return input.read(header, sizeof header) == static_cast<int>(sizeof header) &&
           std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

/** Presents the underlying bytes with four of them, a little-endian size, replaced. */
class PatchedSizeStream : public juce::InputStream
{
public:
    PatchedSizeStream(std::unique_ptr<juce::InputStream> stream, juce::int64 offset, juce::uint32 size)
        : source(std::move(stream)), patchOffset(offset)
    {
        // Stores the size little-endian, as RIFF sizes are: 0x00012345 becomes the bytes 45 23 01
        // 00.
        for (int i = 0; i < 4; ++i)
            patch[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    }

    // Length and position pass straight through; only the content of the bytes read is changed.
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source->setPosition(newPosition); }

    int read(void* destination, int numBytes) override
    {
        const auto start = source->getPosition();
        const int bytesRead = source->read(destination, numBytes);
        for (juce::int64 i = 0; i < 4; ++i)
        {
            // Where the i-th patched byte falls in this read's buffer. With patchOffset 40, a read
            // of 16 bytes starting at 36 overwrites buffer bytes 4 to 7, and a read covering only
            // part of the field gets just that part.
            const auto indexInRead = patchOffset + i - start;
            if (indexInRead >= 0 && indexInRead < bytesRead)
                static_cast<char*>(destination)[indexInRead] = patch[static_cast<size_t>(i)];
        }
        return bytesRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 patchOffset;
    std::array<char, 4> patch{};
};
} // namespace

std::optional<StreamedWavLength> findStreamedWavLength(const juce::File& file, const juce::String& quotedName)
{
    juce::FileInputStream input(file);
    if (input.failedToOpen() || !startsARiffWave(input))
        return std::nullopt;

    // Eight bytes make a chunk header; a shorter tail ends the walk with nothing found.
    while (input.getNumBytesRemaining() >= 8)
    {
        char chunkId[4];
        input.read(chunkId, sizeof chunkId);
        // Taken before the size is read, so it is the offset of the size field the patch replaces.
        const auto sizeFieldOffset = input.getPosition();
        const auto chunkBytes = static_cast<juce::uint32>(input.readInt());
        if (std::memcmp(chunkId, "data", sizeof chunkId) == 0)
        {
            const auto rest = input.getNumBytesRemaining();
            // A real size needs no patch. So does a marker that happens to equal the bytes that
            // remain, such as a data chunk of exactly 0x7FFFF000 bytes ending the file.
            if (!isUnknownLengthMarker(chunkBytes) || rest == chunkBytes)
                return std::nullopt;
            // 0xFFFFFFFF itself is the marker: a real length must stay below it.
            if (rest >= 0xFFFFFFFFll)
                throw processingFailure(
                    "cannot read " + quotedName +
                    ": its data runs past 4 GB without a length; only RF64 holds that much");
            // The largest signed size is the placeholder some tools write, but also a size: say
            // which reading was taken.
            const auto warning = chunkBytes == largestSignedSize
                                     ? quotedName +
                                           ": its data size is the placeholder 0x7FFFFFFF; read to the "
                                           "end of the file"
                                     : juce::String();
            // rest is below 0xFFFFFFFF here, so it fits the 32-bit field.
            return StreamedWavLength{sizeFieldOffset, static_cast<juce::uint32>(rest), warning};
        }
        // Chunks are padded to an even length.
        input.setPosition(input.getPosition() + chunkBytes + (chunkBytes & 1));
    }
    return std::nullopt;
}

juce::String unreadableWavEncoding(const juce::File& file)
{
    juce::FileInputStream input(file);
    if (input.failedToOpen() || !startsARiffWave(input))
        return {};

    while (input.getNumBytesRemaining() >= 8)
    {
        char chunkId[4];
        input.read(chunkId, sizeof chunkId);
        const auto chunkBytes = static_cast<juce::uint32>(input.readInt());
        if (std::memcmp(chunkId, "fmt ", sizeof chunkId) == 0)
        {
            if (chunkBytes < 16)
                return {}; // damaged: the reader says so
            auto tag = static_cast<juce::uint16>(input.readShort());
            input.skipNextBytes(12); // channels, rate, bytes per second, block size
            const auto bits = static_cast<juce::uint16>(input.readShort());
            // WAVE_FORMAT_EXTENSIBLE: the tag is the first two bytes of the subformat.
            if (tag == 0xFFFE && chunkBytes >= 40)
            {
                input.skipNextBytes(8); // extension size, valid bits, channel mask
                tag = static_cast<juce::uint16>(input.readShort());
            }
            // Tag 1, and tag 3 unless it has 64 bits, give nothing: the encoding is readable.
            // Every other tag is named, an unlisted one by its hex value, so tag 0x42 gives
            // "format 0x0042".
            switch (tag)
            {
                case 1:
                    return {};
                case 3:
                    return bits == 64 ? "64-bit float" : juce::String();
                case 6:
                    return "A-law";
                case 7:
                    return juce::String(juce::CharPointer_UTF8("\xce\xbc-law"));
                case 2:
                case 0x11:
                    return "ADPCM";
                case 0x55:
                    return "MPEG layer III";
                default:
                    return "format 0x" + juce::String::toHexString(tag).paddedLeft('0', 4);
            }
        }
        input.setPosition(input.getPosition() + chunkBytes + (chunkBytes & 1));
    }
    return {};
}

std::unique_ptr<juce::InputStream> withRealDataLength(std::unique_ptr<juce::InputStream> stream,
                                                      const StreamedWavLength& length)
{
    // The patch goes at length.sizeFieldOffset, so the stream must read the same file
    // findStreamedWavLength scanned.
    return std::make_unique<PatchedSizeStream>(std::move(stream), length.sizeFieldOffset, length.dataBytes);
}
} // namespace corvath::cli
