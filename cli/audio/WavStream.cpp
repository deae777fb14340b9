#include "audio/WavStream.h"

#include "audio/ChannelLayout.h"
#include "audio/ChunkLayout.h"
#include "audio/OutputContainer.h"
#include "common/CliError.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>
#include <sndfile.h>

namespace corvath::cli
{
/** The library's converters writing headerless samples straight to standard output: the
    samples are converted exactly as for a file, and nothing needs to seek. */
struct StandardOutputSink
{
    int& failure;
    sf_count_t position = 0;
};

namespace
{
sf_count_t sinkLength(void* sink)
{
    return static_cast<StandardOutputSink*>(sink)->position;
}

sf_count_t sinkSeek(sf_count_t, int, void* sink)
{
    return static_cast<StandardOutputSink*>(sink)->position; // raw samples never seek
}

sf_count_t sinkRead(void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t sinkWrite(const void* data, sf_count_t numBytes, void* sink)
{
    auto& out = *static_cast<StandardOutputSink*>(sink);
    out.failure = writeAllToStandardOutput(data, static_cast<size_t>(numBytes));
    if (out.failure != 0)
        return 0;
    out.position += numBytes;
    return numBytes;
}

sf_count_t sinkTell(void* sink)
{
    return static_cast<StandardOutputSink*>(sink)->position;
}

} // namespace

namespace
{
// What streaming tools write for sizes they cannot know yet: read to the end of the stream.
constexpr juce::uint32 lengthUnknown = 0xFFFFFFFFu;

void appendLittleEndian(juce::MemoryOutputStream& out, juce::uint32 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.writeByte(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A WAVE header with every size filled in, with the format block a WAV file of the same
// audio gets: the classic one every reader knows, or the extensible one with the speakers.
juce::MemoryBlock waveHeader(double sampleRate, int numChannels, SampleFormat sampleFormat,
                             juce::uint32 dataBytes, juce::uint32 channelMask)
{
    const auto bits = static_cast<juce::uint32>(bitsPerSample(sampleFormat));
    const auto channels = static_cast<juce::uint32>(numChannels);
    const auto blockAlign = channels * bits / 8;
    const auto rate = static_cast<juce::uint32>(juce::roundToInt(sampleRate));
    const bool extensible = needsExtensibleWave(numChannels, sampleFormat, channelMask);
    const juce::uint32 formatTag = isFloat(sampleFormat) ? 3 : 1; // IEEE float or PCM
    const juce::uint32 formatBytes = extensible ? 40 : 16;

    // The RIFF size counts what follows its own id and size: the form type, then the two chunks.
    constexpr auto formTypeBytes = static_cast<juce::uint32>(containerHeaderBytes - chunkHeaderBytes);
    constexpr auto chunkHeader = static_cast<juce::uint32>(chunkHeaderBytes);
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    appendLittleEndian(out,
                       dataBytes == lengthUnknown ? lengthUnknown
                                                  : formTypeBytes + chunkHeader + formatBytes + chunkHeader +
                                                        dataBytes + (dataBytes & 1),
                       4);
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
        appendLittleEndian(out, channelMask, 4);
        appendLittleEndian(out, formatTag, 4);
        out.write("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12); // the rest of the subtype GUID
    }
    out.write("data", 4);
    appendLittleEndian(out, dataBytes, 4);
    return out.getMemoryBlock();
}

} // namespace

WavStream::WavStream(double sampleRate, int numChannels, SampleFormat sampleFormat, juce::int64 totalFrames,
                     juce::uint32 channelMask)
{
    const auto dataBytes = totalFrames < 0 ? juce::int64{lengthUnknown}
                                           : totalFrames * numChannels * (bitsPerSample(sampleFormat) / 8);
    if (totalFrames >= 0 && dataBytes > largestAudioBehind32BitSizes)
        throw processingFailure(
            "cannot write standard output: " + juce::String(dataBytes) +
            " bytes of audio do not fit a WAV stream (4 GB at most); write a file instead");

    const auto header =
        waveHeader(sampleRate, numChannels, sampleFormat, static_cast<juce::uint32>(dataBytes), channelMask);
    failure = writeAllToStandardOutput(header.getData(), header.getSize());
    if (failure != 0)
        throw processingFailure("cannot write standard output: " + failureReason());
    dataIsOdd = (dataBytes & 1) != 0 && totalFrames >= 0;

    sink = std::make_unique<StandardOutputSink>(StandardOutputSink{failure});
    static SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};
    SF_INFO info = {};
    info.samplerate = juce::roundToInt(sampleRate);
    info.channels = numChannels;
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | libsndfileSubtype(sampleFormat);
    sound = sf_open_virtual(&io, SFM_WRITE, &info, sink.get());
    if (sound == nullptr)
        throw processingFailure("cannot write standard output as WAV with " + juce::String(numChannels) +
                                " channels at " + juce::String(sampleRate) + " Hz");
}

WavStream::~WavStream()
{
    // A stream given up half-way ends where it is.
    if (sound != nullptr)
        sf_close(sound);
}

bool WavStream::write(const float* interleavedFrames, int numFrames)
{
    return sf_writef_float(sound, interleavedFrames, numFrames) == numFrames && failure == 0;
}

bool WavStream::finish()
{
    sf_close(sound);
    sound = nullptr;
    // The pad byte after a data chunk of odd length.
    if (failure == 0 && dataIsOdd)
        failure = writeAllToStandardOutput("", 1);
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
