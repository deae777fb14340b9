#include "audio/OutputAudioFile.h"

#include "audio/Interleaving.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "common/FloatLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sndfile.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvath::cli
{
namespace
{

// More than two channels in a WAV need the extensible header that every reader expects of them.
int containerFor(const AudioFileFormat& format, int numChannels)
{
    return format.kind == FormatKind::wav && numChannels > 2 ? SF_FORMAT_WAVEX : format.container;
}

int libraryFormat(const AudioFileFormat& format, int numChannels, const OutputEncoding& encoding)
{
    const int subtype = format.isLossy() ? format.lossyCodec : libsndfileSubtype(encoding.sampleFormat);
    return containerFor(format, numChannels) | subtype;
}

// The containers that hold integer samples as they are, byte for byte: the renderer packs them
// itself (if their byte order is the machine's) and hands the library the bytes to write.
bool holdsPlainSamples(FormatKind kind)
{
    return kind == FormatKind::wav || kind == FormatKind::rf64 || kind == FormatKind::w64;
}

// The library's conversion of a float sample to an integer: scaled by the largest positive
// value (not by 2^(bits - 1)) and rounded to nearest, then stored little-endian, as this
// machine stores it. Four samples at a time; a 24-bit sample is stored as four bytes of which
// the next sample overwrites the last, so the buffer has room for one more byte.
template <int bytesPerSample>
void packSamples(const float* interleaved, size_t count, unsigned char* packed) noexcept
{
    static_assert(bytesPerSample == 2 || bytesPerSample == 3);
    constexpr float scale = integerFullScale(8 * bytesPerSample);
    size_t i = 0;
#if defined(__SSE2__)
    // CVTPS2DQ rounds as the library's lrintf (CVTSS2SI) does: to nearest, ties to even.
    const __m128 scales = _mm_set1_ps(scale);
    const auto convert = [&](size_t at)
    { return _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(interleaved + at), scales)); };
    if constexpr (bytesPerSample == 2)
        for (; i + 8 <= count; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + 2 * i),
                             _mm_packs_epi32(convert(i), convert(i + 4)));
    else
        for (; i + 4 <= count; i += 4)
        {
            alignas(16) std::int32_t values[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(values), convert(i));
            for (size_t lane = 0; lane < 4; ++lane)
                std::memcpy(packed + 3 * (i + lane), values + lane, sizeof(std::int32_t));
        }
#endif
    for (; i < count; ++i)
    {
        const auto value = static_cast<std::int32_t>(std::lrint(interleaved[i] * scale));
        std::memcpy(packed + bytesPerSample * i, &value, bytesPerSample);
    }
}

struct ClipCounts
{
    juce::int64 clipped = 0;
    juce::int64 silenced = 0;
};

constexpr float largestFinite = std::numeric_limits<float>::max();

// Whether every sample has a value within full scale, which clipping leaves as it is: far
// cheaper to find out than to clip, and most chunks of most files are that way.
bool allWithinFullScale(const float* samples, int numFrames)
{
    const FloatLanes fullScale{1.0f, 1.0f, 1.0f, 1.0f};
    MaskLanes outside{};
    int i = 0;
    for (; i + numLanes <= numFrames; i += numLanes)
        outside |= ~(magnitudesOf(loadLanes(samples + i)) <= fullScale);
    for (; i < numFrames; ++i)
        if (!(std::abs(samples[i]) <= 1.0f))
            return false;
    return sumOfLanes(outside) == 0;
}

// Clips one channel in place to full scale and writes what has no value (NaN, infinity) as
// silence, counting the two apart: a NaN is no sign of a level too high. Four samples at a time
// without branches, the few left over one by one with the same decisions.
ClipCounts clipToFullScale(float* samples, int numFrames)
{
    if (allWithinFullScale(samples, numFrames))
        return {};

    const FloatLanes fullScale{1.0f, 1.0f, 1.0f, 1.0f};
    const FloatLanes largest{largestFinite, largestFinite, largestFinite, largestFinite};
    const FloatLanes silence{};
    MaskLanes clippedLanes{}, silencedLanes{};
    int i = 0;
    for (; i + numLanes <= numFrames; i += numLanes)
    {
        const FloatLanes sample = loadLanes(samples + i);
        const FloatLanes magnitude = magnitudesOf(sample);
        const MaskLanes hasValue = magnitude <= largest;
        const MaskLanes over = hasValue & (magnitude > fullScale);
        const FloatLanes clippedValue = sample > silence ? fullScale : -fullScale;
        storeLanes(samples + i, hasValue ? (over ? clippedValue : sample) : silence);
        countLanes(clippedLanes, over);
        countLanes(silencedLanes, ~hasValue);
    }
    ClipCounts counts{sumOfLanes(clippedLanes), sumOfLanes(silencedLanes)};
    for (; i < numFrames; ++i)
    {
        const float sample = samples[i];
        const float magnitude = std::abs(sample);
        const bool hasValue = magnitude <= largestFinite;
        const bool over = hasValue && magnitude > 1.0f;
        samples[i] = !hasValue ? 0.0f : (over ? (sample > 0.0f ? 1.0f : -1.0f) : sample);
        counts.clipped += over ? 1 : 0;
        counts.silenced += hasValue ? 0 : 1;
    }
    return counts;
}

juce::String libraryReason(SNDFILE* sound)
{
    // The library's texts start "Error : " or "System error : " now and then; the message says
    // that already.
    return juce::String::fromUTF8(sf_strerror(sound))
        .trim()
        .fromLastOccurrenceOf("error : ", false, true)
        .trimCharactersAtEnd(".");
}
} // namespace

OutputAudioFile::OutputAudioFile(const juce::File& target, const AudioFileFormat& format, double sampleRate,
                                 int numChannels, const OutputEncoding& encoding)
    : pending(std::in_place, target), kind(format.kind), writtenEncoding(encoding), channels(numChannels),
      rate(sampleRate)
{
    if (const auto reason = unsupportedRateReason(format, sampleRate); reason.isNotEmpty())
        throw processingFailure("cannot write " + quoted(target) + ": " + reason);

    SF_INFO info = {};
    info.samplerate = juce::roundToInt(sampleRate);
    info.channels = numChannels;
    info.format = libraryFormat(format, numChannels, encoding);
    if (!sf_format_check(&info))
        throw processingFailure("cannot write " + quoted(target) + " as " + format.fullName + " with " +
                                juce::String(numChannels) + " channels at " + juce::String(sampleRate) +
                                " Hz");

    sound = sf_open(systemPath(pending->temporaryFile()).c_str(), SFM_WRITE, &info);
    if (sound == nullptr)
        throw processingFailure("cannot write " + quoted(target) + ": " + libraryReason(nullptr));
    if (format.isLossy())
    {
        // Variable bitrate keeps the quality even; the level carries --quality.
        if (format.kind == FormatKind::mp3)
        {
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command(sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        }
        double level = encoding.compressionLevel(format.kind);
        sf_command(sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    else if (holdsPlainSamples(format.kind) && !isFloat(encoding.sampleFormat) &&
             !juce::ByteOrder::isBigEndian() &&
             sf_command(sound, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE)
        packedBytesPerSample = bitsPerSample(encoding.sampleFormat) / 8;
}

OutputAudioFile::OutputAudioFile(double sampleRate, int numChannels, const OutputEncoding& encoding,
                                 juce::int64 totalFrames)
    : stream(std::make_unique<WavStream>(sampleRate, numChannels, encoding.sampleFormat, totalFrames)),
      writtenEncoding(encoding), channels(numChannels), rate(sampleRate), streamFrames(totalFrames)
{
}

OutputAudioFile::~OutputAudioFile()
{
    if (sound != nullptr)
        sf_close(sound);
}

void OutputAudioFile::carry(const AudioMetadata& metadata)
{
    if (sound == nullptr)
        return;
    // A format without a place for a string refuses it, and that is all: the audio matters.
    for (const auto& [kindOfString, text] : metadata.strings)
        sf_set_string(sound, kindOfString, text.c_str());
    if (metadata.broadcast && (kind == FormatKind::wav || kind == FormatKind::rf64))
    {
        auto broadcast = *metadata.broadcast;
        sf_command(sound, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast);
    }
    // The library accepts cues and loops for other formats too and then keeps nothing.
    if (kind != FormatKind::wav)
        return;
    if (metadata.cues)
    {
        auto cues = *metadata.cues;
        sf_command(sound, SFC_SET_CUE, &cues, sizeof cues);
    }
    if (metadata.instrument)
    {
        auto instrument = *metadata.instrument;
        sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
}

juce::String OutputAudioFile::shownTarget() const
{
    return pending ? quoted(pending->targetFile()) : juce::String("standard output");
}

void OutputAudioFile::write(juce::AudioBuffer<float>& frames, int numFrames)
{
    if (writtenEncoding.clipsAtFullScale())
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto counts = clipToFullScale(frames.getWritePointer(channel), numFrames);
            numClipped += counts.clipped;
            numSilenced += counts.silenced;
        }

    const auto wanted = static_cast<size_t>(numFrames) * static_cast<size_t>(channels);
    if (interleaved.size() < wanted)
        interleaved.resize(wanted);
    interleave(frames.getArrayOfReadPointers(), channels, numFrames, interleaved.data());

    if (packedBytesPerSample > 0)
    {
        const auto bytes = wanted * static_cast<size_t>(packedBytesPerSample);
        if (packed.size() < bytes + sizeof(std::int32_t))
            packed.resize(bytes + sizeof(std::int32_t));
        if (packedBytesPerSample == 3)
            packSamples<3>(interleaved.data(), wanted, packed.data());
        else
            packSamples<2>(interleaved.data(), wanted, packed.data());
        if (sf_write_raw(sound, packed.data(), static_cast<sf_count_t>(bytes)) !=
            static_cast<sf_count_t>(bytes))
            throw processingFailure("cannot write " + shownTarget() + ": " + libraryReason(sound));
        framesWritten += numFrames;
        return;
    }
    if (stream != nullptr)
    {
        if (!stream->write(interleaved.data(), numFrames))
            throw processingFailure("cannot write standard output: " + stream->failureReason());
        framesWritten += numFrames;
        return;
    }
    if (sf_writef_float(sound, interleaved.data(), numFrames) != numFrames)
        throw processingFailure("cannot write " + shownTarget() + ": " + libraryReason(sound));
    framesWritten += numFrames;
}

void OutputAudioFile::finish()
{
    if (finished)
        return;
    finished = true;
    if (stream != nullptr)
    {
        // The header gave the length before the input was read: an input that held less is
        // padded with silence, so that the stream stays what its header says.
        juce::AudioBuffer<float> silence(channels, 4096);
        silence.clear();
        while (streamFrames >= 0 && framesWritten < streamFrames)
        {
            const auto frames = static_cast<int>(std::min<juce::int64>(4096, streamFrames - framesWritten));
            numPadded += frames;
            write(silence, frames);
        }
        if (!stream->finish())
            throw processingFailure("cannot write standard output: " + stream->failureReason());
        return;
    }
    const int closed = sf_close(sound); // writes the final header
    sound = nullptr;
    if (closed != 0)
        throw processingFailure("cannot write " + shownTarget() + ": " + libraryReason(nullptr));
    verifyWrittenFile();
}

void OutputAudioFile::commit(bool replaceExisting)
{
    finish();
    if (pending)
        pending->commit(replaceExisting);
}

// A write that fails while the header is finished shows up here rather than as a short file
// under the target's name: the file is opened again and its length compared. A lossy stream's
// length is its encoder's business; it must open as what was written.
void OutputAudioFile::verifyWrittenFile()
{
    SF_INFO info = {};
    SNDFILE* written = sf_open(systemPath(pending->temporaryFile()).c_str(), SFM_READ, &info);
    const bool whole = written != nullptr && info.channels == channels &&
                       info.samplerate == juce::roundToInt(rate) &&
                       (writtenEncoding.vorbisQuality.has_value() || info.frames == framesWritten);
    if (written != nullptr)
        sf_close(written);
    if (!whole)
        throw processingFailure("cannot write " + shownTarget() +
                                ": the file did not read back complete (is the disk full?)");
}
} // namespace corvath::cli
