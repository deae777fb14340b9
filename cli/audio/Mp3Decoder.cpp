#include "audio/Mp3Decoder.h"

#include "audio/ChunkShortfall.h"
#include "common/CliError.h"
#include "posix/InputDescriptor.h"

#include <cstdio>
#include <mpg123.h>

namespace corvath::cli
{
namespace
{
// Read at offsets of the descriptor, so the decoder's seeks (to the end, for an ID3v1 tag, and
// back after counting) never move anything the renderer owns.
ssize_t readSource(void* handle, void* destination, size_t numBytes)
{
    auto& source = *static_cast<Mp3Decoder::Source*>(handle);
    const auto got =
        readAt(source.descriptor, source.position, destination, static_cast<juce::int64>(numBytes));
    if (got < 0)
        return -1;
    source.position += got;
    return static_cast<ssize_t>(got);
}

off_t seekSource(void* handle, off_t offset, int whence)
{
    auto& source = *static_cast<Mp3Decoder::Source*>(handle);
    const juce::int64 base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? source.length : 0;
    if (offset < -base || offset > source.length - base + 1)
        return -1;
    source.position = base + offset;
    return static_cast<off_t>(source.position);
}

juce::String decoderReason(mpg123_handle* decoder, int error)
{
    return juce::String::fromUTF8(decoder != nullptr ? mpg123_strerror(decoder)
                                                     : mpg123_plain_strerror(error))
        .trimCharactersAtEnd(".");
}

// The rates MPEG-1, 2 and 2.5 define; a frame header names no other.
constexpr long mpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
} // namespace

Mp3Decoder::Mp3Decoder(int descriptor, const juce::String& nameForMessages)
    : shownName(nameForMessages), source{descriptor, sizeOfOpenFile(descriptor)}
{
    int error = MPG123_OK;
    decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr)
        fail(decoderReason(nullptr, error));

    // Quiet: the library's messages are ours to give. No Frankenstein streams: a change of
    // format midway ends the audio instead of resizing what was set up for the first frame.
    // ID3v2 tags are skipped, not parsed: their strings reach the output by the audio
    // library's reading, and a tag's declared size is no size to allocate.
    const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_SKIP_ID3V2;
    if (mpg123_param(decoder, MPG123_FLAGS, flags, 0.0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK)
        fail(decoderReason(decoder, 0));
    for (long mpegRate : mpegRates)
        mpg123_format(decoder, mpegRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle(decoder, readSource, seekSource, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, &source) != MPG123_OK)
        fail(decoderReason(decoder, 0));

    keepTheFirstFormat();

    // Before counting, the length is a LAME or Xing header's claim when there is one, and an
    // estimate from the first frame's bitrate otherwise.
    const auto claimed = static_cast<juce::int64>(mpg123_length(decoder));
    if (hasMp3LengthHeader(descriptor) && claimed > 0)
        declared = claimed;
    if (mpg123_scan(decoder) != MPG123_OK)
        fail(decoderReason(decoder, 0));
    frames = std::max<juce::int64>(0, mpg123_length(decoder));
}

Mp3Decoder::~Mp3Decoder()
{
    if (decoder != nullptr)
    {
        mpg123_close(decoder);
        mpg123_delete(decoder);
    }
}

void Mp3Decoder::fail(const juce::String& reason)
{
    if (decoder != nullptr)
        mpg123_delete(decoder);
    decoder = nullptr;
    throw processingFailure("cannot read " + shownName + ": " + reason);
}

// The first frame's rate and channel count hold for the whole file: the output format table
// is cut down to them, so the decoder never hands back frames of another shape.
void Mp3Decoder::keepTheFirstFormat()
{
    long firstRate = 0;
    int firstChannels = 0;
    int encoding = 0;
    if (mpg123_getformat(decoder, &firstRate, &firstChannels, &encoding) != MPG123_OK)
        fail(decoderReason(decoder, 0));
    if (encoding != MPG123_ENC_FLOAT_32 || (firstChannels != 1 && firstChannels != 2))
        fail("its first frame cannot be decoded to floating point");
    rate = static_cast<int>(firstRate);
    channels = firstChannels;
    mpg123_format_none(decoder);
    mpg123_format(decoder, firstRate, firstChannels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
}

int Mp3Decoder::read(float* interleaved, int numFrames)
{
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
    auto* destination = reinterpret_cast<unsigned char*>(interleaved);
    size_t filled = 0;
    const size_t wanted = frameBytes * static_cast<size_t>(numFrames);
    while (filled < wanted && damageFound.isEmpty())
    {
        size_t done = 0;
        const int result = mpg123_read(decoder, destination + filled, wanted - filled, &done);
        filled += done;
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0;
            int encoding = 0;
            mpg123_getformat(decoder, &newRate, &newChannels, &encoding);
            if (newRate != rate || newChannels != channels || encoding != MPG123_ENC_FLOAT_32)
                damageFound = "its format changes midway";
        }
        else if (result != MPG123_OK)
            damageFound = decoderReason(decoder, result);
    }
    return static_cast<int>(filled / frameBytes);
}
} // namespace corvath::cli
