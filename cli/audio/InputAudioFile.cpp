#include "audio/InputAudioFile.h"

#include "audio/StreamedWavLength.h"
#include "common/CliError.h"

#include <cstring>
#include <optional>

namespace corvath::cli
{
/** Passes reads through and remembers, once armed, whether the data ran out. */
class ShortReadDetector : public juce::InputStream
{
public:
    explicit ShortReadDetector(std::unique_ptr<juce::InputStream> stream) : source(std::move(stream)) {}

    /** What counts as running out once the header is parsed (header parsers look past
        the last chunk on purpose). Readers of uncompressed audio ask for exactly the bytes
        of the frames they deliver, so any short read is a missing piece. A decoder reads
        ahead in large chunks and meets the end of a whole file with a short read too, but
        looks for more data at the end only when frames it still owes are missing. An Ogg
        Vorbis length is not a claim at all: it is read from the last page actually in the
        file, and its decoder reads at the end as a matter of course. Nor is an MP3 length:
        it is the frame count of a Xing or Info header where the file has one, and otherwise
        the renderer's own count of the frames; a cut MP3 file is found by counting its
        frames too. */
    enum class Evidence
    {
        anyShortRead,
        readAtTheEnd,
        none
    };

    void arm(Evidence kind) noexcept
    {
        armed = kind != Evidence::none;
        evidence = kind;
    }
    bool sawShortRead() const noexcept { return shortRead; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override
    {
        // The decoder asks this before it reads, and only reaches the end early.
        const bool exhausted = source->isExhausted();
        if (armed && evidence == Evidence::readAtTheEnd && exhausted)
            shortRead = true;
        return exhausted;
    }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source->setPosition(newPosition); }

    int read(void* destination, int numBytes) override
    {
        const int bytesRead = source->read(destination, numBytes);
        const bool ranOut = evidence == Evidence::anyShortRead ? bytesRead < numBytes : bytesRead <= 0;
        if (armed && numBytes > 0 && ranOut)
            shortRead = true;
        return bytesRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false;
    bool shortRead = false;
    Evidence evidence = Evidence::anyShortRead;
};

namespace
{
std::unique_ptr<juce::InputStream> openStream(const juce::File& file, const juce::String& name,
                                              const std::optional<StreamedWavLength>& streamedLength)
{
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (stream->failedToOpen())
        throw processingFailure("cannot read " + name + ": " + stream->getStatus().getErrorMessage());
    if (streamedLength)
        return withRealDataLength(std::move(stream), *streamedLength);
    return stream;
}

void checkIsAFile(const juce::File& file, const juce::String& name)
{
    if (file.isDirectory())
        throw processingFailure(name + " is a folder, not an audio file");
    if (!file.existsAsFile())
        throw processingFailure(name + " does not exist");
}

// FLAC, Ogg Vorbis and MP3: their decoders read ahead, and a length in the header says
// nothing about the bytes the file must hold.
bool isCompressed(juce::AudioFormat& format)
{
    return format.isCompressed();
}

bool isMp3(juce::AudioFormat& format)
{
    return kindOf(format) == FormatKind::mp3;
}

// The length of an MP3 stream. A Xing or Info header counts its frames, and they must all be
// in the file. Without one the framework divides the file's size by the size of the first
// frame, which in a variable-bitrate file is anything from a fraction to a multiple of the
// truth: audio would be lost, or padded with silence. The frames are counted instead.
void setMp3Length(juce::AudioFormatReader& reader, const juce::File& file, const juce::String& name)
{
    const auto frames = countMp3Frames(file);
    if (frames.claimed)
    {
        if (*frames.claimed > frames.present)
            throw processingFailure("cannot read " + name + ": the file ends before its header says" +
                                    " (truncated or damaged)");
        return;
    }
    if (!frames.runsToTheEnd || frames.presentSamples == 0)
        throw processingFailure("cannot read " + name +
                                ": its MP3 frames do not run to the end of the file (truncated or damaged)");
    reader.lengthInSamples = frames.presentSamples;
}

// Channels, frames, sample size and the 80-bit sample rate.
constexpr juce::int64 aiffCommonChunkBytes = 18;

bool startsAnAiffForm(juce::InputStream& input)
{
    char header[12];
    if (input.read(header, sizeof header) != static_cast<int>(sizeof header))
        return false;
    return std::memcmp(header, "FORM", 4) == 0 &&
           (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0);
}

// The framework's AIFF reader takes the sample rate's ten bytes without checking that the file
// holds them: a file cut inside its COMM chunk gets a rate made of leftover memory, so it may
// be refused as unreadable, or, with no frames declared, even "render". Checked before any
// reader sees the file, by walking its chunk list to the COMM chunk.
bool isAiffWithItsCommonChunkCut(const juce::File& file)
{
    juce::FileInputStream input(file);
    if (input.failedToOpen() || !startsAnAiffForm(input))
        return false;

    while (input.getNumBytesRemaining() >= 8)
    {
        char chunkId[4];
        input.read(chunkId, sizeof chunkId);
        const auto chunkBytes = static_cast<juce::uint32>(input.readIntBigEndian());
        if (std::memcmp(chunkId, "COMM", sizeof chunkId) == 0)
            return input.getNumBytesRemaining() < aiffCommonChunkBytes;
        // Chunks are padded to an even length.
        input.setPosition(input.getPosition() + chunkBytes + (chunkBytes & 1));
    }
    return false; // no COMM chunk at all: the reader refuses such a file itself
}

ShortReadDetector::Evidence evidenceOfTruncation(juce::AudioFormat& format)
{
    if (kindOf(format) == FormatKind::oggVorbis || kindOf(format) == FormatKind::mp3)
        return ShortReadDetector::Evidence::none;
    return isCompressed(format) ? ShortReadDetector::Evidence::readAtTheEnd
                                : ShortReadDetector::Evidence::anyShortRead;
}

// The most frames a compressed file can describe per byte: a FLAC frame of up to 65535 samples
// still takes a few bytes of header and subframes, and Vorbis and MP3 spend far more, so a
// header claiming more than this is lying.
constexpr juce::int64 maxCompressedFramesPerByte = 8192;

// More channels than any real recording carries (third-order ambisonics plus a 7.1.4 bed fit
// easily); a header beyond it is damaged, and its buffers alone would exhaust memory.
constexpr unsigned int maxChannelsInAFile = 256;

// The framework reads a header's channel count as a signed 16-bit number, so a header giving
// 32768 or more (or a negative count) arrives wrapped to an enormous unsigned value.
constexpr unsigned int largestCountTheReaderCanGive = 32767;

juce::String implausibleChannelCount(unsigned int numChannels)
{
    const auto count = numChannels > largestCountTheReaderCanGive ? juce::String("an impossible number of")
                                                                  : juce::String(numChannels);
    return "its header gives " + count +
           " channels; the plug-in takes mono or stereo (with --multi-mono, up to " +
           juce::String(maxChannelsInAFile) + ")";
}

// A header the reader accepted can still describe audio the file cannot hold. Rendering it
// would either run for hours or quietly write silence in place of the missing audio.
juce::String implausibleHeader(const juce::AudioFormatReader& reader, juce::AudioFormat& format,
                               juce::int64 fileSize)
{
    if (reader.numChannels > maxChannelsInAFile)
        return implausibleChannelCount(reader.numChannels);

    if (reader.lengthInSamples < 0)
        return "its header gives a negative length";

    if (isCompressed(format))
    {
        if (reader.lengthInSamples > fileSize * maxCompressedFramesPerByte)
            return "its header claims more audio than the file can hold";
        return {};
    }

    const auto bits = reader.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "samples of " + juce::String(bits) + " bits are not supported (8, 16, 24 or 32)";

    const auto bytesOfAudio =
        reader.lengthInSamples * static_cast<juce::int64>(reader.numChannels) * (bits / 8);
    if (bytesOfAudio > fileSize)
        return "the file ends before its header says (truncated or damaged)";
    return {};
}
} // namespace

InputAudioFile::InputAudioFile(const juce::File& file, AudioFileFormats& formats,
                               const juce::String& nameForMessages)
    : shownName(nameForMessages.isNotEmpty() ? nameForMessages : quoted(file))
{
    checkIsAFile(file, shownName);
    if (isAiffWithItsCommonChunkCut(file))
        throw processingFailure("cannot read " + shownName +
                                ": its header is cut short (truncated or damaged)");
    if (const auto encoding = unreadableWavEncoding(file); encoding.isNotEmpty())
        throw processingFailure("cannot read " + shownName + ": it is a WAV file of " + encoding +
                                " samples; the renderer reads WAV of 8 to 32-bit PCM and 32-bit float");
    const auto streamedLength = findStreamedWavLength(file, shownName);
    if (streamedLength && streamedLength->warning.isNotEmpty())
        openingWarnings.add(streamedLength->warning);

    for (auto* format : formats.inReadingOrderFor(file))
    {
        auto stream = std::make_unique<ShortReadDetector>(openStream(file, shownName, streamedLength));
        auto* candidate = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.get(), false));
        if (reader == nullptr)
            continue;

        stream.release(); // the reader owns it now
        if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
            continue;

        if (const auto problem = implausibleHeader(*reader, *format, file.getSize()); problem.isNotEmpty())
            throw processingFailure("cannot read " + shownName + ": " + problem);
        if (isMp3(*format))
            setMp3Length(*reader, file, shownName);

        detector = candidate;
        detector->arm(evidenceOfTruncation(*format));
        formatReader = std::move(reader);
        kind = kindOf(*format);
        return;
    }

    throw processingFailure("cannot read " + shownName + ": not a " + formats.listForMessages() +
                            " file, or damaged");
}

InputAudioFile::~InputAudioFile() = default;

void InputAudioFile::readNext(juce::AudioBuffer<float>& destination, int numFrames)
{
    jassert(destination.getNumChannels() >= numChannels() && destination.getNumSamples() >= numFrames);

    const bool complete =
        formatReader->read(destination.getArrayOfWritePointers(), numChannels(), position, numFrames);
    if (!complete || detector->sawShortRead())
        throw processingFailure("cannot read " + shownName + ": the file ends before its header says" +
                                " (truncated or damaged)");
    position += numFrames;
}
} // namespace corvath::cli

namespace corvath::cli
{
juce::String InputAudioFile::codecName() const
{
    const auto bits = juce::String(formatReader->bitsPerSample) + "-bit";
    switch (kind)
    {
        case FormatKind::oggVorbis:
            return "Vorbis";
        case FormatKind::mp3:
            return "MPEG Layer III";
        case FormatKind::flac:
            return "FLAC " + bits;
        case FormatKind::wav:
        case FormatKind::aiff:
            break;
    }
    return (formatReader->usesFloatingPointData ? "float " : "PCM ") + bits;
}
} // namespace corvath::cli
