#include "audio/AudioFileFormats.h"

#include "audio/ChunkLayout.h"

#include <algorithm>
#include <cstring>
#include <sndfile.h>

namespace corvath::cli
{
namespace
{
using S = SampleFormat;

// Everything the renderer reads and writes. FLAC holds no float samples; the lossy formats
// take --quality instead of --bits.
const std::vector<AudioFileFormat>& allFormats()
{
    static const std::vector<AudioFileFormat> formats{
        {FormatKind::wav, "WAV", "WAV", {".wav", ".bwf"}, SF_FORMAT_WAV, 0, {S::int16, S::int24, S::float32}},
        {FormatKind::rf64, "RF64", "RF64", {".rf64"}, SF_FORMAT_RF64, 0, {S::int16, S::int24, S::float32}},
        {FormatKind::w64, "W64", "Wave64", {".w64"}, SF_FORMAT_W64, 0, {S::int16, S::int24, S::float32}},
        {FormatKind::aiff,
         "AIFF",
         "AIFF",
         {".aiff", ".aif", ".aifc"},
         SF_FORMAT_AIFF,
         0,
         {S::int16, S::int24, S::float32}},
        {FormatKind::caf, "CAF", "CAF", {".caf"}, SF_FORMAT_CAF, 0, {S::int16, S::int24, S::float32}},
        {FormatKind::au, "AU", "Sun AU", {".au", ".snd"}, SF_FORMAT_AU, 0, {S::int16, S::int24, S::float32}},
        {FormatKind::flac, "FLAC", "FLAC", {".flac"}, SF_FORMAT_FLAC, 0, {S::int16, S::int24}},
        {FormatKind::oggVorbis, "Ogg", "Ogg Vorbis", {".ogg", ".oga"}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, {}},
        {FormatKind::opus, "Opus", "Opus", {".opus"}, SF_FORMAT_OGG, SF_FORMAT_OPUS, {}},
        {FormatKind::mp3, "MP3", "MP3", {".mp3"}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, {}},
    };
    return formats;
}

// The rates an Opus stream is coded at; the renderer does not resample.
constexpr int opusRates[] = {8000, 12000, 16000, 24000, 48000};
// The Vorbis encoder's setups end at this rate; above it the library only says it cannot.
constexpr double highestVorbisRate = 200000.0;

// "a, b or c"
juce::String listInWords(const juce::StringArray& items)
{
    if (items.size() < 2)
        return items.joinIntoString("");
    juce::StringArray allButLast(items);
    allButLast.remove(allButLast.size() - 1);
    return allButLast.joinIntoString(", ") + " or " + items[items.size() - 1];
}

juce::StringArray extensionsOf(const AudioFileFormat& format)
{
    juce::StringArray extensions;
    for (const auto* extension : format.extensions)
        extensions.add(extension);
    return extensions;
}
} // namespace

juce::String shortName(FormatKind kind)
{
    for (const auto& format : allFormats())
        if (format.kind == kind)
            return format.shortName;
    jassertfalse;
    return {};
}

namespace
{
bool hasId(const char* start, size_t offset, const char* id)
{
    return std::memcmp(start + offset, id, 4) == 0;
}

// An AIFF whose COMM comes before its SSND, whose samples the library reads raw, and whose
// SSND has them start at once (the library ignores the offset on a pipe).
bool aiffStreams(const char* start, size_t size)
{
    // The AIFC codings of plain samples, in both spellings writers use.
    constexpr const char* rawCodings[] = {"NONE", "twos", "sowt", "fl32", "FL32", "fl64",
                                          "FL64", "alaw", "ALAW", "ulaw", "ULAW"};
    constexpr size_t codingAt = 18; // in COMM's body, after the channels, frames, bits and rate
    const bool compressed = hasId(start, 8, "AIFC");
    bool plainSamples = false;
    for (size_t offset = containerHeaderBytes; offset + chunkHeaderBytes <= size;)
    {
        const size_t chunkSize = juce::ByteOrder::bigEndianInt(start + offset + 4);
        const size_t body = offset + chunkHeaderBytes;
        if (hasId(start, offset, "COMM"))
            plainSamples = !compressed || (chunkSize >= codingAt + 4 && body + codingAt + 4 <= size &&
                                           std::any_of(std::begin(rawCodings), std::end(rawCodings),
                                                       [&](const char* coding)
                                                       { return hasId(start, body + codingAt, coding); }));
        if (hasId(start, offset, "SSND"))
            return plainSamples && body + 4 <= size && juce::ByteOrder::bigEndianInt(start + body) == 0;
        if (chunkSize > size)
            return false;
        // Chunks are padded to an even length.
        offset = body + chunkSize + (chunkSize & 1);
    }
    return false;
}

// A WAV whose "fmt " chunk names PCM, float, A-law or µ-law samples and comes before the data.
bool wavStreams(const char* start, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(start);
    // PCM, IEEE float, A-law and µ-law, also as the sub-format of an extensible header.
    constexpr unsigned streamedFormatTags[] = {0x0001, 0x0003, 0x0006, 0x0007};
    constexpr unsigned extensibleTag = 0xfffe;
    constexpr size_t extensibleSubFormatAt = 24; // in the fmt chunk's body, after cbSize and the masks
    const auto tagAt = [start](size_t offset)
    { return unsigned{juce::ByteOrder::littleEndianShort(start + offset)}; };
    const auto isStreamedTag = [&](unsigned tag)
    {
        return std::find(std::begin(streamedFormatTags), std::end(streamedFormatTags), tag) !=
               std::end(streamedFormatTags);
    };
    bool plainSamples = false;
    for (size_t offset = containerHeaderBytes; offset + chunkHeaderBytes + 2 <= size;)
    {
        // The library steps back to look for a chunk when an id is not text, so it could find
        // another "fmt " than this walk: such a file is copied, never streamed.
        for (size_t i = 0; i < 4; ++i)
            if (bytes[offset + i] < 0x20 || bytes[offset + i] > 0x7e)
                return false;
        const size_t chunkSize = juce::ByteOrder::littleEndianInt(start + offset + 4);
        const size_t body = offset + chunkHeaderBytes;
        if (hasId(start, offset, "data"))
            return plainSamples;
        if (hasId(start, offset, "fmt "))
        {
            const unsigned formatTag = tagAt(body);
            plainSamples = formatTag != extensibleTag
                               ? isStreamedTag(formatTag)
                               : chunkSize >= extensibleSubFormatAt + 2 &&
                                     body + extensibleSubFormatAt + 2 <= size &&
                                     isStreamedTag(tagAt(body + extensibleSubFormatAt));
            if (!plainSamples)
                return false;
        }
        if (chunkSize > size)
            return false;
        // Chunks are padded to an even length.
        offset = body + chunkSize + (chunkSize & 1);
    }
    return false;
}
} // namespace

bool streamsFromAPipe(const char* start, size_t size)
{
    if (size < containerHeaderBytes)
        return false;
    if (hasId(start, 0, "FORM"))
        return (hasId(start, 8, "AIFF") || hasId(start, 8, "AIFC")) && aiffStreams(start, size);
    return hasId(start, 0, "RIFF") && hasId(start, 8, "WAVE") && wavStreams(start, size);
}

bool startsLikeAudio(const char* start, size_t size)
{
    constexpr const char* magicNumbers[] = {"RIFF", "RIFX", "RF64", "BW64", "riff", "FORM",
                                            "caff", "fLaC", "OggS", ".snd", "ID3"};
    for (const char* magic : magicNumbers)
        if (size >= std::strlen(magic) && std::memcmp(start, magic, std::strlen(magic)) == 0)
            return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(start);
    return size >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0; // an MPEG frame without a tag
}

juce::String unsupportedRateReason(const AudioFileFormat& format, double sampleRate)
{
    const auto inputRate =
        ", and the input is " + juce::String(sampleRate) + " Hz (the renderer does not resample)";
    if (format.kind == FormatKind::oggVorbis)
        return sampleRate > highestVorbisRate
                   ? "Ogg Vorbis is coded at up to " +
                         juce::String(juce::roundToInt(highestVorbisRate / 1000)) + " kHz" + inputRate
                   : juce::String();
    if (format.kind != FormatKind::opus)
        return {};
    juce::StringArray rates;
    for (int rate : opusRates)
    {
        if (static_cast<double>(rate) == sampleRate)
            return {};
        rates.add(juce::String(rate / 1000));
    }
    return "Opus is coded at " + listInWords(rates) + " kHz only" + inputRate;
}

const AudioFileFormat* AudioFileFormats::forExtensionOf(const juce::File& file) const
{
    const auto extension = file.getFileExtension();
    if (extension.isEmpty())
        return nullptr;
    for (const auto& format : allFormats())
        if (extensionsOf(format).contains(extension, true))
            return &format;
    return nullptr;
}

const AudioFileFormat* AudioFileFormats::writableForExtensionOf(const juce::File& file) const
{
    return forExtensionOf(file);
}

const AudioFileFormat* AudioFileFormats::writableFor(const juce::File& output, bool isStandardOutput) const
{
    return isStandardOutput ? &of(FormatKind::wav) : writableForExtensionOf(output);
}

const AudioFileFormat& AudioFileFormats::of(FormatKind kind) const
{
    for (const auto& format : allFormats())
        if (format.kind == kind)
            return format;
    jassertfalse;
    return allFormats().front();
}

juce::StringArray AudioFileFormats::readableExtensions() const
{
    juce::StringArray extensions;
    for (const auto& format : allFormats())
        extensions.addArray(extensionsOf(format));
    return extensions;
}

juce::StringArray AudioFileFormats::writableExtensions() const
{
    return readableExtensions();
}

juce::String AudioFileFormats::listForMessages() const
{
    juce::StringArray entries;
    for (const auto& format : allFormats())
        entries.add(juce::String(format.fullName) + " (" + extensionsOf(format).joinIntoString(", ") + ")");
    return listInWords(entries);
}

juce::String AudioFileFormats::writableExtensionsForMessages() const
{
    return listInWords(writableExtensions());
}
} // namespace corvath::cli
