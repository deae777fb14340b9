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
// The decoder's seeks (to the end, for an ID3v1 tag, and back after counting) move the
// cursor only.
ssize_t readSource(void* cursor, void* destination, size_t numBytes)
{
    return static_cast<ssize_t>(
        static_cast<DescriptorCursor*>(cursor)->read(destination, static_cast<juce::int64>(numBytes)));
}

off_t seekSource(void* cursor, off_t offset, int whence)
{
    return static_cast<off_t>(static_cast<DescriptorCursor*>(cursor)->seek(offset, whence));
}

juce::String decoderReason(mpg123_handle* decoder, int error)
{
    return juce::String::fromUTF8(decoder != nullptr ? mpg123_strerror(decoder)
                                                     : mpg123_plain_strerror(error))
        .trimCharactersAtEnd(".");
}

// The rates MPEG-1, 2 and 2.5 define; a frame header names no other.
constexpr long mpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// A decoder opened over the source, or nullptr with the reason.
// Quiet: the library's messages are ours to give. No Frankenstein streams: a change of format
// midway ends the audio instead of resizing what was set up for the first frame. ID3v2 tags
// are skipped, not parsed: their strings reach the output by the audio library's reading, and
// a tag's declared size is no size to allocate.
mpg123_handle* openDecoder(DescriptorCursor& source, juce::String& reason)
{
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr)
    {
        reason = decoderReason(nullptr, error);
        return nullptr;
    }
    const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_SKIP_ID3V2;
    bool opened = mpg123_param(decoder, MPG123_FLAGS, flags, 0.0) == MPG123_OK &&
                  mpg123_format_none(decoder) == MPG123_OK;
    for (long mpegRate : mpegRates)
        opened = opened && mpg123_format(decoder, mpegRate, MPG123_MONO | MPG123_STEREO,
                                         MPG123_ENC_FLOAT_32) == MPG123_OK;
    opened = opened && mpg123_replace_reader_handle(decoder, readSource, seekSource, nullptr) == MPG123_OK &&
             mpg123_open_handle(decoder, &source) == MPG123_OK;
    if (opened)
        return decoder;
    reason = decoderReason(decoder, 0);
    mpg123_delete(decoder);
    return nullptr;
}

// The frames of MPEG audio from the offset to the end of the file: 0 unless at least one
// whole frame is there.
juce::int64 framesFrom(int descriptor, juce::int64 offset, juce::int64 fileLength)
{
    DescriptorCursor rest{descriptor, fileLength - offset, 0, offset};
    juce::String ignored;
    mpg123_handle* decoder = openDecoder(rest, ignored);
    if (decoder == nullptr)
        return 0;
    const auto counted =
        mpg123_scan(decoder) == MPG123_OK ? static_cast<juce::int64>(mpg123_length(decoder)) : 0;
    mpg123_delete(decoder);
    return std::max<juce::int64>(0, counted);
}
} // namespace

Mp3Decoder::Mp3Decoder(int descriptor, const juce::String& nameForMessages)
    : shownName(nameForMessages), source{descriptor, sizeOfOpenFile(descriptor)}
{
    juce::String reason;
    decoder = openDecoder(source, reason);
    if (decoder == nullptr)
        fail(reason);

    keepTheFirstFormat();

    // Before counting, the MPEG frame count is a LAME or Xing header's claim when there is one,
    // and an estimate from the first frame's bitrate otherwise. Frames, not samples, are
    // compared: where the count falls short the decoder drops the header's delay and padding,
    // so a file missing its last frames can still give as many samples as the header names.
    const auto claimed = static_cast<juce::int64>(mpg123_framelength(decoder));
    if (mpg123_scan(decoder) != MPG123_OK)
        fail(decoderReason(decoder, 0));
    frames = std::max<juce::int64>(0, mpg123_length(decoder));
    const auto held = static_cast<juce::int64>(mpg123_framelength(decoder));
    if (hasMp3LengthHeader(descriptor) && claimed > 0 && held >= 0 && held < claimed)
        shortfall = HeaderShortfall{claimed, held};
    // A header that counts a single frame leaves no sample after the encoder's delay: whether
    // frames follow it is known before the first read, which would never come.
    if (frames == 0)
        lookPastTheEnd();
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
    const size_t wanted = frameBytes * static_cast<size_t>(numFrames);
    const int got =
        static_cast<int>(decodeInto(reinterpret_cast<unsigned char*>(interleaved), wanted) / frameBytes);
    decoded += got;
    if (decoded >= frames && !endReached && damageFound.isEmpty())
        lookPastTheEnd();
    return got;
}

size_t Mp3Decoder::decodeInto(unsigned char* destination, size_t wanted)
{
    size_t filled = 0;
    while (filled < wanted && damageFound.isEmpty() && !endReached)
    {
        size_t done = 0;
        const int result = mpg123_read(decoder, destination + filled, wanted - filled, &done);
        filled += done;
        if (result == MPG123_DONE)
            endReached = true;
        else if (result == MPG123_NEW_FORMAT)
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
    return filled;
}

// Every counted frame is out: the decoder's next answer is the end of the stream, and what
// follows it in the file says whether frames were left out. The decoder ends a stream at a
// change of rate or channel count and at the frame count a LAME or Xing header announces.
void Mp3Decoder::lookPastTheEnd()
{
    unsigned char scratch[4096];
    for (int attempt = 0; attempt < 4 && !endReached && damageFound.isEmpty(); ++attempt)
        decodeInto(scratch, sizeof scratch);
    if (!endReached)
        return;
    // A tag at the end, or the start of a frame cut short, holds no frame.
    const auto end = static_cast<juce::int64>(mpg123_tell_stream(decoder));
    if (end <= 0 || end >= source.length)
        return;
    if (const auto rest = framesFrom(source.descriptor, end, source.length); rest > 0)
        leftOutFound = "its MPEG stream ends and " + juce::String(rest) +
                       " more frames follow (of another rate or channel count, or more than its header "
                       "counts); those were left out";
}
} // namespace corvath::cli
