#include "audio/WavStream.h"

#include "common/CliError.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>

namespace corvath::cli
{
/**
    Standard output as a stream the framework's WAV writer can write to. The writer's own
    header, written before the samples and again at the end after seeking back, is dropped:
    only the samples, and the pad byte after them, pass through.
*/
class WavStream::Pipe : public juce::OutputStream
{
public:
    explicit Pipe(int& failureCode) : failure(failureCode) {}

    /** Sends bytes at once, whatever the writer is doing. */
    bool send(const void* data, size_t numBytes)
    {
        failure = writeAllToStandardOutput(data, numBytes);
        return failure == 0;
    }

    void passThrough(bool shouldPass) noexcept { passing = shouldPass; }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    // The writer seeks back only to rewrite its header at the very end: from then on,
    // nothing it writes belongs in the stream.
    bool setPosition(juce::int64 newPosition) override
    {
        passing = false;
        position = newPosition;
        return true;
    }

    bool write(const void* data, size_t numBytes) override
    {
        position += static_cast<juce::int64>(numBytes);
        return !passing || send(data, numBytes);
    }

private:
    int& failure;
    juce::int64 position = 0;
    bool passing = false;
};

namespace
{
void appendLittleEndian(juce::MemoryOutputStream& out, juce::uint32 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.writeByte(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A WAVE header with every size filled in. One and two channels get the classic format
// block every reader knows; more channels need the extensible one, with no speaker
// positions claimed.
juce::MemoryBlock waveHeader(double sampleRate, int numChannels, SampleFormat sampleFormat,
                             juce::uint32 dataBytes)
{
    const auto bits = static_cast<juce::uint32>(bitsPerSample(sampleFormat));
    const auto channels = static_cast<juce::uint32>(numChannels);
    const auto blockAlign = channels * bits / 8;
    const auto rate = static_cast<juce::uint32>(juce::roundToInt(sampleRate));
    const bool extensible = numChannels > 2;
    const juce::uint32 formatTag = isFloat(sampleFormat) ? 3 : 1; // IEEE float or PCM
    const juce::uint32 formatBytes = extensible ? 40 : 16;

    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    appendLittleEndian(out, 4 + 8 + formatBytes + 8 + dataBytes + (dataBytes & 1), 4);
    out.write("WAVEfmt ", 8);
    appendLittleEndian(out, formatBytes, 4);
    appendLittleEndian(out, extensible ? 0xFFFEu : formatTag, 2);
    appendLittleEndian(out, channels, 2);
    appendLittleEndian(out, rate, 4);
    appendLittleEndian(out, rate * blockAlign, 4);
    appendLittleEndian(out, blockAlign, 2);
    appendLittleEndian(out, bits, 2);
    if (extensible)
    {
        appendLittleEndian(out, 22, 2);   // size of the extension
        appendLittleEndian(out, bits, 2); // valid bits per sample
        appendLittleEndian(out, 0, 4);    // channel mask: no positions
        appendLittleEndian(out, formatTag, 4);
        out.write("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12); // the rest of the subtype GUID
    }
    out.write("data", 4);
    appendLittleEndian(out, dataBytes, 4);
    return out.getMemoryBlock();
}

// The RIFF size field counts the whole file but 8 bytes; 0xFFFFFFFF itself means "unknown".
constexpr juce::int64 largestDataInARiffFile = 0xFFFFFFFFll - 100;
} // namespace

WavStream::WavStream(double sampleRate, int numChannels, SampleFormat sampleFormat, juce::int64 totalFrames)
{
    const auto dataBytes = totalFrames * numChannels * (bitsPerSample(sampleFormat) / 8);
    if (dataBytes > largestDataInARiffFile)
        throw processingFailure(
            "cannot write standard output: " + juce::String(dataBytes) +
            " bytes of audio do not fit a WAV stream (4 GB at most); write a file instead");

    auto ownedPipe = std::make_unique<Pipe>(failure);
    const auto header =
        waveHeader(sampleRate, numChannels, sampleFormat, static_cast<juce::uint32>(dataBytes));
    if (!ownedPipe->send(header.getData(), header.getSize()))
        throw processingFailure("cannot write standard output: " + failureReason());

    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(ownedPipe.get(), sampleRate, static_cast<unsigned int>(numChannels),
                                     bitsPerSample(sampleFormat), {}, 0));
    if (writer == nullptr)
        throw processingFailure("cannot write standard output as WAV with " + juce::String(numChannels) +
                                " channels at " + juce::String(sampleRate) + " Hz");
    pipe = ownedPipe.release(); // the writer owns it now
    pipe->passThrough(true);
}

WavStream::~WavStream()
{
    // A stream given up half-way ends where it is: no pad byte after a cut data chunk.
    if (writer != nullptr)
        pipe->passThrough(false);
}

bool WavStream::write(const float* const* channels, int numChannels, int numFrames)
{
    return writer->writeFromFloatArrays(channels, numChannels, numFrames) && failure == 0;
}

bool WavStream::finish()
{
    writer.reset(); // sends the pad byte of an odd-length data chunk; its own header is dropped
    return failure == 0;
}

juce::String WavStream::failureReason() const
{
    if (failure == EPIPE)
        return "the reading end of the pipe was closed";
    if (failure == EINTR)
        return "interrupted";
    return systemErrorText(failure);
}
} // namespace corvath::cli
