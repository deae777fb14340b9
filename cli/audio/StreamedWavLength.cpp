#include "audio/StreamedWavLength.h"

#include "common/CliError.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvath::cli
{
namespace
{
constexpr std::array<juce::uint32, 2> unknownLengthMarkers{0xFFFFFFFFu, 0x7FFFF000u};

bool isUnknownLengthMarker(juce::uint32 size)
{
    return std::find(unknownLengthMarkers.begin(), unknownLengthMarkers.end(), size) !=
           unknownLengthMarkers.end();
}

bool startsARiffWave(juce::InputStream& input)
{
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
        for (int i = 0; i < 4; ++i)
            patch[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    }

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

    while (input.getNumBytesRemaining() >= 8)
    {
        char chunkId[4];
        input.read(chunkId, sizeof chunkId);
        const auto sizeFieldOffset = input.getPosition();
        const auto chunkBytes = static_cast<juce::uint32>(input.readInt());
        if (std::memcmp(chunkId, "data", sizeof chunkId) == 0)
        {
            if (!isUnknownLengthMarker(chunkBytes))
                return std::nullopt;
            const auto rest = input.getNumBytesRemaining();
            // 0xFFFFFFFF itself is the marker: a real length must stay below it.
            if (rest >= 0xFFFFFFFFll)
                throw processingFailure(
                    "cannot read " + quotedName +
                    ": its data runs past 4 GB without a length; only RF64 holds that much");
            return StreamedWavLength{sizeFieldOffset, static_cast<juce::uint32>(rest)};
        }
        // Chunks are padded to an even length.
        input.setPosition(input.getPosition() + chunkBytes + (chunkBytes & 1));
    }
    return std::nullopt;
}

std::unique_ptr<juce::InputStream> withRealDataLength(std::unique_ptr<juce::InputStream> stream,
                                                      const StreamedWavLength& length)
{
    return std::make_unique<PatchedSizeStream>(std::move(stream), length.sizeFieldOffset, length.dataBytes);
}
} // namespace corvath::cli
