#include "audio/OutputAudioFile.h"

#include "audio/FlacComments.h"
#include "audio/Interleaving.h"
#include "audio/OutputContainer.h"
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

// The library's container for the output: a .wav file is a WAV, extensible where other tools
// write it so, or RF64 where its audio may outgrow a WAV.
int containerFor(const AudioFileFormat& format, WavHeader wavHeader, bool extensible)
{
    if (format.kind != FormatKind::wav)
        return format.container;
    if (wavHeader != WavHeader::wav)
        return SF_FORMAT_RF64;
    return extensible ? SF_FORMAT_WAVEX : format.container;
}

int librarySubtype(const AudioFileFormat& format, const OutputEncoding& encoding)
{
    return format.isLossy() ? format.lossyCodec : libsndfileSubtype(encoding.sampleFormat);
}

// The containers whose speaker layout the library writes: WAVE's channel mask, AIFF's and CAF's
// channel layout.
bool holdsChannelLayout(FormatKind kind)
{
    return kind == FormatKind::wav || kind == FormatKind::rf64 || kind == FormatKind::caf ||
           kind == FormatKind::aiff;
}

// The formats whose channel order is fixed by the channel count, so that the default layout
// goes without saying.
bool impliesChannelLayout(FormatKind kind, int numChannels)
{
    return numChannels <= 2 || kind == FormatKind::flac || kind == FormatKind::oggVorbis ||
           kind == FormatKind::opus || kind == FormatKind::mp3;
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

juce::String nameOfString(int kindOfString)
{
    switch (kindOfString)
    {
        case SF_STR_TITLE:
            return "title";
        case SF_STR_COPYRIGHT:
            return "copyright";
        case SF_STR_ARTIST:
            return "artist";
        case SF_STR_COMMENT:
            return "comment";
        case SF_STR_DATE:
            return "date";
        case SF_STR_ALBUM:
            return "album";
        case SF_STR_LICENSE:
            return "license";
        case SF_STR_TRACKNUMBER:
            return "track number";
        case SF_STR_GENRE:
            return "genre";
        default:
            return "software";
    }
}

const juce::String timeReferenceField = "time reference";

juce::int64 timeReferenceOf(const SF_BROADCAST_INFO& broadcast)
{
    return static_cast<juce::int64>((static_cast<juce::uint64>(broadcast.time_reference_high) << 32) |
                                    broadcast.time_reference_low);
}

// The fields of a broadcast extension that say something, as warnings name them.
juce::StringArray broadcastFieldsOf(const SF_BROADCAST_INFO& broadcast)
{
    juce::StringArray fields;
    if (timeReferenceOf(broadcast) != 0)
        fields.add(timeReferenceField);
    const std::pair<const char*, const char*> texts[] = {
        {broadcast.description, "broadcast description"},
        {broadcast.originator, "originator"},
        {broadcast.originator_reference, "originator reference"},
        {broadcast.origination_date, "origination date"},
    };
    for (const auto& [text, name] : texts)
        if (text[0] != 0)
            fields.add(name);
    if (broadcast.coding_history_size > 0 && broadcast.coding_history[0] != 0)
        fields.add("coding history");
    return fields;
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
                                 int numChannels, const OutputEncoding& encoding,
                                 const AudioMetadata& metadata, std::optional<juce::int64> expectedFrames)
    : pending(std::in_place, target), kind(format.kind), writtenEncoding(encoding), channels(numChannels),
      rate(sampleRate)
{
    if (const auto reason = unsupportedRateReason(format, sampleRate); reason.isNotEmpty())
        throw processingFailure("cannot write " + quoted(target) + ": " + reason);
    if (!format.isLossy())
        bytesPerFrame = static_cast<juce::int64>(numChannels) * (bitsPerSample(encoding.sampleFormat) / 8);
    if (kind == FormatKind::aiff)
    {
        framesThatFit = largestAudioBehind32BitSizes / bytesPerFrame;
        if (expectedFrames)
            refuseWhatOutgrowsTheFormat(*expectedFrames);
    }

    const auto wavHeader = wavHeaderFor(
        expectedFrames ? std::optional<juce::int64>(*expectedFrames * bytesPerFrame) : std::nullopt);
    waveMask = waveChannelMaskFor(metadata.channelLayout, numChannels);
    SF_INFO info = {};
    info.samplerate = juce::roundToInt(sampleRate);
    info.channels = numChannels;
    info.format =
        containerFor(format, wavHeader, needsExtensibleWave(numChannels, encoding.sampleFormat, waveMask)) |
        librarySubtype(format, encoding);
    if (!sf_format_check(&info))
        throw processingFailure("cannot write " + quoted(target) + " as " + format.fullName + " with " +
                                juce::String(numChannels) + " channels at " + juce::String(sampleRate) +
                                " Hz");

    sound = sf_open(systemPath(pending->temporaryFile()).c_str(), SFM_WRITE, &info);
    if (sound == nullptr)
        throw processingFailure("cannot write " + quoted(target) + ": " + libraryReason(nullptr));
    if (wavHeader == WavHeader::rf64UnlessItFits)
        sf_command(sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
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
    carry(metadata);
}

OutputAudioFile::OutputAudioFile(double sampleRate, int numChannels, const OutputEncoding& encoding,
                                 juce::int64 totalFrames, const ChannelLayout& inputLayout)
    : writtenEncoding(encoding), channels(numChannels), rate(sampleRate), streamFrames(totalFrames)
{
    waveMask = waveChannelMaskFor(inputLayout, numChannels);
    if (!inputLayout.empty() && waveChannelMask(inputLayout) == 0)
        notKept.add("channel layout");
    stream =
        std::make_unique<WavStream>(sampleRate, numChannels, encoding.sampleFormat, totalFrames, waveMask);
}

void OutputAudioFile::refuseWhatOutgrowsTheFormat(juce::int64 framesToCome) const
{
    if (framesThatFit && framesToCome > *framesThatFit)
        throw processingFailure("cannot write " + shownTarget() + ": " +
                                outgrowsAiffReason(framesToCome * bytesPerFrame));
}

OutputAudioFile::~OutputAudioFile()
{
    if (sound != nullptr)
        sf_close(sound);
}

void OutputAudioFile::carryChannelLayout(const ChannelLayout& layout)
{
    // A WAVE file names its speakers in the mask it was opened with; the library writes the
    // default mask unless it is given the layout.
    const bool isWave = kind == FormatKind::wav || kind == FormatKind::rf64;
    auto written = isWave ? layoutOfMask(waveMask) : layout;
    const bool kept = !written.empty() && holdsChannelLayout(kind) &&
                      sf_command(sound, SFC_SET_CHANNEL_MAP_INFO, written.data(),
                                 static_cast<int>(written.size() * sizeof(int))) == SF_TRUE;
    // A WAVE file holds the input's layout only where its mask can say it.
    const bool inputLayoutKept = kept && (!isWave || waveChannelMask(layout) != 0);
    const bool goesWithoutSaying = impliesChannelLayout(kind, channels) &&
                                   waveChannelMask(layout) == waveChannelMask(defaultChannelLayout(channels));
    if (!layout.empty() && !inputLayoutKept && !goesWithoutSaying)
        notKept.add("channel layout");
}

void OutputAudioFile::carry(const AudioMetadata& metadata)
{
    carried = metadata;
    carryChannelLayout(metadata.channelLayout);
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
    refuseWhatOutgrowsTheFormat(framesWritten + numFrames);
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
        if (streamFrames >= 0 && framesWritten + numFrames > streamFrames)
            throw processingFailure("cannot write standard output: the input holds more than the " +
                                    juce::String(streamFrames) + " frames the stream's header announced");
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
        if (streamFrames >= 0 && framesWritten < streamFrames)
            throw processingFailure(
                "standard output ends after " + juce::String(framesWritten) + " of the " +
                juce::String(streamFrames) +
                " frames its header announced: the input held less (cut short or damaged)");
        if (!stream->finish())
            throw processingFailure("cannot write standard output: " + stream->failureReason());
        return;
    }
    const int closed = sf_close(sound); // writes the final header
    sound = nullptr;
    if (closed != 0)
        throw processingFailure("cannot write " + shownTarget() + ": " + libraryReason(nullptr));
    keepTimeReferenceAsComment();
    verifyWrittenFile();
}

// FLAC has no broadcast extension; other tools keep its time reference, the one field a
// recording's place on a timeline depends on, as a comment.
void OutputAudioFile::keepTimeReferenceAsComment()
{
    if (kind != FormatKind::flac || !carried.broadcast)
        return;
    const auto samples = timeReferenceOf(*carried.broadcast);
    timeReferenceIsAComment =
        samples != 0 && addFlacComment(pending->temporaryFile(), "TIME_REFERENCE", juce::String(samples));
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
    {
        noteMetadataNotKept(written);
        sf_close(written);
    }
    if (!whole)
        throw processingFailure("cannot write " + shownTarget() +
                                ": the file did not read back complete (is the disk full?)");
}

// What the input said that the written file does not say back. The library takes strings,
// cues and loops for formats that then write nothing, so the file itself is asked.
void OutputAudioFile::noteMetadataNotKept(SNDFILE* written)
{
    for (const auto& [kindOfString, text] : carried.strings)
        if (sf_get_string(written, kindOfString) == nullptr)
            notKept.add(nameOfString(kindOfString));
    SF_BROADCAST_INFO broadcast = {};
    if (carried.broadcast &&
        sf_command(written, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) != SF_TRUE)
        for (const auto& field : broadcastFieldsOf(*carried.broadcast))
            if (!(field == timeReferenceField && timeReferenceIsAComment))
                notKept.add(field);
    uint32_t cueCount = 0;
    if (carried.cues &&
        (sf_command(written, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) != SF_TRUE || cueCount == 0))
        notKept.add("cue points");
    SF_INSTRUMENT instrument = {};
    if (carried.instrument &&
        sf_command(written, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE)
        notKept.add(carried.instrument->loop_count > 0 ? "loops" : "root note");
}
} // namespace corvath::cli
