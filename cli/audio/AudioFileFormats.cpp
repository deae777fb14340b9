#include "audio/AudioFileFormats.h"

#include <cstring>
#include <optional>

namespace corvath::cli
{
namespace
{
// The bitrates (kbit/s) of MPEG audio layer III, by version group and bitrate index.
constexpr int mpeg1Bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int mpeg2Bitrates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int mpeg1Rates[3] = {44100, 48000, 32000};

struct Mp3FrameHeader
{
    int version = 0; // 1 for MPEG-1; 2 for MPEG-2 and 2.5
    int sampleRate = 0;
    int bytes = 0;
    int samplesPerFrame = 0;
};

// Reads a layer III frame header; nothing for bytes that are not one.
std::optional<Mp3FrameHeader> mp3FrameHeaderAt(const juce::MemoryBlock& data, size_t offset)
{
    if (offset + 4 > data.getSize())
        return std::nullopt;
    const auto* b = static_cast<const juce::uint8*>(data.getData()) + offset;
    const int versionBits = (b[1] >> 3) & 3, layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    const bool sync = b[0] == 0xff && (b[1] & 0xe0) == 0xe0;
    if (!sync || versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;

    Mp3FrameHeader header;
    header.version = versionBits == 3 ? 1 : 2;
    const int rateDivisor = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 4;
    header.sampleRate = mpeg1Rates[rateIndex] / rateDivisor;
    const int kbits = header.version == 1 ? mpeg1Bitrates[bitrateIndex] : mpeg2Bitrates[bitrateIndex];
    header.samplesPerFrame = header.version == 1 ? 1152 : 576;
    header.bytes = header.samplesPerFrame / 8 * kbits * 1000 / header.sampleRate + padding;
    return header;
}
constexpr juce::int64 id3v1TagBytes = 128;

// The size of an ID3v2 tag at the start of the data, header included; 0 when there is none.
juce::int64 id3TagBytes(const juce::MemoryBlock& start)
{
    const auto* b = static_cast<const juce::uint8*>(start.getData());
    if (start.getSize() < 10 || std::memcmp(b, "ID3", 3) != 0)
        return 0;
    // The size is "synchsafe": seven bits per byte.
    return 10 + ((juce::int64{b[6]} & 0x7f) << 21 | (juce::int64{b[7]} & 0x7f) << 14 |
                 (juce::int64{b[8]} & 0x7f) << 7 | (juce::int64{b[9]} & 0x7f));
}

// The frame count of a Xing or Info header, which encoders put in a silent first frame.
std::optional<juce::int64> claimedFrames(const juce::MemoryBlock& firstFrame)
{
    const auto* bytes = static_cast<const char*>(firstFrame.getData());
    for (size_t i = 4; i + 12 <= firstFrame.getSize(); ++i)
    {
        if (std::memcmp(bytes + i, "Xing", 4) != 0 && std::memcmp(bytes + i, "Info", 4) != 0)
            continue;
        const auto* field = reinterpret_cast<const juce::uint8*>(bytes + i + 4);
        const bool hasFrameCount = (field[3] & 1) != 0;
        if (!hasFrameCount)
            return std::nullopt;
        return juce::int64{field[4]} << 24 | juce::int64{field[5]} << 16 | juce::int64{field[6]} << 8 |
               juce::int64{field[7]};
    }
    return std::nullopt;
}
} // namespace

Mp3FrameCount countMp3Frames(const juce::File& file)
{
    Mp3FrameCount count;
    juce::FileInputStream input(file);
    if (input.failedToOpen())
        return count;

    juce::MemoryBlock start;
    input.readIntoMemoryBlock(start, 10);
    juce::int64 position = id3TagBytes(start);
    bool first = true;
    for (;;)
    {
        juce::MemoryBlock header;
        input.setPosition(position);
        if (input.readIntoMemoryBlock(header, 4) != 4)
            break;
        const auto frame = mp3FrameHeaderAt(header, 0);
        if (!frame || position + frame->bytes > input.getTotalLength())
            break; // the end of the audio: a tag, a frame cut short, or bytes that are no frame
        bool carriesAudio = true;
        if (first)
        {
            juce::MemoryBlock firstFrame;
            input.setPosition(position);
            input.readIntoMemoryBlock(firstFrame, frame->bytes);
            count.claimed = claimedFrames(firstFrame);
            carriesAudio = !count.claimed; // the Xing or Info frame itself is silent
            first = false;
        }
        count.present += carriesAudio ? 1 : 0;
        count.presentSamples += carriesAudio ? frame->samplesPerFrame : 0;
        position += frame->bytes;
    }

    // After the last frame only an ID3v1 tag ("TAG" and 125 bytes) may follow.
    const auto rest = input.getTotalLength() - position;
    juce::MemoryBlock tail;
    input.setPosition(position);
    input.readIntoMemoryBlock(tail, 3);
    count.runsToTheEnd = rest == 0 || (rest == id3v1TagBytes && tail.getSize() == 3 &&
                                       std::memcmp(tail.getData(), "TAG", 3) == 0);
    return count;
}

bool looksLikeMp3(const juce::File& file)
{
    juce::MemoryBlock start;
    juce::FileInputStream input(file);
    if (input.failedToOpen())
        return false;
    input.readIntoMemoryBlock(start, 8192);
    if (start.getSize() >= 3 && std::memcmp(start.getData(), "ID3", 3) == 0)
        return true;

    const auto first = mp3FrameHeaderAt(start, 0);
    if (!first)
        return false;
    const auto second = mp3FrameHeaderAt(start, static_cast<size_t>(first->bytes));
    return second && second->version == first->version && second->sampleRate == first->sampleRate;
}

namespace
{
// The names each kind goes by: in summaries, and in lists of formats for people.
struct FormatNames
{
    FormatKind kind;
    const char* shortName;
    const char* fullName;
};
constexpr FormatNames formatNames[] = {{FormatKind::wav, "WAV", "WAV"},
                                       {FormatKind::aiff, "AIFF", "AIFF"},
                                       {FormatKind::flac, "FLAC", "FLAC"},
                                       {FormatKind::oggVorbis, "Ogg", "Ogg Vorbis"},
                                       {FormatKind::mp3, "MP3", "MP3"}};

const FormatNames& namesOf(FormatKind kind)
{
    for (const auto& names : formatNames)
        if (names.kind == kind)
            return names;
    jassertfalse;
    return formatNames[0];
}

// "a, b or c"
juce::String listInWords(const juce::StringArray& items)
{
    if (items.size() < 2)
        return items.joinIntoString("");
    juce::StringArray allButLast(items);
    allButLast.remove(allButLast.size() - 1);
    return allButLast.joinIntoString(", ") + " or " + items[items.size() - 1];
}
} // namespace

FormatKind kindOf(const juce::AudioFormat& format)
{
    if (dynamic_cast<const juce::WavAudioFormat*>(&format) != nullptr)
        return FormatKind::wav;
    if (dynamic_cast<const juce::AiffAudioFormat*>(&format) != nullptr)
        return FormatKind::aiff;
    if (dynamic_cast<const juce::FlacAudioFormat*>(&format) != nullptr)
        return FormatKind::flac;
    if (dynamic_cast<const juce::OggVorbisAudioFormat*>(&format) != nullptr)
        return FormatKind::oggVorbis;
    jassert(dynamic_cast<const juce::MP3AudioFormat*>(&format) != nullptr);
    return FormatKind::mp3;
}

juce::String shortName(FormatKind kind)
{
    return namesOf(kind).shortName;
}

juce::StringArray AudioFileFormats::extensionsOf(const juce::AudioFormat& format)
{
    auto extensions = format.getFileExtensions();
    if (kindOf(format) == FormatKind::oggVorbis)
        extensions.add(".oga"); // the name Xiph gives Ogg audio; the framework only knows .ogg
    return extensions;
}

juce::AudioFormat* AudioFileFormats::forExtensionOf(const juce::File& file)
{
    const auto extension = file.getFileExtension();
    if (extension.isEmpty())
        return nullptr;

    for (auto* format : all())
        if (extensionsOf(*format).contains(extension, true))
            return format;
    return nullptr;
}

juce::AudioFormat* AudioFileFormats::writableForExtensionOf(const juce::File& file)
{
    auto* format = forExtensionOf(file);
    return format != nullptr && kindOf(*format) == FormatKind::mp3 ? nullptr : format;
}

juce::AudioFormat* AudioFileFormats::writableFor(const juce::File& output, bool isStandardOutput)
{
    return isStandardOutput ? &wav : writableForExtensionOf(output);
}

juce::Array<juce::AudioFormat*> AudioFileFormats::inReadingOrderFor(const juce::File& file)
{
    juce::Array<juce::AudioFormat*> order;
    if (auto* named = forExtensionOf(file))
        order.add(named);

    for (auto* format : all())
        if (format != &mp3 || looksLikeMp3(file))
            order.addIfNotAlreadyThere(format);
    return order;
}

juce::StringArray AudioFileFormats::readableExtensions()
{
    juce::StringArray extensions;
    for (auto* format : all())
        extensions.addArray(extensionsOf(*format));
    return extensions;
}

juce::StringArray AudioFileFormats::writableExtensions()
{
    juce::StringArray extensions;
    for (auto* format : all())
        if (kindOf(*format) != FormatKind::mp3)
            extensions.addArray(extensionsOf(*format));
    return extensions;
}

juce::String AudioFileFormats::listForMessages()
{
    juce::StringArray entries;
    for (auto* format : all())
        entries.add(juce::String(namesOf(kindOf(*format)).fullName) + " (" +
                    extensionsOf(*format).joinIntoString(", ") + ")");
    return listInWords(entries);
}

juce::String AudioFileFormats::writableExtensionsForMessages()
{
    return listInWords(writableExtensions());
}
} // namespace corvath::cli
