// Malformed audio files handed to the command-line renderer: each must end in a clear error
// naming the file, a failure exit status, no crash and no output left behind. The files are
// built byte by byte here, so every lie in a header is written down beside its case.

#include "RendererProcess.h"

#include <JuceHeader.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
using ::testing::HasSubstr;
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

const char* const unreadable =
    "not a WAV (.wav, .bwf), AIFF (.aiff, .aif), FLAC (.flac), Ogg Vorbis (.ogg, .oga) "
    "or MP3 (.mp3) file, or damaged";
const char* const endsEarly = "the file ends before its header says";
const char* const cutShort = "its header is cut short (truncated or damaged)";
} // namespace

TEST_F(RendererHostileFile, MalformedFilesAreRefusedCleanly)
{
    const HostileCase cases[] = {
        // Truncated headers.
        {"empty.wav", {}, unreadable},
        {"riff-only.wav", textBytes("RIFF\x04\x00\x00\x00WAVE"), unreadable},
        {"cut-in-fmt.wav", firstBytes(wav({}), 30), unreadable},
        // Cut inside the sample rate: the framework would make one up from leftover memory.
        {"cut-in-comm.aiff", firstBytes(aiff({}), 30), cutShort},
        {"cut-in-comm-no-frames.aiff", firstBytes(aiffWhere([](auto& h) { h.declaredFrames = 0; }), 30),
         cutShort},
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
         unreadable},
        {"zero-rate.flac", flacHeaderOnly({0, 2, 16, 1000}), unreadable},
        {"zero-bits.wav", wavWhere([](auto& h) { h.bitsPerSample = 0; }), unreadable},
        // Absurd sizes.
        // 0xFFFFFFFF and 0x7FFFF000 mean "length unknown"; any other size beyond the file is a lie.
        {"data-claims-4-GB-less-1.wav", wavWhere([](auto& h) { h.declaredDataBytes = fourGigabytes - 1; }),
         endsEarly},
        {"data-claims-2-GB.wav", wavWhere([](auto& h) { h.declaredDataBytes = 0x7FFFF001u; }), endsEarly},
        {"rate-4-GHz.wav", wavWhere([](auto& h) { h.sampleRate = fourGigabytes; }), unreadable},
        {"infinite-rate.aiff",
         aiffWhere(
             [](auto& h)
             {
                 h.rateExponent = 0x7FFF; // infinity
                 h.rateMantissa = uint64_t{1} << 63;
             }),
         unreadable},
        // Encodings the renderer does not read are named, not taken for damage.
        {"64-bit-float.wav",
         wavWhere(
             [](auto& h)
             {
                 h.format = 3; // IEEE float
                 h.bitsPerSample = 64;
             }),
         "it is a WAV file of 64-bit float samples"},
        {"a-law.wav",
         wavWhere(
             [](auto& h)
             {
                 h.format = 6;
                 h.bitsPerSample = 8;
             }),
         "it is a WAV file of A-law samples"},
        {"mu-law.wav",
         wavWhere(
             [](auto& h)
             {
                 h.format = 7;
                 h.bitsPerSample = 8;
             }),
         "it is a WAV file of \xce\xbc-law samples"},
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
        // The largest signed size is also a real size: which reading was taken is said.
        EXPECT_EQ(result.err.find("placeholder 0x7FFFFFFF; read to the end of the file") != std::string::npos,
                  std::string(name) == "data-length-placeholder.wav")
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

// Files the renderer still takes for good ones or answers unclearly. Enable once it refuses
// them: each row is what it does today.
TEST_F(RendererHostileFile, HeadersClaimingAudioTheFileCannotHoldAreRefused)
{
    expectCleanRefusal("frames-claim-4-billion.aiff",
                       aiffWhere([](auto& h) { h.declaredFrames = fourGigabytes; }),
                       "its header gives a negative length");
    expectCleanRefusal("7-bit.wav", wavWhere([](auto& h) { h.bitsPerSample = 7; }),
                       "samples of 7 bits are not supported");
    const auto flac = realFlac();
    expectCleanRefusal("cut-to-two-thirds.flac", firstBytes(flac, flac.size() * 2 / 3), endsEarly);
    // Without this check, hours of silence would be rendered for a file without audio frames.
    expectCleanRefusal("no-frames-claims-2^36-samples.flac",
                       flacHeaderOnly({48000, 2, 16, (uint64_t{1} << 36) - 1}),
                       "its header claims more audio than the file can hold");
}

TEST_F(RendererHostileFile, AbsurdChannelCountsNameTheChannelLimit)
{
    // The framework reads the count as a signed 16-bit number: 65535 and -2 arrive wrapped to
    // billions; buffers sized for them would exhaust memory before any check saw the count.
    expectCleanRefusal("65535-channels.wav", wavWhere([](auto& h) { h.channels = 65535; }),
                       "its header gives an impossible number of channels; the plug-in takes mono or stereo");
    expectCleanRefusal("negative-channels.aiff", aiffWhere([](auto& h) { h.channels = -2; }),
                       "its header gives an impossible number of channels");
    expectCleanRefusal(
        "300-channels.wav", wavWhere([](auto& h) { h.channels = 300; }),
        "its header gives 300 channels; the plug-in takes mono or stereo (with --multi-mono, up to 256)");
}
