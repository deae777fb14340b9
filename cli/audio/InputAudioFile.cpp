#include "audio/InputAudioFile.h"

#include "audio/ChunkLayout.h"
#include "audio/ChunkShortfall.h"
#include "audio/Interleaving.h"
#include "audio/Mp3Decoder.h"
#include "common/CliError.h"
#include "posix/InputDescriptor.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sndfile.h>

namespace corvath::cli
{
// What the audio library reads through its virtual file: always through the renderer's own
// descriptor, which the library never closes, so no descriptor is ever closed twice (the
// library closes one it was handed when it refuses the file, whatever it was asked).
class VirtualSource
{
public:
    virtual ~VirtualSource() = default;
    virtual juce::int64 length() = 0;
    virtual juce::int64 seek(juce::int64 offset, int whence) = 0;
    virtual juce::int64 read(void* destination, juce::int64 numBytes) = 0;
    virtual juce::int64 tell() = 0;
};

namespace
{
// More channels than any real recording carries (third-order ambisonics plus a 7.1.4 bed fit
// easily); a header beyond it is damaged, and its buffers alone would exhaust memory.
constexpr int maxChannelsInAFile = 256;

// The sample rates of real recordings, from telephone speech to many times DXD; a header
// outside them is damaged (the library reads a rate of 0 in an AIFF header as 1 Hz).
constexpr int lowestSampleRate = 1000;
constexpr int highestSampleRate = 1536000;

VirtualSource& sourceOf(void* file)
{
    return *static_cast<VirtualSource*>(file);
}

sf_count_t virtualLength(void* file)
{
    return sourceOf(file).length();
}

sf_count_t virtualSeek(sf_count_t offset, int whence, void* file)
{
    return sourceOf(file).seek(offset, whence);
}

sf_count_t virtualRead(void* destination, sf_count_t numBytes, void* file)
{
    return std::max<sf_count_t>(0, sourceOf(file).read(destination, numBytes));
}

sf_count_t virtualWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t virtualTell(void* file)
{
    return sourceOf(file).tell();
}

SF_VIRTUAL_IO virtualIo{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};

// A window of a regular file: the whole file, or its samples alone.
class WindowSource final : public VirtualSource
{
public:
    explicit WindowSource(DescriptorCursor window) : cursor(window) {}
    juce::int64 length() override { return cursor.length; }
    juce::int64 seek(juce::int64 offset, int whence) override { return cursor.seek(offset, whence); }
    juce::int64 read(void* destination, juce::int64 numBytes) override
    {
        // Never past the window's end: the samples of a WAV can have chunks after them.
        return cursor.read(destination, std::min(numBytes, cursor.length - cursor.position));
    }
    juce::int64 tell() override { return cursor.position; }

private:
    DescriptorCursor cursor;
};

// A stream's header, read from the pipe and kept for the library to parse.
class MemorySource final : public VirtualSource
{
public:
    explicit MemorySource(std::vector<char> content) : bytes(std::move(content)) {}
    juce::int64 length() override { return static_cast<juce::int64>(bytes.size()); }
    juce::int64 seek(juce::int64 offset, int whence) override
    {
        const juce::int64 base = whence == SEEK_CUR ? position : whence == SEEK_END ? length() : 0;
        if (offset < -base)
            return -1;
        position = base + offset;
        return position;
    }
    juce::int64 read(void* destination, juce::int64 numBytes) override
    {
        const auto got = std::clamp<juce::int64>(length() - position, 0, numBytes);
        std::memcpy(destination, bytes.data() + position, static_cast<size_t>(got));
        position += got;
        return got;
    }
    juce::int64 tell() override { return position; }

private:
    std::vector<char> bytes;
    juce::int64 position = 0;
};
} // namespace

// A stream's samples as they arrive, after the bytes its header's reading took: never more
// than the audio chunk declares, to the end of the stream when its size is unknown. Read once,
// from start to end; the library reads raw samples and never seeks but to where it is.
class StreamSource final : public VirtualSource
{
public:
    StreamSource(int pipe, std::vector<char> alreadyRead, std::optional<juce::int64> declaredBytes)
        : descriptor(pipe), start(std::move(alreadyRead)), limit(declaredBytes)
    {
    }
    juce::int64 length() override { return limit.value_or(unknownLength); }
    juce::int64 seek(juce::int64 offset, int whence) override
    {
        const juce::int64 target = whence == SEEK_CUR ? position + offset : whence == SEEK_SET ? offset : -1;
        return target == position ? position : -1;
    }
    juce::int64 read(void* destination, juce::int64 numBytes) override
    {
        auto* bytes = static_cast<char*>(destination);
        const auto wanted = std::min(numBytes, length() - position);
        const auto replayed =
            std::clamp<juce::int64>(static_cast<juce::int64>(start.size()) - position, 0, wanted);
        if (replayed > 0)
            std::memcpy(bytes, start.data() + position, static_cast<size_t>(replayed));
        const auto arrived =
            replayed < wanted ? readFromStream(descriptor, bytes + replayed, wanted - replayed) : 0;
        const auto got = replayed + std::max<juce::int64>(0, arrived);
        position += got;
        return got;
    }
    juce::int64 tell() override { return position; }
    /** The bytes the audio chunk declares and the stream did not bring. */
    juce::int64 missingBytes() const { return limit ? std::max<juce::int64>(0, *limit - position) : 0; }

private:
    // Far more than any stream brings, and far from the largest number the library computes with.
    static constexpr juce::int64 unknownLength = juce::int64{1} << 60;
    int descriptor;
    std::vector<char> start;
    std::optional<juce::int64> limit;
    juce::int64 position = 0;
};

namespace
{
struct ContentKind
{
    int container;
    int codec; // 0: any
    FormatKind kind;
};

// The containers the renderer takes, as the library names them; anything else it can read is
// refused by name rather than read by a path nobody tests.
constexpr ContentKind knownContent[] = {
    {SF_FORMAT_WAV, 0, FormatKind::wav},
    {SF_FORMAT_WAVEX, 0, FormatKind::wav},
    {SF_FORMAT_RF64, 0, FormatKind::rf64},
    {SF_FORMAT_W64, 0, FormatKind::w64},
    {SF_FORMAT_AIFF, 0, FormatKind::aiff},
    {SF_FORMAT_CAF, 0, FormatKind::caf},
    {SF_FORMAT_AU, 0, FormatKind::au},
    {SF_FORMAT_FLAC, 0, FormatKind::flac},
    {SF_FORMAT_OGG, SF_FORMAT_VORBIS, FormatKind::oggVorbis},
    {SF_FORMAT_OGG, SF_FORMAT_OPUS, FormatKind::opus},
    {SF_FORMAT_MPEG, 0, FormatKind::mp3},
};

struct CodecDescription
{
    int codec;
    const char* name; // "PCM 16-bit"; for FLAC "16-bit" follows "FLAC "
    int bits;         // the depth it carries, for the output's default
    bool isFloat;
};

constexpr CodecDescription knownCodecs[] = {
    {SF_FORMAT_PCM_S8, "PCM 8-bit", 8, false},
    {SF_FORMAT_PCM_U8, "PCM 8-bit", 8, false},
    {SF_FORMAT_PCM_16, "PCM 16-bit", 16, false},
    {SF_FORMAT_PCM_24, "PCM 24-bit", 24, false},
    {SF_FORMAT_PCM_32, "PCM 32-bit", 32, false},
    {SF_FORMAT_FLOAT, "float 32-bit", 32, true},
    {SF_FORMAT_DOUBLE, "float 64-bit", 64, true},
    {SF_FORMAT_ULAW, "\xce\xbc-law", 16, false},
    {SF_FORMAT_ALAW, "A-law", 16, false},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM", 16, false},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM", 16, false},
    {SF_FORMAT_GSM610, "GSM 6.10", 16, false},
    {SF_FORMAT_G721_32, "G.721 ADPCM", 16, false},
    {SF_FORMAT_G723_24, "G.723 ADPCM", 16, false},
    {SF_FORMAT_G723_40, "G.723 ADPCM", 16, false},
    {SF_FORMAT_VORBIS, "Vorbis", 24, true},
    {SF_FORMAT_OPUS, "Opus", 24, true},
    {SF_FORMAT_MPEG_LAYER_I, "MPEG Layer I", 24, true},
    {SF_FORMAT_MPEG_LAYER_II, "MPEG Layer II", 24, true},
    {SF_FORMAT_MPEG_LAYER_III, "MPEG Layer III", 24, true},
    {SF_FORMAT_ALAC_16, "ALAC 16-bit", 16, false},
    {SF_FORMAT_ALAC_20, "ALAC 20-bit", 24, false},
    {SF_FORMAT_ALAC_24, "ALAC 24-bit", 24, false},
    {SF_FORMAT_ALAC_32, "ALAC 32-bit", 32, false},
};

juce::String libraryReason(SNDFILE* sound)
{
    // The library's texts start "Error : " now and then; the message says that already.
    return juce::String::fromUTF8(sf_strerror(sound))
        .trim()
        .fromLastOccurrenceOf("Error : ", false, false)
        .trimCharactersAtEnd(".");
}

// The frames a streamed WAV's or AIFF's header announces, from its chunks (the library sees only
// the header's bytes, and takes the end of those for the end of the audio); none where its size
// stood for "unknown".
std::optional<juce::int64> lengthAStreamAnnounces(const DeclaredLengths& layout, juce::int64 bytesPerFrame)
{
    if (layout.aiffFrames)
        return *layout.aiffFrames > 0 ? layout.aiffFrames : std::nullopt;
    if (!layout.audioBytes || bytesPerFrame <= 0 || *layout.audioBytes < bytesPerFrame)
        return std::nullopt;
    return *layout.audioBytes / bytesPerFrame;
}

juce::String secondsText(double seconds)
{
    return juce::String(seconds, seconds < 10.0 ? 2 : 1) + " s";
}

// The codings the library reads as raw samples, without a header to tell it more.
bool isRawCoding(int subtype)
{
    constexpr int rawCodings[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16,
                                  SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT,
                                  SF_FORMAT_DOUBLE, SF_FORMAT_ULAW,   SF_FORMAT_ALAW};
    return std::find(std::begin(rawCodings), std::end(rawCodings), subtype) != std::end(rawCodings);
}

juce::String unknownLengthText(juce::uint32 sizeField)
{
    if (sizeField == 0)
        return "its data size is 0 though audio follows (a recording that was never closed)";
    return "its data size is the placeholder 0x" +
           juce::String::toHexString(static_cast<juce::int64>(sizeField)).toUpperCase() + " (length unknown)";
}

juce::String endsEarlyText(const juce::String& shownName, const char* whole, juce::int64 missingBytes,
                           double secondsHeld)
{
    return shownName + ": the " + whole + " ends " + juce::String(missingBytes) +
           " bytes before its header says (truncated); rendered the " + secondsText(secondsHeld) +
           " it holds";
}

// The bytes of a streamed WAV or AIFF up to its first sample, read from the pipe as they come,
// and a WAV's next four, which say whether a data size of 0 means "unknown". The streaming
// check lets through only headers that end within the bytes it judged.
std::vector<char> readHeaderOfStream(int descriptor, const juce::String& shownName)
{
    std::vector<char> bytes;
    const auto take = [&](size_t numBytes)
    {
        const auto before = bytes.size();
        bytes.resize(before + numBytes);
        const auto got =
            readFromStream(descriptor, bytes.data() + before, static_cast<juce::int64>(numBytes));
        if (got < 0)
            throw processingFailure("cannot read " + shownName + ": " + lastSystemErrorText());
        bytes.resize(before + static_cast<size_t>(got));
        return static_cast<size_t>(got) == numBytes;
    };
    if (!take(containerHeaderBytes))
        return bytes;
    const bool form = std::memcmp(bytes.data(), "FORM", 4) == 0;
    while (bytes.size() + chunkHeaderBytes <= bytesToRecogniseAStream && take(chunkHeaderBytes))
    {
        const char* chunk = bytes.data() + bytes.size() - chunkHeaderBytes;
        if (std::memcmp(chunk, form ? "SSND" : "data", 4) == 0)
        {
            constexpr size_t ssndFieldBytes = 8; // its offset and block size
            constexpr size_t firstSampleBytes = 4;
            take(form ? ssndFieldBytes : firstSampleBytes);
            break;
        }
        const auto size =
            form ? juce::ByteOrder::bigEndianInt(chunk + 4) : juce::ByteOrder::littleEndianInt(chunk + 4);
        const size_t padded = size_t{size} + (size & 1);
        if (bytes.size() + padded > bytesToRecogniseAStream || !take(padded))
            break;
    }
    return bytes;
}
} // namespace

InputAudioFile::InputAudioFile(const juce::File& file, const AudioFileFormats& formats,
                               const juce::String& nameForMessages, bool streamed)
    : shownName(nameForMessages.isNotEmpty() ? nameForMessages : quoted(file)), isStreamed(streamed)
{
    try
    {
        open(file);
        describeContent(formats);
        noteChainedStreams();
        readMetadata();
        if (kind == FormatKind::mp3)
            openMp3();
        else if (isStreamed || layout.unknownLength)
            readSamplesAsRaw();
        refuseAnEmptyFile();
    }
    catch (...)
    {
        closeFile();
        throw;
    }
}

InputAudioFile::~InputAudioFile()
{
    closeFile();
}

void InputAudioFile::closeFile()
{
    if (sound != nullptr)
        sf_close(sound);
    sound = nullptr;
    mp3.reset();
    stream = nullptr;
    virtualFile.reset();
    if (openDescriptor >= 0)
        closeDescriptor(openDescriptor);
    openDescriptor = -1;
}

namespace
{
// FLAC in Ogg (flac --ogg, ffmpeg's .oga): an Ogg page whose first packet is FLAC's mapping
// header. The audio library has no reader for it and says only that its decoder failed.
bool holdsOggFlac(int descriptor)
{
    constexpr size_t segmentCountAt = 26;
    unsigned char page[segmentCountAt + 1 + 255 + 5] = {};
    if (!readBytesAt(descriptor, 0, page, segmentCountAt + 1) || std::memcmp(page, "OggS", 4) != 0)
        return false;
    const size_t packetAt = segmentCountAt + 1 + page[segmentCountAt];
    return readBytesAt(descriptor, static_cast<juce::int64>(packetAt), page + packetAt, 5) &&
           std::memcmp(page + packetAt,
                       "\x7f"
                       "FLAC",
                       5) == 0;
}
} // namespace

void InputAudioFile::openRegularFile(const juce::File& file, SF_INFO& info)
{
    openDescriptor = openRegularFileForReading(file, shownName);
    layout = findDeclaredLengths(openDescriptor);
    virtualFile =
        std::make_unique<WindowSource>(DescriptorCursor{openDescriptor, sizeOfOpenFile(openDescriptor)});
    sound = sf_open_virtual(&virtualIo, SFM_READ, &info, virtualFile.get());
}

// The library parses a stream's header from a copy in memory; its samples are read from the
// pipe later, as raw samples, where the header's chunks say they are.
void InputAudioFile::openStream(const juce::File& file, SF_INFO& info)
{
    openDescriptor = openStreamForReading(file, shownName);
    auto header = readHeaderOfStream(openDescriptor, shownName);
    layout = walkChunks(
        [&header](juce::int64 offset, void* destination, size_t numBytes)
        {
            if (offset < 0 ||
                offset + static_cast<juce::int64>(numBytes) > static_cast<juce::int64>(header.size()))
                return false;
            std::memcpy(destination, header.data() + offset, numBytes);
            return true;
        },
        static_cast<juce::int64>(header.size()), true);
    if (layout.audioOffset && *layout.audioOffset <= static_cast<juce::int64>(header.size()))
    {
        const auto firstSample = header.begin() + static_cast<std::ptrdiff_t>(*layout.audioOffset);
        streamStart.assign(firstSample, header.end());
        header.erase(firstSample, header.end());
    }
    virtualFile = std::make_unique<MemorySource>(std::move(header));
    sound = sf_open_virtual(&virtualIo, SFM_READ, &info, virtualFile.get());
}

void InputAudioFile::open(const juce::File& file)
{
    SF_INFO info = {};
    if (isStreamed)
        openStream(file, info);
    else
        openRegularFile(file, info);
    if (sound == nullptr && !isStreamed && holdsOggFlac(openDescriptor))
        throw processingFailure("cannot read " + shownName +
                                ": it is FLAC in an Ogg stream, which the renderer does not support; it "
                                "reads FLAC from .flac files (flac -d decodes this one)");
    if (sound == nullptr)
        throw processingFailure("cannot read " + shownName + ": not a " +
                                AudioFileFormats().listForMessages() + " file, or damaged (" +
                                libraryReason(nullptr) + ")");
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        throw processingFailure("cannot read " + shownName + ": not a " +
                                AudioFileFormats().listForMessages() +
                                " file, or damaged (its header gives no channels or no sample rate)");
    channels = info.channels;
    rate = info.samplerate;
    // A stream's header may give a length or a marker for "unknown"; either way it ends where
    // the writer stops. So does a FLAC file its encoder could not go back to (written to a pipe),
    // whose total the library gives as the largest count.
    lengthKnown = !isStreamed && info.frames != SF_COUNT_MAX;
    frames = lengthKnown ? info.frames : std::numeric_limits<juce::int64>::max();
    noteDeclaredLengths();

    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate)
        throw processingFailure("cannot read " + shownName + ": its header gives a sample rate of " +
                                juce::String(info.samplerate) + " Hz; recordings run at " +
                                juce::String(lowestSampleRate / 1000) + " to " +
                                juce::String(highestSampleRate / 1000) + " kHz (damaged)");
    // Checked before any buffer is sized by it.
    if (channels > maxChannelsInAFile)
        throw processingFailure("cannot read " + shownName + ": its header gives " + juce::String(channels) +
                                " channels; the plug-in takes mono or stereo (with --multi-mono, up to " +
                                juce::String(maxChannelsInAFile) + ")");
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
}

void InputAudioFile::noteDeclaredLengths()
{
    const auto& shortfall = layout.shortfall;
    const char* whole = isStreamed ? "stream" : "file";
    if (shortfall && shortfall->inTheAudio)
        foundWarnings.add(
            endsEarlyText(shownName, whole, shortfall->missingBytes, static_cast<double>(frames) / rate));
    else if (shortfall)
        foundWarnings.add(shownName + ": its '" + shortfall->chunkId + "' chunk ends " +
                          juce::String(shortfall->missingBytes) +
                          " bytes past the end of the file (cut short); the audio is whole");
    else if (layout.aiffFrames && *layout.aiffFrames > frames)
        foundWarnings.add(shownName + ": its header gives " + juce::String(*layout.aiffFrames) +
                          " frames and the file holds " + juce::String(frames) +
                          " (truncated or damaged); rendered what it holds");
    if (layout.bytesAfterTheChunks > 0)
        foundWarnings.add(shownName + ": the " + juce::String(layout.bytesAfterTheChunks) +
                          " bytes after its last chunk are no chunk (audio past the size its header "
                          "gives, or damage); left out");
}

// The samples of a WAV whose header never gave their size, and of every streamed WAV or AIFF:
// the library reads them as raw samples in the coding it found in the header, from the first
// sample to where the chunks say they end, or to the end of the file or stream. (Its own
// reading stops at the size the header names, and ignores an SSND offset on a pipe.)
void InputAudioFile::readSamplesAsRaw()
{
    SF_INFO parsed = {};
    sf_command(sound, SFC_GET_CURRENT_SF_INFO, &parsed, sizeof parsed);
    const int subtype = parsed.format & SF_FORMAT_SUBMASK;
    if (isStreamed && !layout.audioOffset)
        throw processingFailure("cannot read " + shownName + ": no audio arrived after its header");
    if (!isRawCoding(subtype) || !layout.audioOffset)
    {
        if (isStreamed)
            throw processingFailure("cannot read " + shownName + ": its " + codec +
                                    " audio cannot be read as a stream; give it as a file");
        // The library's reading, to the size the header gives.
        foundWarnings.add(shownName + ": " + unknownLengthText(*layout.unknownLength) + "; its " + codec +
                          " audio is read only as far as that size goes");
        return;
    }
    if (layout.unknownLength)
        foundWarnings.add(shownName + ": " + unknownLengthText(*layout.unknownLength) +
                          "; read to the end of the " + (isStreamed ? "stream" : "file"));

    sf_close(sound);
    sound = nullptr;
    if (isStreamed)
    {
        auto samples =
            std::make_unique<StreamSource>(openDescriptor, std::move(streamStart), layout.audioBytes);
        stream = samples.get();
        virtualFile = std::move(samples);
    }
    else
    {
        const auto firstSample = *layout.audioOffset;
        virtualFile = std::make_unique<WindowSource>(DescriptorCursor{
            openDescriptor, std::max<juce::int64>(0, sizeOfOpenFile(openDescriptor) - firstSample), 0,
            firstSample});
    }
    SF_INFO raw = {};
    raw.format = SF_FORMAT_RAW | subtype | (layout.littleEndianSamples ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG);
    raw.channels = channels;
    raw.samplerate = static_cast<int>(rate);
    sound = sf_open_virtual(&virtualIo, SFM_READ, &raw, virtualFile.get());
    if (sound == nullptr)
        throw processingFailure("cannot read " + shownName + ": " + libraryReason(nullptr));
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    if (!isStreamed)
        frames = raw.frames;
}

// The library reads an Ogg file's first logical stream; what is chained after it is named.
void InputAudioFile::noteChainedStreams()
{
    if ((kind != FormatKind::oggVorbis && kind != FormatKind::opus) || openDescriptor < 0 || isStreamed)
        return;
    if (const int chained = chainedOggStreams(openDescriptor); chained > 0)
        foundWarnings.add(
            shownName + ": after " + juce::String(frames) + " frames its Ogg stream ends and " +
            juce::String(chained) + (chained == 1 ? " more stream follows" : " more streams follow") +
            " (chained, as files joined one after another are); the renderer reads the first stream only");
}

// A file that gives no frame would render nothing, which is never a success: either what it
// holds was left out, or it holds nothing.
void InputAudioFile::refuseAnEmptyFile()
{
    if (isStreamed || frames > 0)
        return;
    const auto leftOut = mp3 != nullptr ? mp3->leftOut() : juce::String();
    throw processingFailure("cannot read " + shownName + ": " +
                            (leftOut.isNotEmpty() ? "after 0 frames " + leftOut
                                                  : juce::String("it holds no audio (empty or damaged)")));
}

void InputAudioFile::describeContent(const AudioFileFormats& formats)
{
    SF_INFO info = {};
    sf_command(sound, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;

    const ContentKind* content = nullptr;
    for (const auto& candidate : knownContent)
        if (candidate.container == container && (candidate.codec == 0 || candidate.codec == subtype))
            content = &candidate;
    const CodecDescription* coding = nullptr;
    for (const auto& candidate : knownCodecs)
        if (candidate.codec == subtype)
            coding = &candidate;

    if (content == nullptr || coding == nullptr)
    {
        SF_FORMAT_INFO named = {};
        named.format = content == nullptr ? container : subtype;
        const bool known =
            sf_command(nullptr, SFC_GET_FORMAT_INFO, &named, sizeof named) == 0 && named.name != nullptr;
        throw processingFailure(
            "cannot read " + shownName + ": it is " +
            (known ? juce::String("a file of ") + named.name : juce::String("a kind of file")) +
            ", which the renderer does not take; it reads " + formats.listForMessages());
    }

    // The library's MPEG decoding misreads its own buffers when it reads from a pipe; the
    // streaming check keeps MPEG in a WAV off the pipe, and this keeps a header that fooled it.
    const bool isMpeg = subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
                        subtype == SF_FORMAT_MPEG_LAYER_III;
    if (isStreamed && isMpeg)
        throw processingFailure("cannot read " + shownName + ": its " + juce::String(coding->name) +
                                " audio cannot be read as a stream; give it as a file");

    kind = content->kind;
    lossy = formats.of(kind).isLossy();
    bits = coding->bits;
    floatSamples = coding->isFloat;
    if (isStreamed)
        announced = lengthAStreamAnnounces(layout, static_cast<juce::int64>(channels) * (bits / 8));
    codec = kind == FormatKind::flac ? juce::String("FLAC ") + juce::String(coding->bits) + "-bit"
                                     : juce::String::fromUTF8(coding->name);
}

// The audio library estimates an MP3 stream's length from its first frame unless a LAME or
// Xing header counts the frames, and stops reading at its estimate: in a variable-bitrate file
// anything from a fraction to a multiple of the truth. The decoder counts every frame first,
// so nothing is lost and no silence invented; the library has read the tags by now.
void InputAudioFile::openMp3()
{
    sf_close(sound);
    sound = nullptr;
    mp3 = std::make_unique<Mp3Decoder>(openDescriptor, shownName);
    channels = mp3->numChannels();
    rate = mp3->sampleRate();
    frames = mp3->lengthInFrames();
    if (const auto shortfall = mp3->headerShortfall())
        foundWarnings.add(shownName + ": its header counts " + juce::String(shortfall->counted) +
                          " MPEG frames and the file holds " + juce::String(shortfall->held) +
                          " (truncated or damaged); rendered what it holds");
}

// The string kinds the library knows; the software string is the writer's to set.
constexpr int carriedStrings[] = {SF_STR_TITLE,   SF_STR_COPYRIGHT,   SF_STR_ARTIST,
                                  SF_STR_COMMENT, SF_STR_DATE,        SF_STR_ALBUM,
                                  SF_STR_LICENSE, SF_STR_TRACKNUMBER, SF_STR_GENRE};

void InputAudioFile::readMetadata()
{
    for (int kindOfString : carriedStrings)
        if (const char* text = sf_get_string(sound, kindOfString); text != nullptr && *text != 0)
            carried.strings.emplace_back(kindOfString, text);

    SF_BROADCAST_INFO broadcast = {};
    if (sf_command(sound, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE)
        carried.broadcast = broadcast;
    SF_INSTRUMENT instrument = {};
    if (sf_command(sound, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        carried.instrument = instrument;
    ChannelLayout channelMap(static_cast<size_t>(channels));
    if (sf_command(sound, SFC_GET_CHANNEL_MAP_INFO, channelMap.data(),
                   static_cast<int>(channelMap.size() * sizeof(int))) == SF_TRUE)
        carried.channelLayout = channelMap;
    uint32_t cueCount = 0;
    SF_CUES cues = {};
    if (sf_command(sound, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE && cueCount > 0 &&
        sf_command(sound, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        carried.cues = cues;
}

void InputAudioFile::noteShortfallAtTheEnd()
{
    if (shortfallNoted || !lengthKnown)
        return;
    shortfallNoted = true;
    const auto missing = frames - position;
    foundWarnings.add(shownName + ": the file ends " + juce::String(missing) + " frames (" +
                      secondsText(static_cast<double>(missing) / rate) +
                      ") before its header says (truncated or damaged); rendered what it holds");
}

void InputAudioFile::noteStreamShortfall()
{
    if (shortfallNoted || stream == nullptr || stream->missingBytes() == 0)
        return;
    shortfallNoted = true;
    foundWarnings.add(
        endsEarlyText(shownName, "stream", stream->missingBytes(), static_cast<double>(position) / rate));
}

// Decodes into the interleaved buffer. A decoder that meets the end of a cut file reports an
// error ("lost sync"): the audio before it is what the file holds.
int InputAudioFile::decodeNext(int numFrames)
{
    const int got = mp3 != nullptr ? mp3->read(interleaved.data(), numFrames)
                                   : static_cast<int>(sf_readf_float(sound, interleaved.data(), numFrames));
    if (damageNoted)
        return got;
    if (mp3 != nullptr && mp3->leftOut().isNotEmpty())
    {
        damageNoted = true;
        foundWarnings.add(shownName + ": after " + juce::String(position + got) + " frames " +
                          mp3->leftOut());
        return got;
    }
    if (got == numFrames)
        return got;
    const auto reason = mp3 != nullptr                       ? mp3->damage()
                        : sf_error(sound) != SF_ERR_NO_ERROR ? libraryReason(sound)
                                                             : juce::String();
    if (reason.isNotEmpty())
    {
        damageNoted = true;
        foundWarnings.add(shownName + ": " + reason + " after " + juce::String(position + got) +
                          " frames (truncated or damaged)");
    }
    return got;
}

int InputAudioFile::readNext(juce::AudioBuffer<float>& destination, int numFrames)
{
    jassert(destination.getNumChannels() >= channels && destination.getNumSamples() >= numFrames);
    const auto wanted = static_cast<size_t>(numFrames) * static_cast<size_t>(channels);
    if (interleaved.size() < wanted)
        interleaved.resize(wanted);

    const int got = decodeNext(numFrames);

    // Nothing read leaves nothing to spread (and the interleaved buffer may not exist yet).
    if (got > 0)
        deinterleave(interleaved.data(), channels, got, destination.getArrayOfWritePointers());
    if (position == 0 && got == 0 && numFrames > 0)
        throw processingFailure("cannot read " + shownName +
                                (isStreamed ? juce::String(": no audio arrived after its header")
                                            : ": it holds no audio, though its header gives " +
                                                  juce::String(frames) + " frames (truncated or damaged)"));
    position += got;
    if (got < numFrames && !isStreamed)
        noteShortfallAtTheEnd();
    else if (got < numFrames)
        noteStreamShortfall();
    return got;
}

void InputAudioFile::skipTo(juce::int64 frame)
{
    jassert(!isStreamed && mp3 == nullptr);
    if (sf_seek(sound, frame, SEEK_SET) < 0)
        throw processingFailure("cannot read " + shownName + ": " + libraryReason(sound));
    position = frame;
}
} // namespace corvath::cli
