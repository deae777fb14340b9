#include "audio/InputAudioFile.h"

#include "audio/ChunkShortfall.h"
#include "audio/Interleaving.h"
#include "audio/Mp3Decoder.h"
#include "common/CliError.h"
#include "posix/InputDescriptor.h"
#include "posix/Interruption.h"

#include <cstring>
#include <limits>
#include <sndfile.h>

namespace corvath::cli
{
namespace
{
// More channels than any real recording carries (third-order ambisonics plus a 7.1.4 bed fit
// easily); a header beyond it is damaged, and its buffers alone would exhaust memory.
constexpr int maxChannelsInAFile = 256;

// The sample rates of real recordings, from telephone speech to many times DXD; a header
// outside them is damaged (the library reads a rate of 0 in an AIFF header as 1 Hz).
constexpr int lowestSampleRate = 1000;
constexpr int highestSampleRate = 1536000;

// A regular file as the library's virtual file: read through the renderer's own descriptor,
// which the library never closes, so no descriptor is ever closed twice (the library closes one
// it was handed when it refuses the file, whatever it was asked).
DescriptorCursor& cursorOf(void* file)
{
    return *static_cast<DescriptorCursor*>(file);
}

sf_count_t virtualLength(void* file)
{
    return cursorOf(file).length;
}

sf_count_t virtualSeek(sf_count_t offset, int whence, void* file)
{
    return cursorOf(file).seek(offset, whence);
}

sf_count_t virtualRead(void* destination, sf_count_t numBytes, void* file)
{
    return std::max<sf_count_t>(0, cursorOf(file).read(destination, numBytes));
}

sf_count_t virtualWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t virtualTell(void* file)
{
    return cursorOf(file).position;
}

SF_VIRTUAL_IO virtualIo{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};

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

juce::String secondsText(double seconds)
{
    return juce::String(seconds, seconds < 10.0 ? 2 : 1) + " s";
}

// A chunk name made of any four bytes, shown as text.
juce::String printable(const juce::String& chunkId)
{
    juce::String shown;
    for (auto character : chunkId)
        shown << (character >= 0x20 && character < 0x7f ? juce::String::charToString(character) : "?");
    return shown;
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
        readMetadata();
        if (kind == FormatKind::mp3)
            openMp3();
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

void InputAudioFile::open(const juce::File& file)
{
    const int descriptor =
        isStreamed ? openStreamForReading(file, shownName) : openRegularFileForReading(file, shownName);
    const auto declared = isStreamed ? DeclaredLengths{} : findDeclaredLengths(descriptor);
    const auto& shortfall = declared.shortfall;

    openDescriptor = descriptor;
    SF_INFO info = {};
    if (isStreamed)
    {
        // A pipe cannot be a virtual file (the library asks it to seek); the library owns this
        // descriptor from here, refused or not.
        openDescriptor = -1;
        sound = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    }
    else
    {
        virtualFile =
            std::make_unique<DescriptorCursor>(DescriptorCursor{descriptor, sizeOfOpenFile(descriptor)});
        sound = sf_open_virtual(&virtualIo, SFM_READ, &info, virtualFile.get());
    }
    if (sound == nullptr && !isStreamed && holdsOggFlac(descriptor))
        throw processingFailure("cannot read " + shownName +
                                ": it is FLAC in an Ogg stream, which the renderer does not support; it "
                                "reads FLAC from .flac files (flac -d decodes this one)");
    if (sound == nullptr)
        throw processingFailure("cannot read " + shownName + ": not a " +
                                AudioFileFormats().listForMessages() + " file, or damaged (" +
                                libraryReason(nullptr) + ")");
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
    {
        closeFile();
        throw processingFailure("cannot read " + shownName + ": not a " +
                                AudioFileFormats().listForMessages() +
                                " file, or damaged (its header gives no channels or no sample rate)");
    }
    channels = info.channels;
    rate = info.samplerate;
    // A stream's header may give a length or a marker for "unknown"; either way it ends where
    // the writer stops.
    frames = isStreamed ? std::numeric_limits<juce::int64>::max() : info.frames;

    if (declared.placeholderSize)
        foundWarnings.add(shownName +
                          ": its data size is the placeholder 0x7FFFFFFF; read to the end of the file");
    if (shortfall && shortfall->inTheAudio)
        foundWarnings.add(shownName + ": the file ends " + juce::String(shortfall->missingBytes) +
                          " bytes before its header says (truncated); rendered the " +
                          secondsText(static_cast<double>(frames) / rate) + " it holds");
    else if (shortfall)
        foundWarnings.add(shownName + ": its '" + printable(shortfall->chunkId) + "' chunk ends " +
                          juce::String(shortfall->missingBytes) +
                          " bytes past the end of the file (cut short); the audio is whole");
    else if (declared.aiffFrames && *declared.aiffFrames > frames)
        foundWarnings.add(shownName + ": its header gives " + juce::String(*declared.aiffFrames) +
                          " frames and the file holds " + juce::String(frames) +
                          " (truncated or damaged); rendered what it holds");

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
    uint32_t cueCount = 0;
    SF_CUES cues = {};
    if (sf_command(sound, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE && cueCount > 0 &&
        sf_command(sound, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        carried.cues = cues;
}

void InputAudioFile::noteShortfallAtTheEnd()
{
    if (shortfallNoted)
        return;
    shortfallNoted = true;
    const auto missing = frames - position;
    foundWarnings.add(shownName + ": the file ends " + juce::String(missing) + " frames (" +
                      secondsText(static_cast<double>(missing) / rate) +
                      ") before its header says (truncated or damaged); rendered what it holds");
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
    return got;
}
} // namespace corvath::cli
