// Malformed audio files handed to the command-line renderer: each must end in a clear error
// naming the file, a failure exit status, no crash and no output left behind. The files are
// built byte by byte here, so every lie in a header is written down beside its case.

#include "RendererProcess.h"
#include "audio/AudioFileFormats.h"
#include "audio/ChunkShortfall.h"
#include "audio/InputAudioFile.h"

#include <JuceHeader.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<uint8_t>;

using corvath::test::runRenderer;

//==============================================================================
// Little builders for the three formats, each field of a header settable to a lie.
void appendLittle(Bytes& bytes, uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendBig(Bytes& bytes, uint64_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendText(Bytes& bytes, const char* text)
{
    for (; *text != 0; ++text)
        bytes.push_back(static_cast<uint8_t>(*text));
}

Bytes someSamples(size_t numBytes)
{
    Bytes samples;
    for (size_t i = 0; i < numBytes; ++i)
        samples.push_back(static_cast<uint8_t>((i * 37) & 0xff));
    return samples;
}

struct WavHeader
{
    uint16_t format = 1; // PCM
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    uint16_t bitsPerSample = 16;
    std::optional<uint32_t> declaredDataBytes; // none: the truth
    size_t actualDataBytes = 4000;
};

Bytes wav(const WavHeader& h)
{
    const auto samples = someSamples(h.actualDataBytes);
    const uint16_t blockAlign = static_cast<uint16_t>(h.channels * (h.bitsPerSample / 8));
    Bytes body;
    appendText(body, "WAVEfmt ");
    appendLittle(body, 16, 4);
    appendLittle(body, h.format, 2);
    appendLittle(body, h.channels, 2);
    appendLittle(body, h.sampleRate, 4);
    appendLittle(body, h.sampleRate * blockAlign, 4);
    appendLittle(body, blockAlign, 2);
    appendLittle(body, h.bitsPerSample, 2);
    appendText(body, "data");
    appendLittle(body, h.declaredDataBytes.value_or(static_cast<uint32_t>(samples.size())), 4);
    body.insert(body.end(), samples.begin(), samples.end());

    Bytes file;
    appendText(file, "RIFF");
    appendLittle(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct AiffHeader
{
    int16_t channels = 2;
    std::optional<uint32_t> declaredFrames; // none: the truth
    int16_t bitsPerSample = 16;
    // The rate as an 80-bit extended float: exponent (with its sign bit) and mantissa.
    uint16_t rateExponent = 16383 + 15; // 48000 = 1.46484375 * 2^15
    uint64_t rateMantissa = 0xBB80000000000000ull;
    size_t actualDataBytes = 4000;
};

Bytes aiff(const AiffHeader& h)
{
    const auto samples = someSamples(h.actualDataBytes);
    const auto bytesPerFrame = static_cast<size_t>(std::max(1, h.channels * h.bitsPerSample / 8));
    Bytes body;
    appendText(body, "AIFFCOMM");
    appendBig(body, 18, 4);
    appendBig(body, static_cast<uint16_t>(h.channels), 2);
    appendBig(body, h.declaredFrames.value_or(static_cast<uint32_t>(samples.size() / bytesPerFrame)), 4);
    appendBig(body, static_cast<uint16_t>(h.bitsPerSample), 2);
    appendBig(body, h.rateExponent, 2);
    appendBig(body, h.rateMantissa, 8);
    appendText(body, "SSND");
    appendBig(body, samples.size() + 8, 4);
    appendBig(body, 0, 8); // offset and block size
    body.insert(body.end(), samples.begin(), samples.end());

    Bytes file;
    appendText(file, "FORM");
    appendBig(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct FlacStreamInfo
{
    uint32_t sampleRate = 48000;  // 20 bits
    uint32_t channels = 2;        // 1..8
    uint32_t bitsPerSample = 16;  // 4..32
    uint64_t totalSamples = 1000; // 36 bits
};

// The marker and the one metadata block a FLAC file must start with; no audio frames.
Bytes flacHeaderOnly(const FlacStreamInfo& info)
{
    Bytes file;
    appendText(file, "fLaC");
    file.push_back(0x80); // last metadata block, type STREAMINFO
    appendBig(file, 34, 3);
    appendBig(file, 4096, 2); // smallest and largest block size
    appendBig(file, 4096, 2);
    appendBig(file, 0, 3); // smallest and largest frame size: unknown
    appendBig(file, 0, 3);
    const uint64_t packed = (uint64_t{info.sampleRate} << 44) | (uint64_t{info.channels - 1} << 41) |
                            (uint64_t{info.bitsPerSample - 1} << 36) | info.totalSamples;
    appendBig(file, packed, 8);
    file.insert(file.end(), 16, 0); // no signature
    return file;
}

// A real FLAC file of a second of stereo noise, as an encoder writes it.
Bytes realFlac()
{
    juce::AudioBuffer<float> noise(2, 48000);
    juce::Random random(7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(channel, i, random.nextFloat() - 0.5f);

    juce::MemoryBlock encoded;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            flac.createWriterFor(new juce::MemoryOutputStream(encoded, false), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(noise, 0, noise.getNumSamples());
    }
    const auto* begin = static_cast<const uint8_t*>(encoded.getData());
    return {begin, begin + encoded.getSize()};
}

// A header with one field changed, the rest as a good file has them.
template <typename Edit> Bytes wavWhere(Edit edit)
{
    WavHeader header;
    edit(header);
    return wav(header);
}

template <typename Edit> Bytes aiffWhere(Edit edit)
{
    AiffHeader header;
    edit(header);
    return aiff(header);
}

Bytes firstBytes(Bytes bytes, size_t count)
{
    bytes.resize(std::min(count, bytes.size()));
    return bytes;
}

// The start of a WAV file whose fmt chunk is cut, followed by MPEG layer III frame headers
// (MPEG-1, 128 kbit/s, 44.1 kHz: 417-byte frames) with nothing of value in between.
Bytes mp3FramesAfterABrokenWavHeader()
{
    auto bytes = firstBytes(wav({}), 30);
    for (int frame = 0; frame < 20; ++frame)
    {
        const Bytes header{0xFF, 0xFB, 0x90, 0x44};
        bytes.insert(bytes.end(), header.begin(), header.end());
        const auto body = someSamples(413);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

Bytes textBytes(const char* text)
{
    Bytes bytes;
    appendText(bytes, text);
    return bytes;
}

// A WAV file built chunk by chunk, for the lies no single field of WavHeader tells: a chunk's
// declared size may differ from the bytes it holds.
struct Chunk
{
    const char* id;
    Bytes body;
    std::optional<uint32_t> declaredBytes = std::nullopt; // none: the truth
};

Bytes riffOf(const std::vector<Chunk>& chunks)
{
    Bytes body;
    appendText(body, "WAVE");
    for (const auto& chunk : chunks)
    {
        appendText(body, chunk.id);
        appendLittle(body, chunk.declaredBytes.value_or(static_cast<uint32_t>(chunk.body.size())), 4);
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0 && !chunk.declaredBytes)
            body.push_back(0);
    }
    Bytes file;
    appendText(file, "RIFF");
    appendLittle(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct FormatFields
{
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 48000;
    uint32_t byteRate = 96000;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
};

Bytes fmtBody(const FormatFields& f)
{
    Bytes body;
    appendLittle(body, f.format, 2);
    appendLittle(body, f.channels, 2);
    appendLittle(body, f.sampleRate, 4);
    appendLittle(body, f.byteRate, 4);
    appendLittle(body, f.blockAlign, 2);
    appendLittle(body, f.bitsPerSample, 2);
    return body;
}

// Mono 16-bit audio, whole, then the chunks given.
Bytes goodAudioThen(std::vector<Chunk> after)
{
    std::vector<Chunk> chunks{{"fmt ", fmtBody({})}, {"data", someSamples(2000)}};
    chunks.insert(chunks.end(), after.begin(), after.end());
    return riffOf(chunks);
}

Bytes littleWords(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (auto word : words)
        appendLittle(bytes, word, 4);
    return bytes;
}

// AIFF with its audio whole and then a chunk of markers or comments claiming a count.
Bytes aiffThen(const char* id, uint16_t claimedCount)
{
    auto file = aiff({});
    Bytes chunk;
    appendText(chunk, id);
    appendBig(chunk, 2 + 8, 4);
    appendBig(chunk, claimedCount, 2);
    chunk.insert(chunk.end(), 8, 0x41);
    file.insert(file.end(), chunk.begin(), chunk.end());
    const auto formBytes = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(formBytes >> (8 * (3 - i)));
    return file;
}

// A Sun AU header, whose channel count is 32 bits wide.
Bytes auWithChannels(uint32_t channels)
{
    Bytes file;
    appendText(file, ".snd");
    appendBig(file, 24, 4);   // data offset
    appendBig(file, 4000, 4); // data bytes
    appendBig(file, 3, 4);    // 16-bit linear PCM
    appendBig(file, 48000, 4);
    appendBig(file, channels, 4);
    const auto samples = someSamples(4000);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

//==============================================================================
class RendererHostileFile : public ::testing::Test
{
protected:
    void SetUp() override { folder = corvath::test::createPrivateScratchFolder("corvath-hostile-files"); }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, const Bytes& bytes) const
    {
        const auto file = folder.getChildFile(name);
        // The framework deletes a file it is asked to fill with nothing; an empty file is created.
        EXPECT_TRUE(bytes.empty() ? file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
        return file;
    }

    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
            names.add(entry.getFile().getRelativePathFrom(folder));
        names.sort(false);
        return names;
    }

    /** Runs the renderer on one file and checks a clean refusal: the message, the status, no output. */
    void expectCleanRefusal(const juce::String& name, const Bytes& bytes, const char* expectedMessage)
    {
        SCOPED_TRACE(name.toStdString());
        const auto input = write(name, bytes);
        const auto before = namesInFolder();

        const auto result =
            runRenderer({input.getFullPathName(), "-o", folder.getChildFile("out.wav").getFullPathName()});

        ASSERT_TRUE(result.finished) << "still running after " << corvath::test::rendererHangLimit.count()
                                     << " s";
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(result.err, HasSubstr("corvath-render: error: "));
        EXPECT_THAT(result.err, HasSubstr(name.toStdString())) << "the message names the file";
        EXPECT_THAT(result.err, HasSubstr(expectedMessage));
        EXPECT_EQ(namesInFolder(), before) << "no output, not even a partial or temporary one";
        input.deleteFile();
    }

    juce::File folder;
};

constexpr uint32_t fourGigabytes = 0xFFFFFFFFu;

struct HostileCase
{
    const char* name;
    Bytes bytes;
    const char* message;
};

const char* const implausibleRate = "its header gives a sample rate of ";
const char* const unreadable =
    "not a WAV (.wav, .bwf), RF64 (.rf64), Wave64 (.w64), AIFF (.aiff, .aif, .aifc), "
    "CAF (.caf), Sun AU (.au, .snd), FLAC (.flac), Ogg Vorbis (.ogg, .oga), Opus "
    "(.opus) or MP3 (.mp3) file, or damaged (";
} // namespace

TEST_F(RendererHostileFile, MalformedFilesAreRefusedCleanly)
{
    const HostileCase cases[] = {
        // Truncated headers.
        {"empty.wav", {}, unreadable},
        {"riff-only.wav", textBytes("RIFF\x04\x00\x00\x00WAVE"), unreadable},
        {"cut-in-fmt.wav", firstBytes(wav({}), 30), unreadable},
        // Cut inside the sample rate: a reader must not make one up from leftover memory.
        {"cut-in-comm.aiff", firstBytes(aiff({}), 30), unreadable},
        {"cut-in-comm-no-frames.aiff", firstBytes(aiffWhere([](auto& h) { h.declaredFrames = 0; }), 30),
         unreadable},
        {"marker-only.flac", textBytes("fLaC"), unreadable},
        {"cut-in-streaminfo.flac", firstBytes(flacHeaderOnly({}), 20), unreadable},
        // Zero channels, rates and sample sizes.
        {"zero-channels.wav", wavWhere([](auto& h) { h.channels = 0; }), unreadable},
        {"zero-channels.aiff", aiffWhere([](auto& h) { h.channels = 0; }), unreadable},
        {"zero-rate.wav", wavWhere([](auto& h) { h.sampleRate = 0; }), unreadable},
        {"zero-rate.aiff",
         aiffWhere(
             [](auto& h)
             {
                 h.rateExponent = 0;
                 h.rateMantissa = 0;
             }),
         implausibleRate},
        {"zero-rate.flac", flacHeaderOnly({0, 2, 16, 1000}), unreadable},
        {"zero-bits.wav", wavWhere([](auto& h) { h.bitsPerSample = 0; }), unreadable},
        // Absurd sizes.
        {"rate-4-GHz.wav", wavWhere([](auto& h) { h.sampleRate = fourGigabytes; }), unreadable},
        {"infinite-rate.aiff",
         aiffWhere(
             [](auto& h)
             {
                 h.rateExponent = 0x7FFF; // infinity
                 h.rateMantissa = uint64_t{1} << 63;
             }),
         implausibleRate},
        // Wrong extensions on damaged content.
        {"text.flac", textBytes("not audio at all\n"), unreadable},
        {"cut-wav.aiff", firstBytes(wav({}), 30), unreadable},
        // The MP3 reader finds "frames" in almost anything: it must not get a damaged WAV.
        {"mp3-frames-after-a-broken-header.wav", mp3FramesAfterABrokenWavHeader(), unreadable},
        {"random-bytes.wav", someSamples(5000), unreadable},
    };

    for (const auto& c : cases)
        expectCleanRefusal(c.name, c.bytes, c.message);
}

// A well-formed file read by its content whatever its name says, headers whose outer size
// lies while every chunk inside is consistent, and streamed files of unknown length: these
// render whole.
TEST_F(RendererHostileFile, ConsistentContentRendersWhateverTheNameOrOuterSizeSays)
{
    const WavHeader header{};
    const int frames = static_cast<int>(header.actualDataBytes / 4);
    auto outerSizeLies = wav(header);
    for (int i = 0; i < 4; ++i)
        outerSizeLies[4 + static_cast<size_t>(i)] = 0xFF;

    const std::pair<const char*, Bytes> cases[] = {
        {"wav-named.flac", wav(header)},
        {"wav-named.aiff", wav(header)},
        {"riff-claims-4-GB.wav", outerSizeLies},
        // What streaming tools write when they cannot go back: the data runs to the end.
        {"data-length-unknown-ffmpeg.wav", wavWhere([](auto& h) { h.declaredDataBytes = fourGigabytes; })},
        {"data-length-unknown-sox.wav", wavWhere([](auto& h) { h.declaredDataBytes = 0x7FFFF000u; })},
        {"data-length-placeholder.wav", wavWhere([](auto& h) { h.declaredDataBytes = 0x7FFFFFFFu; })},
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        const auto input = write(name, bytes);
        const auto output = folder.getChildFile("out.wav");
        output.deleteFile();

        const auto result = runRenderer({input.getFullPathName(), "-o", output.getFullPathName()});

        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // A placeholder could also be a real size: which reading was taken is said.
        EXPECT_EQ(result.err.find("(length unknown); read to the end of the file") != std::string::npos,
                  juce::String(name).startsWith("data-length"))
            << result.err;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(output));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, frames);
        reader.reset();
        input.deleteFile();
        output.deleteFile();
    }
}

// Where a WAV's samples end, decided by one rule from a file and from a pipe alike: the size
// its data chunk gives, unless that is a "length unknown" marker or 0 with audio after it
// (a recorder that never came back to fill it in); bytes after the data that are no chunk are
// no chunk, whatever they happen to spell.
TEST_F(RendererHostileFile, AWavEndsWhereItsDataChunkSaysFromAFileAndAPipeAlike)
{
    const WavHeader header{};
    auto crashedRecorder = wavWhere([](auto& h) { h.declaredDataBytes = 0; });
    std::fill(crashedRecorder.begin() + 4, crashedRecorder.begin() + 8, 0); // RIFF size 0 too
    auto sectorPadded = wav(header);
    sectorPadded.resize(sectorPadded.size() + 512 - sectorPadded.size() % 512, 0);
    auto tagAppended = wav(header);
    appendText(tagAppended, "ID3\x04");
    const auto tag = someSamples(12000); // the tag's body, a picture perhaps
    tagAppended.insert(tagAppended.end(), tag.begin(), tag.end());

    struct Case
    {
        const char* name;
        Bytes bytes;
        int frames;
        const char* warning;   // in both readings, or none
        bool fileOnly = false; // a stream is read only as far as its data chunk goes
    };
    const int wholeFrames = static_cast<int>(header.actualDataBytes / 4);
    const Case cases[] = {
        {"ffmpeg.wav", wavWhere([](auto& h) { h.declaredDataBytes = fourGigabytes; }), wholeFrames,
         "its data size is the placeholder 0xFFFFFFFF (length unknown); read to the end of the "},
        // sox rounds its marker down to whole frames: 0x7FFFF000 to 0x7FFFEFFC for 24-bit stereo.
        {"sox-24-bit-stereo.wav",
         wavWhere(
             [](auto& h)
             {
                 h.bitsPerSample = 24;
                 h.actualDataBytes = 3996;
                 h.declaredDataBytes = 0x7FFFEFFC;
             }),
         666, "its data size is the placeholder 0x7FFFEFFC (length unknown); read to the end of the "},
        {"crashed-recorder.wav", crashedRecorder, wholeFrames,
         "its data size is 0 though audio follows (a recording that was never closed); read to the end of "
         "the "},
        {"data-shorter-than-its-body.wav", wavWhere([](auto& h) { h.declaredDataBytes = 1000; }), 250,
         "the 3000 bytes after its last chunk are no chunk", true},
        {"id3-tag-appended.wav", tagAppended, wholeFrames, nullptr},
        {"sector-padded.wav", sectorPadded, wholeFrames, nullptr},
        {"cut-in-the-audio.wav", firstBytes(wav(header), 44 + 1000), 250,
         "ends 3000 bytes before its header says (truncated); rendered the 0.01 s it holds"},
    };
    const auto output = folder.getChildFile("out.wav").getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto input = write(c.name, c.bytes);
        // In floating point, so that no clipping warning joins the input's own.
        const auto fromFile =
            runRenderer({input.getFullPathName(), "-o", output, "-f", "--json", "--bits", "32f"});
        const auto fromPipe = runRenderer({"-", "-o", output, "-f", "--json", "--bits", "32f"}, {input});

        for (const auto* run : {&fromFile, &fromPipe})
        {
            ASSERT_EQ(run->exitStatus, 0) << run->err;
            EXPECT_THAT(run->out, HasSubstr("\"frames\": " + std::to_string(c.frames) + ","));
            EXPECT_THAT(run->err, Not(HasSubstr("chunk ends"))) << "no chunk is made up of other bytes";
            if (c.warning != nullptr && (run == &fromFile || !c.fileOnly))
            {
                EXPECT_THAT(run->out, HasSubstr(c.warning)) << "in the JSON's warnings";
            }
        }
        if (c.warning == nullptr)
        {
            EXPECT_THAT(fromFile.out, HasSubstr("\"warnings\": []"));
        }
        input.deleteFile();
    }
}

TEST_F(RendererHostileFile, AChannelCountBeyondAnyRecordingNamesTheLimit)
{
    expectCleanRefusal(
        "300-channels.wav", wavWhere([](auto& h) { h.channels = 300; }),
        "its header gives 300 channels; the plug-in takes mono or stereo (with --multi-mono, up to 256)");
}

namespace
{
enum class Outcome
{
    refused,             // exit 1, the message names the file, no output
    renderedWithWarning, // exit 0, the audio the file holds, a warning naming the file
};

struct HostileHeader
{
    const char* name;
    Bytes bytes;
    Outcome outcome;
};

// Each file's lie, as the audit that found the framework's readers wanting described it, and
// the others of its kind: counts and sizes that overflow, divide by zero or claim billions.
std::vector<HostileHeader> hostileHeaders()
{
    const FormatFields divideOverflow{1, 1, 0xFFFFFFFFu, 0x80000000u, 2, 65535};
    auto floatDivideOverflow = divideOverflow;
    floatDivideOverflow.format = 3;
    Bytes adtlList;
    appendText(adtlList, "adtllabl");
    appendLittle(adtlList, 0x10000, 4); // a label claiming 64 KiB
    appendLittle(adtlList, 1, 4);
    appendText(adtlList, "take");
    const auto flac = realFlac();
    return {
        {"rate-and-bits-overflow-pcm.wav",
         riffOf({{"fmt ", fmtBody(divideOverflow)}, {"data", someSamples(40)}}), Outcome::refused},
        {"rate-and-bits-overflow-float.wav",
         riffOf({{"fmt ", fmtBody(floatDivideOverflow)}, {"data", someSamples(40)}}), Outcome::refused},
        {"bits-0.wav", riffOf({{"fmt ", fmtBody({1, 1, 48000, 96000, 2, 0})}, {"data", someSamples(400)}}),
         Outcome::refused},
        {"bits-65535.wav",
         riffOf({{"fmt ", fmtBody({1, 1, 48000, 96000, 2, 65535})}, {"data", someSamples(400)}}),
         Outcome::refused},
        {"channels-0.wav",
         riffOf({{"fmt ", fmtBody({1, 0, 48000, 96000, 2, 16})}, {"data", someSamples(400)}}),
         Outcome::refused},
        {"channels-65535.wav",
         riffOf({{"fmt ", fmtBody({1, 65535, 48000, 96000, 2, 16})}, {"data", someSamples(400)}}),
         Outcome::refused},
        {"channels-100000.au", auWithChannels(100000), Outcome::refused},
        {"fmt-past-the-end.wav", riffOf({{"fmt ", fmtBody({}), 0x7FFFFFF0u}}), Outcome::refused},
        // Complete audio, then metadata that ends past the file or claims billions of entries.
        {"list-adtl-past-the-end.wav", goodAudioThen({{"LIST", adtlList, 0x100}}),
         Outcome::renderedWithWarning},
        {"cue-claims-2-billion.wav",
         goodAudioThen({{"cue ", littleWords({0x7FFFFFFFu, 1, 0, 0, 0, 0, 0}), 0x7FFFFFF0u}}),
         Outcome::renderedWithWarning},
        {"smpl-claims-2-billion-loops.wav",
         goodAudioThen({{"smpl", littleWords({0, 0, 20833, 60, 0, 0, 0, 0x7FFFFFFFu, 0}), 0x7FFFFFF0u}}),
         Outcome::renderedWithWarning},
        {"marks-claim-65535.aiff", aiffThen("MARK", 65535), Outcome::renderedWithWarning},
        // The library refuses such a file whole, naming no reason of its own.
        {"comments-claim-65535.aiff", aiffThen("COMT", 65535), Outcome::refused},
        // A recorder that crashed: the data chunk says more than the file holds.
        {"data-claims-4-GB-less-1.wav", wavWhere([](auto& h) { h.declaredDataBytes = fourGigabytes - 1; }),
         Outcome::renderedWithWarning},
        {"data-claims-2-GB.wav", wavWhere([](auto& h) { h.declaredDataBytes = 0x7FFFF001u; }),
         Outcome::renderedWithWarning},
        {"frames-claim-4-billion.aiff", aiffWhere([](auto& h) { h.declaredFrames = fourGigabytes; }),
         Outcome::renderedWithWarning},
        {"cut-to-two-thirds.flac", firstBytes(flac, flac.size() * 2 / 3), Outcome::renderedWithWarning},
        // Without audio frames at all there is nothing to render, whatever the header claims.
        {"no-frames-claims-2^36-samples.flac", flacHeaderOnly({48000, 2, 16, (uint64_t{1} << 36) - 1}),
         Outcome::refused},
    };
}

// Enough for the renderer and its libraries, far too little for a reader that builds a table
// entry by entry for every count a header claims.
constexpr const char* memoryLimitKilobytes = "1000000";
constexpr auto timeLimitPerFile = std::chrono::seconds(10);

corvath::test::RendererRun runUnderMemoryLimit(const std::vector<std::string>& arguments)
{
    // The sanitizer's own allocator bounds the sanitizer tree; the limit is checked in the others.
    if (corvath::test::builtWithAddressSanitizer)
        return corvath::test::runProgram(CORVATH_RENDER_PATH, arguments);
    std::vector<std::string> shellArguments{
        "-c", std::string("ulimit -v ") + memoryLimitKilobytes + " && exec \"$0\" \"$@\"",
        CORVATH_RENDER_PATH};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return corvath::test::runProgram("/bin/sh", shellArguments);
}
} // namespace

TEST_F(RendererHostileFile, HostileHeadersEndCleanlyInTimeAndMemory)
{
    for (const auto& c : hostileHeaders())
    {
        SCOPED_TRACE(c.name);
        const auto input = write(c.name, c.bytes);
        const auto output = folder.getChildFile("out.wav");
        const auto started = std::chrono::steady_clock::now();

        const auto result = runUnderMemoryLimit(
            {input.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString()});

        EXPECT_LT(std::chrono::steady_clock::now() - started, timeLimitPerFile);
        ASSERT_TRUE(result.finished);
        EXPECT_FALSE(result.crashed) << "signal " << result.signal;
        EXPECT_THAT(result.err, HasSubstr(c.name)) << "the message names the file";
        if (c.outcome == Outcome::refused)
        {
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_THAT(result.err, HasSubstr("corvath-render: error: cannot read"));
            EXPECT_FALSE(output.exists());
        }
        else
        {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_THAT(result.err, HasSubstr("corvath-render: warning: "));
            EXPECT_TRUE(output.existsAsFile());
        }
        output.deleteFile();
        input.deleteFile();
        EXPECT_TRUE(namesInFolder().isEmpty()) << "nothing left behind";
    }
}

TEST_F(RendererHostileFile, AHostileFileInABatchStopsNoOther)
{
    std::vector<std::string> arguments;
    for (const auto& c : hostileHeaders())
        arguments.push_back(write(c.name, c.bytes).getFullPathName().toStdString());
    arguments.push_back(write("good.wav", wav({})).getFullPathName().toStdString());
    const auto outputs = folder.getChildFile("out");
    arguments.insert(arguments.end(), {"--out-dir", outputs.getFullPathName().toStdString(), "-j", "2"});

    const auto result = runUnderMemoryLimit(arguments);

    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed) << "signal " << result.signal;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(outputs.getChildFile("good.wav").existsAsFile()) << result.err;
    for (const auto& c : hostileHeaders())
        EXPECT_EQ(outputs.getChildFile(c.name).existsAsFile(), c.outcome == Outcome::renderedWithWarning)
            << c.name;
}

// A recording longer than the marker its header carries, read at the reader: the file is sparse,
// all but its header and its last samples a hole, so that nothing writes gigabytes.
TEST(InputAudioFileReader, ReadsAWavOfUnknownLengthToTheEndOfAFilePastItsMarker)
{
    const auto folder = corvath::test::createPrivateScratchFolder("corvath-long-file");
    constexpr int tailFrames = 1000;
    for (const uint32_t marker : {0x7FFFF000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(marker);
        WavHeader header;
        header.declaredDataBytes = marker;
        header.actualDataBytes = 0;
        auto start = wav(header);
        std::fill(start.begin() + 4, start.begin() + 8, 0xFF); // the RIFF size says "unknown" too
        const auto tail = someSamples(tailFrames * 4);
        const int64_t dataBytes = int64_t{marker & ~3u} + 8192; // past the marker, whole frames
        const auto file = folder.getChildFile("long.wav");
        {
            std::ofstream stream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(start.data()),
                         static_cast<std::streamsize>(start.size()));
            stream.seekp(
                static_cast<std::streamoff>(start.size() + static_cast<size_t>(dataBytes) - tail.size()));
            stream.write(reinterpret_cast<const char*>(tail.data()),
                         static_cast<std::streamsize>(tail.size()));
            ASSERT_TRUE(stream.good());
        }

        corvath::cli::InputAudioFile reader(file, corvath::cli::AudioFileFormats());
        EXPECT_EQ(reader.lengthInFrames(), dataBytes / 4);
        EXPECT_THAT(reader.warnings().joinIntoString("\n").toStdString(),
                    HasSubstr("(length unknown); read to the end of the file"));
        reader.skipTo(reader.lengthInFrames() - tailFrames);
        juce::AudioBuffer<float> read(2, tailFrames);
        ASSERT_EQ(reader.readNext(read, tailFrames), tailFrames);
        for (int frame = 0; frame < tailFrames; ++frame)
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto at = static_cast<size_t>(frame * 4 + channel * 2);
                const auto sample = static_cast<int16_t>(tail[at] | tail[at + 1] << 8);
                ASSERT_EQ(read.getSample(channel, frame), static_cast<float>(sample) / 32768.0f)
                    << "frame " << frame;
            }
        EXPECT_EQ(reader.readNext(read, 1), 0) << "the file ends there";
        file.deleteFile();
    }
    folder.deleteRecursively();
}

// A chunk whose id is not text is named with its bytes escaped, never printed raw to a terminal
// nor cut at a zero byte.
TEST(ChunkWalk, NamesAChunkOfAnyBytesPrintably)
{
    auto bytes = wav({});
    const Bytes oddChunk{'b', 0x01, 0x00, '\'', 0xff, 0xff, 0x00, 0x00}; // 65535 bytes, few there
    bytes.insert(bytes.begin() + 36, oddChunk.begin(), oddChunk.end());  // before the data chunk
    const auto found = corvath::cli::walkChunks(
        [&bytes](int64_t offset, void* destination, size_t numBytes)
        {
            if (offset < 0 || static_cast<size_t>(offset) + numBytes > bytes.size())
                return false;
            std::copy_n(bytes.begin() + offset, numBytes, static_cast<uint8_t*>(destination));
            return true;
        },
        static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(found.shortfall.has_value());
    EXPECT_EQ(found.shortfall->chunkId, "b\\x01\\x00\\x27");
    EXPECT_FALSE(found.shortfall->inTheAudio);
}
