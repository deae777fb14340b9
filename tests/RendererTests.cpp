// The command-line renderer, run as users run it: a separate process without a display,
// judged by its exit status, what it prints and the files it leaves behind.

#include "HostileStateBlobs.h"
#include "RendererProcess.h"
#include "TestHelpers.h"
#include "description/PluginDescriptionJson.h"
#include "audio/AudioFileFormats.h"
#include "audio/ChannelLayout.h"
#include "audio/InputAudioFile.h"

#include <JuceHeader.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using ::testing::HasSubstr;
using ::testing::Not;

using corvath::test::runProgram;
using corvath::test::runRenderer;
using Streams = corvath::test::RendererStreams;

//==============================================================================
/** Decaying tone bursts over a little noise, some of them loud: attacks for the shaper. */
juce::AudioBuffer<float> burstSignal(int numChannels, int numFrames, double sampleRate, float peak = 0.4f)
{
    juce::AudioBuffer<float> audio(numChannels, numFrames);
    juce::Random random(1234);
    // The distance between bursts: 0.11 s, or 5280 samples at 48 kHz, so frame 6000 lies 720
    // samples into the second burst.
    const int burstSpacing = static_cast<int>(sampleRate * 0.11);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const int sinceBurst = i % burstSpacing;
            const double t = sinceBurst / sampleRate;
            // A 90 Hz sine on channel 0 and 130 Hz on channel 1, decaying with a 30 ms time
            // constant; bursts 0, 3, 6 and so on are at full height, the others at half.
            const double burst = std::sin(juce::MathConstants<double>::twoPi * (90.0 + 40.0 * channel) * t) *
                                 std::exp(-t / 0.03) * (((i / burstSpacing) % 3 == 0) ? 1.0 : 0.5);
            // The generator is seeded with 1234, so every call with the same arguments yields the
            // same samples, which lets a render in process be compared bit for bit with one run
            // from a file.
            const double noise = 0.05 * (random.nextDouble() * 2.0 - 1.0);
            // Bursts reach 1 and the noise adds up to 0.05, so a peak of 0.9 gives samples of up
            // to about 0.945; the tests that pass 0.9 rely on the shaping to push them past full
            // scale.
            audio.setSample(channel, i, peak * static_cast<float>(burst + noise));
        }
    }
    return audio;
}

void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                int bitsPerSample = 32)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The format comes from the extension, so an unknown extension fails the assertion and returns
    // from this helper without writing.
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    ASSERT_NE(format, nullptr);
    // FileOutputStream opens an existing file at its end, so an older file's bytes would otherwise
    // stay in front of the new ones.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(new juce::FileOutputStream(file), sampleRate,
                                static_cast<unsigned int>(audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer finishes the file's header when it is destroyed at the end of this function.
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

// Every sample a reader holds; empty when there is no reader.
juce::AudioBuffer<float> readAll(std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr)
        return {};
    // A reader of 0 channels or 0 frames gives an empty buffer; the casts to int suit the short
    // files the tests use.
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::AudioBuffer<float> readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader is picked by the file's extension and destroyed inside readAll; an unreadable
    // file gives an empty buffer, which identical reports as a size mismatch.
    return readAll(std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file)));
}

using ParameterValues = std::vector<std::pair<juce::String, float>>;

juce::StringArray asOptions(const ParameterValues& values)
{
    juce::StringArray options;
    for (const auto& [id, value] : values)
        options.addArray({"--" + id, juce::String(value)});
    return options;
}

/** What a host gets from the plug-in for the same audio: one processor per channel group. */
juce::AudioBuffer<float> renderInProcess(const juce::AudioBuffer<float>& input, double sampleRate,
                                         int blockSize, const ParameterValues& values, bool multiMono = false,
                                         const juce::MemoryBlock* state = nullptr)
{
    // A copy, processed in place block by block, so the caller's input stays untouched.
    juce::AudioBuffer<float> audio(input);
    // Multi-mono runs one processor per channel; otherwise one processor takes every channel. Four
    // channels in multi-mono give four processors, each with first at 0, 1, 2 and 3.
    const int channelsPerProcessor = multiMono ? 1 : audio.getNumChannels();
    juce::MidiBuffer midi;
    for (int first = 0; first < audio.getNumChannels(); first += channelsPerProcessor)
    {
        // A fresh processor for each group, so no state carries from one channel's processing into
        // the next.
        TarvikAudioProcessor processor;
        corvath::test::setChannels(processor, channelsPerProcessor);
        // The state is restored before the parameters are set, so given values override the state.
        if (state != nullptr)
            processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
        for (const auto& [id, value] : values)
            corvath::test::setParameter(processor, id, value);
        processor.prepareToPlay(sampleRate, blockSize);

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block(audio.getArrayOfWritePointers() + first, channelsPerProcessor,
                                           start, std::min(blockSize, audio.getNumSamples() - start));
            processor.processBlock(block, midi);
        }
    }
    return audio;
}

::testing::AssertionResult identical(const juce::AudioBuffer<float>& actual,
                                     const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() ||
        actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure()
               << actual.getNumChannels() << "x" << actual.getNumSamples() << " instead of "
               << expected.getNumChannels() << "x" << expected.getNumSamples();
    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp(actual.getReadPointer(channel) + i, expected.getReadPointer(channel) + i,
                            sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << channel << " sample " << i << ": " << actual.getSample(channel, i)
                       << " instead of " << expected.getSample(channel, i);
    return ::testing::AssertionSuccess();
}

/** Every file below a folder with a digest of its content: to show that a run changed nothing. */
std::map<juce::String, juce::String> snapshot(const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    // Hidden files too: the renderer's temporary files are hidden, and none may be left over.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& found = entry.getFile();
        juce::MemoryBlock content;
        found.loadFileAsData(content);
        // A folder loads as no data, so its digest means nothing; it is marked as a folder below.
        const auto digest = std::hash<std::string>{}(
            std::string(static_cast<const char*>(content.getData()), content.getSize()));
        // Keyed by the path relative to the folder, in the map's sorted order, so two snapshots
        // compare equal only when the same names hold the same sizes and digests.
        files[found.getRelativePathFrom(folder)] =
            found.isDirectory() ? "folder"
                                : juce::String(content.getSize()) + " bytes, hash " +
                                      juce::String::toHexString(static_cast<juce::int64>(digest));
    }
    return files;
}

juce::MemoryBlock bytes(const std::string& text)
{
    // The size is given, so zero bytes inside the text are kept; the preset cases build their
    // strings with explicit lengths for this reason.
    return {text.data(), text.size()};
}

/** A state blob in the plug-in's format around any XML text. */
juce::MemoryBlock blobAround(const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    // copyXmlToBinary wraps the XML in the framework's binary header; the text must parse, since
    // the result of parseXML is dereferenced.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xmlText), blob);
    return blob;
}

float parameterAfterRestoring(const juce::MemoryBlock& blob, const juce::String& id)
{
    // A fresh processor, so each value comes from the blob or from the parameter's default.
    TarvikAudioProcessor processor;
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    return corvath::test::parameterValue(processor, id);
}

/** The test's folder as the working directory, for names without a path (a leading '~' stays one),
    while it lives. */
struct InWorkingDirectory
{
    // Initialized before the constructor body changes the working directory, so the destructor
    // returns to where the test started.
    juce::File previous = juce::File::getCurrentWorkingDirectory();
    explicit InWorkingDirectory(const juce::File& here) { here.setAsCurrentWorkingDirectory(); }
    ~InWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
};

//==============================================================================
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override { folder = corvath::test::createPrivateScratchFolder("corvath-render-test"); }

    void TearDown() override
    {
        // A folder left read-only by a test, such as the locked one below, would keep
        // deleteRecursively from removing anything inside it.
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories))
            entry.getFile().setReadOnly(false);
        folder.deleteRecursively();
    }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    juce::String path(const juce::String& name) const { return file(name).getFullPathName(); }

    juce::File folder;
};

constexpr double testRate = 48000.0;
// Longer than one of the renderer's reading chunks, and no whole number of blocks.
constexpr int testFrames = 72011;

// The MP3 fixture: 0.5 s (22050 frames) of two plucked strings, stereo at 44.1 kHz, encoded
// once by an MP3 encoder, since nothing in the build writes MP3.
const juce::File mp3Fixture = juce::File(CORVATH_TEST_FIXTURES).getChildFile("pluck-stereo-44k1.mp3");
constexpr int mp3FixtureFrames = 22050;
// What an MP3 adds around the audio: the encoder's delay and the padding to whole 1152-sample frames.
constexpr int mp3DelayAndPadding = 2 * 1152 + 1105;

const ParameterValues someSettings{
    {"punch", 63.21f}, {"speed", 27.5f}, {"release", 42.0f}, {"input", -3.5f}, {"output", 2.25f}};

//==============================================================================
TEST_F(RendererTest, RendersBitForBitWhatTheProcessorRendersInProcess)
{
    struct Case
    {
        const char* name;
        int channels;
        int blockSize;
        bool multiMono;
    };
    // Against 72011 frames the last block holds 331 frames for 512 and 1024, 11 for 100, 2 for 7
    // and 75 for 256.
    const Case cases[] = {
        {"stereo, default blocks", 2, 512, false},
        {"mono, blocks that do not divide the file", 1, 100, false},
        {"stereo, tiny blocks", 2, 7, false},
        {"stereo as multi-mono", 2, 256, true},
        {"four channels as multi-mono", 4, 1024, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written as 32-bit float, so the file holds exactly the floats the processor in process
        // gets.
        const auto input = burstSignal(c.channels, testFrames, testRate);
        writeAudio(file("in.wav"), input, testRate);

        // --bits 32f keeps the output as float, so the comparison is not blurred by rounding to
        // integers.
        auto arguments = juce::StringArray{path("in.wav"), "-o",  path("out.wav"), "--force",
                                           "--bits",       "32f", "--block-size",  juce::String(c.blockSize)};
        arguments.addArray(asOptions(someSettings));
        if (c.multiMono)
            arguments.add("--multi-mono");
        const auto result = runRenderer(arguments);

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(
            identical(readAudio(file("out.wav")), renderInProcess(readAudio(file("in.wav")), testRate,
                                                                  c.blockSize, someSettings, c.multiMono)));
    }
}

TEST_F(RendererTest, FloatOutputKeepsOverloadsAndIntegerOutputClipsThemCounted)
{
    const auto input = burstSignal(2, 20000, testRate, 0.9f);
    writeAudio(file("loud.wav"), input, testRate);
    const ParameterValues loud{{"punch", 100.0f}};
    const auto expected = renderInProcess(readAudio(file("loud.wav")), testRate, 512, loud);

    int beyondFullScale = 0;
    // Counts the samples beyond full scale across both channels: exactly the number the integer
    // render must report as clipped.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            beyondFullScale += std::abs(expected.getSample(channel, i)) > 1.0f ? 1 : 0;
    ASSERT_GT(beyondFullScale, 0) << "the fixture must overload";

    // With no --bits the output keeps the input's depth, which writeAudio made 32-bit float.
    const auto asFloat = runRenderer({path("loud.wav"), "-o", path("float.wav"), "--punch", "100"});
    ASSERT_EQ(asFloat.exitStatus, 0) << asFloat.err;
    EXPECT_TRUE(identical(readAudio(file("float.wav")), expected)) << "float input stays float, unclipped";
    EXPECT_THAT(asFloat.out, HasSubstr("32-bit float"));
    EXPECT_THAT(asFloat.out, Not(HasSubstr("clipped")));

    const auto asInteger =
        runRenderer({path("loud.wav"), "-o", path("int.wav"), "--punch", "100", "--bits", "16"});
    ASSERT_EQ(asInteger.exitStatus, 0) << asInteger.err;
    // The exact count from the render in process, so clipping must happen after the shaping and
    // sample by sample.
    EXPECT_THAT(asInteger.out, HasSubstr("; " + std::to_string(beyondFullScale) + " samples clipped"));
    // The peak reported is that of the file written, and the loss is a warning, as sox gives it.
    EXPECT_THAT(asInteger.out, HasSubstr(" -> 0.0 dBFS, crest"));
    EXPECT_THAT(asInteger.err, HasSubstr("warning: '" + path("loud.wav").toStdString() + "': " +
                                         std::to_string(beyondFullScale) + " samples clipped at full scale"));
    EXPECT_THAT(asFloat.err, Not(HasSubstr("clipped")));
    const auto integer = readAudio(file("int.wav"));
    // Read back from 16-bit, nothing can exceed full scale.
    EXPECT_LE(integer.getMagnitude(0, integer.getNumSamples()), 1.0f);

    // The advice names only what the output takes: FLAC and the lossy formats hold no float.
    for (const auto* name : {"int.flac", "int.ogg", "int.mp3"})
    {
        SCOPED_TRACE(name);
        // FLAC is integer and Ogg and MP3 are lossy, so each output clips the same overload.
        const auto result = runRenderer({path("loud.wav"), "-o", path(name), "--punch", "100"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_THAT(result.err, HasSubstr("clipped at full scale (lower --output or use --normalize"));
        EXPECT_THAT(result.err, Not(HasSubstr("--bits 32f")));
    }
}

// WAV, RF64 and W64 hold their integer samples as they are, and the renderer packs those itself;
// AIFF's are big-endian and the audio library converts them. Both must make the same integers
// of the same floats: rounding ties, the full-scale values, overloads, and lengths that end
// between the packing's groups of samples.
TEST_F(RendererTest, IntegerSamplesAreTheSameWhicheverFormatHoldsThem)
{
    struct Case
    {
        const char* bits;
        float largest; // the integer full scale stands for
        int channels;
        int frames;
    };
    // Full scale is 2^(bits-1)-1 (8388607 and 32767), and each frame count is odd, so the last
    // group of samples is a partial one.
    const Case cases[] = {{"24", 8388607.0f, 2, 1001},
                          {"16", 32767.0f, 2, 1003},
                          {"24", 8388607.0f, 1, 999},
                          {"16", 32767.0f, 1, 997}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.bits) + "-bit, " + juce::String(c.channels) + " channels");
        juce::AudioBuffer<float> input(c.channels, c.frames);
        juce::Random random(c.frames);
        // Half steps test how ties are rounded, 0.49 and 0.51 sit just either side of a tie, and
        // the last two are full scale in both directions.
        const float steps[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 0.49f, 0.51f, c.largest, -c.largest};
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < c.frames; ++i)
            {
                // The index also moves with the channel, so two channels at one frame hold
                // different values.
                const float step = steps[static_cast<size_t>(i + channel) % std::size(steps)];
                // Every third sample is a step plus a random whole number (0.5 becomes, say, 37.5
                // integer steps), the next is random up to 1.2 times full scale to overload, and
                // the third is a step alone.
                const float value = i % 3 == 0 ? (step + static_cast<float>(random.nextInt(1000))) / c.largest
                                    : i % 3 == 1 ? (random.nextFloat() * 2.0f - 1.0f) * 1.2f
                                                 : step / c.largest;
                input.setSample(channel, i, value);
            }
        // Written as float, so the overloads above 1 reach the renderer unclipped.
        writeAudio(file("in.wav"), input, testRate);

        for (const char* name : {"out.aiff", "out.wav", "out.rf64"})
        {
            // The same input goes to three formats; --force replaces the files left by the
            // previous case.
            const auto result = runRenderer({path("in.wav"), "-o", path(name), "--force", "--bits", c.bits});
            ASSERT_EQ(result.exitStatus, 0) << result.err;
        }
        // The AIFF, whose integers the audio library makes, is the reference that the renderer's
        // own packing must match.
        const auto converted = readAudio(file("out.aiff"));
        ASSERT_EQ(converted.getNumSamples(), c.frames);
        EXPECT_TRUE(identical(readAudio(file("out.wav")), converted));
        // The test's reader picks its format by the name's extension, and its WAV reader reads RF64.
        ASSERT_TRUE(file("out.rf64").copyFileTo(file("rf64-content.wav")));
        EXPECT_TRUE(identical(readAudio(file("rf64-content.wav")), converted));
    }
}

//==============================================================================
TEST_F(RendererTest, APresetItSavesRestoresTheSameParametersInTheProcessor)
{
    // Values that fall between the parameters' steps: 33.333, and 99.6 for release.
    const auto result = runRenderer({"--save-preset", path("settings.bin"), "--punch", "33.333", "--speed",
                                     "12.5", "--release", "99.6", "--input", "-6", "--output", "1.5"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Values between steps are snapped as the plug-in snaps them, and shown as used.
    EXPECT_THAT(result.out,
                HasSubstr("punch 33.33, speed 12.50, release 100 ms, input -6.00 dB, output 1.50 dB"));

    TarvikAudioProcessor expected;
    for (const auto& [id, value] : ParameterValues{
             {"punch", 33.333f}, {"speed", 12.5f}, {"release", 99.6f}, {"input", -6.0f}, {"output", 1.5f}})
        corvath::test::setParameter(expected, id, value);
    juce::MemoryBlock expectedBlob;
    expected.getStateInformation(expectedBlob);

    juce::MemoryBlock saved;
    ASSERT_TRUE(file("settings.bin").loadFileAsData(saved));
    // The blobs must match byte for byte, not just in what they restore.
    EXPECT_EQ(saved, expectedBlob);
    // Every parameter, including those no option set, restores to the directly set value.
    for (const auto& definition : corvath::parameterDefinitions())
        EXPECT_EQ(parameterAfterRestoring(saved, definition.id),
                  corvath::test::parameterValue(expected, definition.id))
            << definition.id;
}

TEST_F(RendererTest, AcceptsAStateSavedByTheProcessorAsPreset)
{
    TarvikAudioProcessor plugin;
    for (const auto& [id, value] : someSettings)
        corvath::test::setParameter(plugin, id, value);
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    // The state the plug-in saved, written as a preset file.
    ASSERT_TRUE(file("saved-by-plugin.bin").replaceWithData(state.getData(), state.getSize()));

    const auto input = burstSignal(2, 30000, testRate);
    writeAudio(file("in.wav"), input, testRate);
    const auto result =
        runRenderer({path("in.wav"), "-o", path("out.wav"), "--preset", path("saved-by-plugin.bin")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(
        identical(readAudio(file("out.wav")), renderInProcess(input, testRate, 512, {}, false, &state)));

    // An option overrides the preset wherever it stands on the line.
    for (const auto& order : {juce::StringArray{"--speed", "80", "--preset", path("saved-by-plugin.bin")},
                              juce::StringArray{"--preset", path("saved-by-plugin.bin"), "--speed", "80"}})
    {
        auto arguments = juce::StringArray{path("in.wav"), "-o", path("override.wav"), "--force"};
        arguments.addArray(order);
        const auto overridden = runRenderer(arguments);
        ASSERT_EQ(overridden.exitStatus, 0) << overridden.err;
        // Punch and release come from the preset, speed from the option.
        EXPECT_THAT(overridden.out, HasSubstr("punch 63.21, speed 80.00, release 42 ms"));
    }
}

TEST_F(RendererTest, ClampsValuesInAPresetAsThePluginDoes)
{
    // Punch 500 lies above its range of 0..100 and release 1 below its 5..300, and speed is left
    // out.
    const auto blob =
        blobAround(R"(<PARAMETERS><PARAM id="punch" value="500"/><PARAM id="release" value="1"/>)"
                   R"(</PARAMETERS>)");
    ASSERT_TRUE(file("wild.bin").replaceWithData(blob.getData(), blob.getSize()));

    // With no input, saving a preset prints the settings it saved, which shows how the values were
    // clamped.
    const auto result = runRenderer({"--save-preset", path("copy.bin"), "--preset", path("wild.bin")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("punch 100.00, speed 0.00, release 5 ms"));
}

TEST_F(RendererTest, RefusesPresetsThePluginWouldIgnore)
{
    // The loop first shows that the plug-in keeps its own value for each of these blobs, so the
    // renderer's refusal matches the plug-in.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"too short", bytes(std::string("VC2!\x01\x00\x00", 7))},
        {"wrong magic",
         bytes(R"(<?xml version="1.0"?> <PARAMETERS><PARAM id="punch" value="50"/></PARAMETERS>)")},
        {"zero length", bytes(std::string("VC2!\x00\x00\x00\x00<PARAMETERS/>\x00", 23))},
        {"negative length", bytes(std::string("VC2!\xff\xff\xff\xff<PARAMETERS/>\x00", 23))},
        {"not XML", bytes(std::string("VC2!\x10\x00\x00\x00just some words\x00", 24))},
        {"another root tag", blobAround(R"(<SETTINGS><PARAM id="punch" value="50"/></SETTINGS>)")},
    };
    const auto input = burstSignal(1, 4000, testRate);
    writeAudio(file("in.wav"), input, testRate);

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE(name);
        // The plug-in itself ignores this blob: it keeps its values.
        TarvikAudioProcessor plugin;
        corvath::test::setParameter(plugin, "punch", 25.0f);
        plugin.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        // Still 25 after the restore: the plug-in used nothing from the blob.
        ASSERT_EQ(corvath::test::parameterValue(plugin, "punch"), 25.0f);

        ASSERT_TRUE(file("bad.bin").replaceWithData(blob.getData(), blob.getSize()));
        const auto result = runRenderer({path("in.wav"), "-o", path("out.wav"), "--preset", path("bad.bin")});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(result.err, HasSubstr("cannot use preset '" + path("bad.bin").toStdString() + "'"));
        // Refused before any output was opened.
        EXPECT_FALSE(file("out.wav").exists());
    }
}

// The same hostile texts the plug-in refuses: the renderer refuses them too, quickly and naming why.
TEST_F(RendererTest, RefusesHostilePresetsNamingTheReason)
{
    for (const auto& hostile : corvath::test::hostileStateTexts())
    {
        SCOPED_TRACE(hostile.what);
        juce::MemoryOutputStream blob;
        // The blob is built by hand: a four-byte tag, the text's size as a little-endian int (the
        // terminating zero not counted), the text and a zero.
        blob.write("VC2!", 4);
        blob.writeInt(static_cast<int>(hostile.text.size()));
        blob.write(hostile.text.data(), hostile.text.size());
        blob.writeByte(0);
        ASSERT_TRUE(file("hostile.bin").replaceWithData(blob.getData(), blob.getDataSize()));

        const auto result =
            runRenderer({"--save-preset", path("copy.bin"), "--force", "--preset", path("hostile.bin")});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(result.err, HasSubstr("cannot use preset '" + path("hostile.bin").toStdString() + "'"));
        EXPECT_THAT(result.err, HasSubstr(hostile.reason));
    }
}

TEST_F(RendererTest, SavePresetKeepsAnExistingFileUnlessForced)
{
    ASSERT_TRUE(file("mine.bin").replaceWithText("keep me"));

    // No --force, so the existing file must stay as it is.
    const auto refused = runRenderer({"--save-preset", path("mine.bin"), "--punch", "10"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_THAT(refused.err, HasSubstr("already exists (use --force to replace it)"));
    EXPECT_EQ(file("mine.bin").loadFileAsString(), "keep me");

    const auto forced = runRenderer({"--save-preset", path("mine.bin"), "--punch", "10", "--force"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    juce::MemoryBlock saved;
    file("mine.bin").loadFileAsData(saved);
    // The forced save restores to the value given.
    EXPECT_EQ(parameterAfterRestoring(saved, "punch"), 10.0f);
    EXPECT_THAT(forced.out, HasSubstr("wrote preset"));

    // Updated in place: read whole first, then replaced with what changed, quietly.
    const auto updated = runRenderer(
        {"--preset", path("mine.bin"), "--save-preset", path("mine.bin"), "--speed", "30", "-f", "-q"});
    EXPECT_EQ(updated.exitStatus, 0) << updated.err;
    // Empty output shows -q silenced the line that the forced save printed.
    EXPECT_EQ(updated.out, "") << "--quiet leaves out the \"wrote preset\" line";
    juce::MemoryBlock updatedPreset;
    file("mine.bin").loadFileAsData(updatedPreset);
    // Punch kept from the preset that was read, speed changed by the option.
    EXPECT_EQ(parameterAfterRestoring(updatedPreset, "punch"), 10.0f);
    EXPECT_EQ(parameterAfterRestoring(updatedPreset, "speed"), 30.0f);
}

//==============================================================================
TEST_F(RendererTest, BadInputsFailWithTheirMessageAndLeaveEverythingAsItWas)
{
    const auto good = burstSignal(2, 6000, testRate);
    // 24-bit, so the failures below are not about float input.
    writeAudio(file("good.wav"), good, testRate, 24);
    writeAudio(file("three.wav"), burstSignal(3, 2000, testRate), testRate, 16);
    writeAudio(file("good44.wav"), burstSignal(2, 2000, 44100.0), 44100.0, 16);
    // 384 kHz, above what the Ogg Vorbis case accepts.
    writeAudio(file("rate384k.wav"), burstSignal(1, 2000, 384000.0), 384000.0, 16);
    // FLAC in an Ogg stream, as flac --ogg and ffmpeg's .oga write it: decoded right or refused.
    ASSERT_EQ(runProgram("/usr/bin/flac", {"--ogg", "-s", "-o", path("take.oga").toStdString(),
                                           path("good44.wav").toStdString()})
                  .exitStatus,
              0);
    ASSERT_TRUE(file("song.mp3").replaceWithText("not audio at all, whatever the name says"));
    ASSERT_TRUE(file("notes.txt").replaceWithText("not audio at all"));
    // A RIFF/WAVE header followed by junk, so the content starts like a WAV.
    ASSERT_TRUE(file("garbage.wav").replaceWithText("RIFF\x10\x00\x00\x00WAVEjunk"));
    ASSERT_TRUE(file("existing.wav").replaceWithText("an earlier result"));

    ASSERT_TRUE(file("moves.txt").replaceWithText("0 punch 40\n"));
    ASSERT_TRUE(file("pictures.png").createDirectory());
    // A picture's name that leads to the automation file.
    ASSERT_EQ(symlink("moves.txt", path("moves-link.png").toRawUTF8()), 0);
    ASSERT_TRUE(file("folder.wav").createDirectory());

    // Root may write anywhere a permission bit forbids; the kernel's own folders stay shut.
    const auto lockedFolder = file("locked");
    ASSERT_TRUE(lockedFolder.createDirectory());
    ASSERT_TRUE(lockedFolder.setReadOnly(true));
    // Root ignores the read-only bit, so it gets a path under /sys, which refuses new files
    // whatever the user.
    const auto unwritable =
        geteuid() == 0 ? juce::File("/sys/out.wav") : lockedFolder.getChildFile("out.wav");

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitStatus;
        const char* message;
    };
    // One output name shared by most cases; none of them may create it.
    const auto out = path("out.wav");
    const Case cases[] = {
        {"missing file", {path("missing.wav"), "-o", out}, 1, "does not exist"},
        {"unreadable file", {path("garbage.wav"), "-o", out}, 1, "cannot read"},
        {"text named as MP3", {path("song.mp3"), "-o", out}, 1, "not a WAV (.wav, .bwf), RF64 (.rf64)"},
        {"Ogg FLAC",
         {path("take.oga"), "-o", out},
         1,
         "take.oga': it is FLAC in an Ogg stream, which the renderer does not support"},
        {"a device",
         {"/dev/zero", "-o", out},
         1,
         "cannot read '/dev/zero': it is a device, not an audio file"},
        {"Ogg Vorbis at a rate it cannot carry",
         {path("rate384k.wav"), "-o", path("out.ogg")},
         1,
         "Ogg Vorbis is coded at up to 200 kHz, and the input is 384000 Hz"},
        {"Opus at a rate it cannot carry",
         {path("good44.wav"), "-o", path("out.opus")},
         1,
         "Opus is coded at 8, 12, 16, 24 or 48 kHz only"},
        {"not audio", {path("notes.txt"), "-o", out}, 1, "cannot read"},
        {"too many channels",
         {path("three.wav"), "-o", out},
         1,
         "has 3 channels; the plug-in takes mono or stereo"},
        {"existing output", {path("good.wav"), "-o", path("existing.wav")}, 1, "already exists (use --force"},
        {"unwritable folder", {path("good.wav"), "-o", unwritable.getFullPathName()}, 1, "cannot write"},
        {"value out of range",
         {path("good.wav"), "-o", out, "--punch", "101"},
         2,
         "--punch: 101 is outside 0..100"},
        {"value below range",
         {path("good.wav"), "-o", out, "--release", "4"},
         2,
         "--release: 4 is outside 5..300"},
        {"not a number",
         {path("good.wav"), "-o", out, "--input", "loud"},
         2,
         "--input: 'loud' is not a number"},
        // Hexadecimal is no number here, as it is none in the plug-in's text entry.
        {"hexadecimal value",
         {path("good.wav"), "-o", out, "--punch", "0x10"},
         2,
         "--punch: '0x10' is not a number"},
        {"value with a decimal comma",
         {path("good.wav"), "-o", out, "--input", "3,5"},
         2,
         "--input: '3,5' is not a number"},
        {"hexadecimal peak target",
         {path("good.wav"), "-o", out, "--normalize", "-0x1"},
         2,
         "--normalize: '-0x1' is not a number"},
        {"bad block size",
         {path("good.wav"), "-o", out, "--block-size", "0"},
         2,
         "--block-size: 0 is outside"},
        {"missing value", {path("good.wav"), "-o", out, "--speed"}, 2, "--speed needs a value"},
        {"unknown option", {path("good.wav"), "-o", out, "--punchy"}, 2, "unknown option '--punchy'"},
        {"depth FLAC cannot hold",
         {path("good.wav"), "-o", path("out.flac"), "--bits", "32f"},
         2,
         "16 or 24"},
        {"bad depth", {path("good.wav"), "-o", out, "--bits", "20"}, 2, "expected 16, 24 or 32f"},
        {"quality for WAV",
         {path("good.wav"), "-o", out, "--quality", "5"},
         2,
         "--quality is for lossy output (Ogg Vorbis, Opus, MP3)"},
        {"bits for MP3",
         {path("good.wav"), "-o", path("out.mp3"), "--bits", "24"},
         2,
         "MP3, which has no bit depth"},
        {"quality out of range",
         {path("good.wav"), "-o", path("out.ogg"), "--quality", "11"},
         2,
         "--quality: 11 is outside 0..10"},
        {"quality below range",
         {path("good.wav"), "-o", path("out.ogg"), "--quality", "-1"},
         2,
         "--quality: -1 is outside 0..10"},
        {"bits for Ogg",
         {path("good.wav"), "-o", path("out.ogg"), "--bits", "16"},
         2,
         "Ogg Vorbis, which has no bit depth"},
        {"peak target above full scale",
         {path("good.wav"), "-o", out, "--normalize", "0.5"},
         2,
         "--normalize: 0.5 dBFS is above full scale"},
        {"standard input and another input",
         {"-", path("good.wav"), "--out-dir", path("outs")},
         2,
         "'-' (standard input) is one file"},
        {"standard input into a folder",
         {"-", "--out-dir", path("outs")},
         2,
         "'-' (standard input) is one file"},
        {"missing automation",
         {path("good.wav"), "-o", out, "--automate", path("none.txt")},
         1,
         "cannot read automation"},
        {"output is the input",
         {path("good.wav"), "-o", path("good.wav"), "--force"},
         2,
         "would overwrite an input"},
        {"one -o for two inputs", {path("good.wav"), path("three.wav"), "-o", out}, 2, "use --out-dir"},
        {"picture over the automation being read",
         {path("good.wav"), "-o", out, "--automate", path("moves.txt"), "--plot", path("moves-link.png"),
          "-f"},
         2,
         "would overwrite the automation file being read"},
        {"preset over the automation being read",
         {path("good.wav"), "-o", out, "--automate", path("moves.txt"), "--save-preset", path("moves.txt"),
          "-f"},
         2,
         "would overwrite the automation file being read"},
        // A preset holds no moves: saving one alone refuses --automate before anything else.
        {"only a preset, with moves it cannot hold",
         {"--save-preset", path("moves.txt"), "--automate", path("moves.txt"), "-f"},
         2,
         "--save-preset without an input does not use --automate"},
        // Saving over the preset read is updating it, once it has been read as one.
        {"only a preset, over a preset that is none",
         {"--save-preset", path("moves.txt"), "--preset", path("moves.txt"), "-f"},
         1,
         "cannot use preset"},
        {"picture into a folder",
         {path("good.wav"), "-o", out, "--plot", path("pictures.png")},
         1,
         "is a folder"},
        {"picture into a folder, forced",
         {path("good.wav"), "-o", out, "--plot", path("pictures.png"), "--force"},
         1,
         "is a folder"},
        {"output into a folder", {path("good.wav"), "-o", path("folder.wav"), "--force"}, 1, "is a folder"},
        {"no output named", {path("good.wav")}, 2, "-o FILE"},
        // A name that ends in '/' is a folder's; the framework's files would drop the '/'.
        {"output named as a folder", {path("good.wav"), "-o", path("x.wav") + "/"}, 2, "ends in '/'"},
        {"picture named as a folder",
         {path("good.wav"), "-o", out, "--plot", path("plotdir") + "/"},
         2,
         "ends in '/'"},
        {"input named as a folder", {path("good.wav") + "/", "-o", out}, 2, "ends in '/'"},
        {"picture named as another format",
         {path("good.wav"), "-o", out, "--plot", path("c.jpg")},
         2,
         "the name must end in .png"},
        {"a preset alone with a peak target",
         {"--save-preset", path("k.bin"), "--normalize", "-1"},
         2,
         "does not use --normalize"},
        {"a preset alone with --json", {"--save-preset", path("k.bin"), "--json"}, 2, "does not use --json"},
        {"describe with files", {"--describe", path("good.wav"), "-o", out}, 2, "--describe takes no files"},
        {"a format for a named output",
         {path("good.wav"), "-o", out, "--format", "flac"},
         2,
         "--format names the format of an --out-dir batch"},
        {"a format not written",
         {path("good.wav"), "--out-dir", path("outs"), "--format", "png"},
         2,
         "--format: 'png' is not a format the renderer writes"},
        {"force and no-clobber", {path("good.wav"), "-o", out, "-f", "-n"}, 2, "either --force"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Snapshotted before each run, so every case is judged against the folder exactly as the
        // previous one left it.
        const auto before = snapshot(folder);
        const auto result = runRenderer(c.arguments);

        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_THAT(result.err, HasSubstr("corvath-render: error: "));
        // Exit status 2 marks a mistake on the command line, which also points to the help.
        if (c.exitStatus == 2)
        {
            EXPECT_THAT(result.err, HasSubstr("Try 'corvath-render --help'"));
        }
        // Equal snapshots mean no input changed and no output or hidden temporary file was left.
        EXPECT_EQ(snapshot(folder), before) << "no input changed, no output or temporary file left";
        // Checked separately, since the /sys path lies outside the snapshot's folder.
        EXPECT_FALSE(unwritable.exists());
    }
}

//==============================================================================
TEST_F(RendererTest, ABatchWithOneBrokenFileFinishesTheOthers)
{
    const auto stereo = burstSignal(2, 30000, testRate);
    const auto mono = burstSignal(1, 20000, 44100.0);
    writeAudio(file("a.wav"), stereo, testRate);
    writeAudio(file("c.wav"), mono, 44100.0);
    writeAudio(file("d.flac"), stereo, testRate, 24);
    ASSERT_TRUE(file("b.wav").replaceWithText("RIFF\x10\x00\x00\x00WAVEjunk"));

    // Three jobs for four files, so the broken one fails while others may still be rendering.
    const auto result = runRenderer({path("a.wav"), path("b.wav"), path("c.wav"), path("d.flac"), "--out-dir",
                                     path("out"), "--jobs", "3", "--punch", "40"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr("b.wav"));
    EXPECT_THAT(result.err, HasSubstr("1 of 4 files failed; the others were rendered"));
    const ParameterValues settings{{"punch", 40.0f}};
    // The good WAVs match a render in process at 512-sample blocks bit for bit.
    EXPECT_TRUE(identical(readAudio(file("out/a.wav")), renderInProcess(stereo, testRate, 512, settings)));
    EXPECT_TRUE(identical(readAudio(file("out/c.wav")), renderInProcess(mono, 44100.0, 512, settings)));
    // The 24-bit FLAC is rounded on output, so only its length is compared.
    EXPECT_EQ(readAudio(file("out/d.flac")).getNumSamples(), stereo.getNumSamples());

    std::vector<juce::String> written;
    for (const auto& [name, content] : snapshot(file("out")))
        written.push_back(name);
    // The map keeps names sorted, so the list comes out as a, c, d whatever order they finished
    // in.
    EXPECT_EQ(written, (std::vector<juce::String>{"a.wav", "c.wav", "d.flac"}));

    // One summary per file, in the order given, whichever finished first.
    const auto a = result.out.find("a.wav ->"), c = result.out.find("c.wav ->"),
               d = result.out.find("d.flac ->");
    // If a or c were missing, its npos would fail one of the comparisons below, since d was found.
    ASSERT_NE(d, std::string::npos);
    EXPECT_LT(a, c);
    EXPECT_LT(c, d);
}

TEST_F(RendererTest, RefusesTwoInputsWithTheSameNameBeforeRenderingAny)
{
    ASSERT_TRUE(file("one").createDirectory() && file("two").createDirectory());
    writeAudio(file("one/take.wav"), burstSignal(1, 1000, testRate), testRate);
    writeAudio(file("two/take.wav"), burstSignal(1, 1000, testRate), testRate);
    writeAudio(file("other.wav"), burstSignal(1, 1000, testRate), testRate);

    // other.wav comes first, so a check made only while rendering would already have created the
    // out folder.
    const auto result = runRenderer(
        {path("other.wav"), path("one/take.wav"), path("two/take.wav"), "--out-dir", path("out")});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("two inputs are named 'take.wav'"));
    // No out folder at all: the duplicate names were caught before the first file.
    EXPECT_FALSE(file("out").exists());
}

//==============================================================================
TEST_F(RendererTest, DemoWritesItsFilesAndReplacesThemOnTheNextRun)
{
    const auto first = runRenderer({"--demo", path("demo")});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const auto firstFiles = snapshot(file("demo"));
    std::vector<juce::String> names;
    for (const auto& [name, content] : firstFiles)
        names.push_back(name);
    // The map's order: dry, shaped, then the picture.
    EXPECT_EQ(names, (std::vector<juce::String>{"corvath-demo-dry.wav", "corvath-demo-shaped.wav",
                                                "corvath-demo.png"}));
    for (const auto& name : names)
        EXPECT_THAT(first.out, HasSubstr(file("demo").getChildFile(name).getFullPathName().toStdString()));
    EXPECT_THAT(first.out, HasSubstr("corvath-demo-dry.wav -> "));

    const auto dry = readAudio(file("demo/corvath-demo-dry.wav"));
    EXPECT_EQ(dry.getNumChannels(), 2);
    // More than four seconds at 44.1 kHz.
    EXPECT_GT(dry.getNumSamples(), 44100 * 4);
    const auto picture = juce::ImageFileFormat::loadFrom(file("demo/corvath-demo.png"));
    EXPECT_EQ(picture.getWidth(), 1600);
    EXPECT_EQ(picture.getHeight(), 900);

    // Deterministic, and free to run again: the same files, replaced; quietly, only the summary.
    const auto second = runRenderer({"--demo", path("demo"), "-q"});
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    // Same sizes and digests, so the second run wrote the same bytes into the same names.
    EXPECT_EQ(snapshot(file("demo")), firstFiles);
    EXPECT_THAT(second.out, HasSubstr("corvath-demo-dry.wav -> "));
    EXPECT_THAT(second.out, Not(HasSubstr("The demo wrote")));
}

TEST_F(RendererTest, AnswersLikeAUnixTool)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        std::string expectedOut;
        std::string expectedErr;
    };
    // --help wins over an input and an out-of-range value, and no arguments at all is a usage
    // error with status 2.
    const Case cases[] = {
        {{"--version"},
         0,
         "corvath-render (Tamsinor Corvath Transient Designer) " JucePlugin_VersionString "\n",
         ""},
        {{"--help"}, 0, "Usage: corvath-render IN -o OUT [options]", ""},
        {{"-h"}, 0, "-n, --no-clobber", ""},
        {{"in.wav", "--help", "--punch", "900"}, 0, "Exit status: 0 on success", ""},
        {{},
         2,
         "",
         "corvath-render: error: no input files\nTry 'corvath-render --help' for more information.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" ").toStdString());
        const auto result = runRenderer(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_THAT(result.out, HasSubstr(c.expectedOut));
        // Standard error must match exactly: empty for the answers, and only the two lines for the
        // error.
        EXPECT_EQ(result.err, c.expectedErr);
    }

    // The help fits a terminal of 80 columns.
    juce::StringArray helpLines;
    // Every line of the help, each checked against 80 columns.
    helpLines.addLines(juce::String::fromUTF8(runRenderer({"--help"}).out.c_str()));
    for (const auto& line : helpLines)
        EXPECT_LE(line.length(), 80) << line;

    const auto described = runRenderer({"--describe"});
    EXPECT_EQ(described.exitStatus, 0);
    // --describe prints the plug-in's JSON description followed by a newline and nothing else.
    EXPECT_EQ(described.out, (corvath::describePluginAsJson() + "\n").toStdString());
}
//==============================================================================
juce::AudioBuffer<float> readAudio(const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    return readAll(std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(new juce::MemoryInputStream(bytes, false), true)));
}

std::unique_ptr<juce::AudioFormatReader> openAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Null when no registered format reads the file; callers assert on it before use.
    return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
}

juce::MemoryBlock contentOf(const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData(content);
    return content;
}

void writeOgg(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        ogg.createWriterFor(new juce::FileOutputStream(file), sampleRate,
                            static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 6));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

TEST_F(RendererTest, ReadsOggVorbisAndMp3AndWritesOggVorbis)
{
    const auto input = burstSignal(2, 30000, testRate);
    writeOgg(file("in.ogg"), input, testRate);
    ASSERT_TRUE(file("in.ogg").copyFileTo(file("in.oga")));
    // The Vorbis reader's length, which may run past the 30000 frames written; it bounds the
    // accepted lengths below.
    const auto oggFrames = openAudio(file("in.ogg"))->lengthInSamples;

    struct Case
    {
        const char* name;
        juce::File input;
        double rate;
        juce::int64 minFrames, maxFrames;
        const char* describedAs;
    };
    // The same Ogg under two names, and the MP3 fixture, whose exact frame count is the bound on
    // both sides.
    const Case cases[] = {
        {"Ogg Vorbis", file("in.ogg"), testRate, 30000, oggFrames, "Ogg Vorbis -> 32-bit float"},
        {"Ogg under .oga", file("in.oga"), testRate, 30000, oggFrames, "Ogg Vorbis -> 32-bit float"},
        // Its LAME header names the encoder's delay and padding: the audio comes back exact.
        {"MP3", mp3Fixture, 44100.0, mp3FixtureFrames, mp3FixtureFrames,
         "MP3 MPEG Layer III -> 32-bit float"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result =
            runRenderer({c.input.getFullPathName(), "-o", path("out.wav"), "--force", "--punch", "50"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.describedAs));
        const auto reader = openAudio(file("out.wav"));
        ASSERT_NE(reader, nullptr);
        // The rate is kept: 48 kHz for Ogg and 44.1 kHz for the MP3.
        EXPECT_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_GE(reader->lengthInSamples, c.minFrames);
        EXPECT_LE(reader->lengthInSamples, c.maxFrames);
    }

    // Ogg output at the default and a chosen quality reads back whole.
    writeAudio(file("in.wav"), input, testRate, 16);
    // No --quality gives q6, the default shown in the summary.
    for (const auto& [quality, described] : {std::pair<juce::String, std::string>{"", "Ogg Vorbis q6"},
                                             std::pair<juce::String, std::string>{"2", "Ogg Vorbis q2"}})
    {
        auto arguments = juce::StringArray{path("in.wav"), "-o", path("out.ogg"), "--force"};
        if (quality.isNotEmpty())
            arguments.addArray({"--quality", quality});
        const auto result = runRenderer(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The summary names the input's codec, then the output's quality.
        EXPECT_THAT(result.out, HasSubstr("WAV PCM 16-bit -> " + described + "; "));
        EXPECT_THAT(result.out, HasSubstr("0 samples clipped"));
        const auto reader = openAudio(file("out.ogg"));
        ASSERT_NE(reader, nullptr);
        // Read back to the exact frame count of the input.
        EXPECT_EQ(reader->lengthInSamples, input.getNumSamples());
        EXPECT_EQ(reader->numChannels, 2u);
    }

    // In a folder every output keeps its input's format, MP3 included.
    ASSERT_TRUE(mp3Fixture.copyFileTo(file("take.mp3")));
    // A batch into a folder: each output keeps its input's name and format.
    const auto batch = runRenderer({path("take.mp3"), path("in.ogg"), "--out-dir", path("out")});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_TRUE(file("out/take.mp3").existsAsFile());
    EXPECT_TRUE(file("out/in.ogg").existsAsFile());
}

//==============================================================================
/** The WAV file with its data chunk's size replaced, as a streaming tool leaves it. */
void markLengthUnknown(const juce::File& wavFile, juce::uint32 marker)
{
    juce::MemoryBlock bytes = contentOf(wavFile);
    auto* data = static_cast<char*>(bytes.getData());
    // Chunks start at offset 12, after the RIFF tag, its size and WAVE; each chunk header is 8
    // bytes.
    for (size_t offset = 12; offset + 8 <= bytes.getSize();)
    {
        juce::uint32 size = 0;
        std::memcpy(&size, data + offset + 4, 4);
        if (std::memcmp(data + offset, "data", 4) == 0)
        {
            // Both sizes get the marker; the samples stay where they were.
            std::memcpy(data + offset + 4, &marker, 4);
            std::memcpy(data + 4, &marker, 4); // the RIFF size says the same
            break;
        }
        // Chunks are padded to an even size: a 25-byte chunk at offset 36 is followed by the next
        // at 36 + 8 + 25 + 1 = 70.
        offset += 8 + size + (size & 1);
    }
    ASSERT_TRUE(wavFile.replaceWithData(bytes.getData(), bytes.getSize()));
}

// The MP3 fixture's frames as the data of a WAV (format tag 0x55, as some tools write it).
void writeMp3InWav(const juce::File& wavFile)
{
    const auto frames = contentOf(mp3Fixture);
    juce::MemoryOutputStream format;
    format.writeShort(0x55); // MPEG Layer III
    format.writeShort(2);
    format.writeInt(44100);
    format.writeInt(16000); // bytes per second
    format.writeShort(1);   // block align
    format.writeShort(0);   // bits per sample
    format.writeShort(12);  // the extension's size
    format.writeShort(1);   // its id, flags, block size, frames per block and codec delay
    format.writeInt(2);
    format.writeShort(417);
    format.writeShort(1);
    format.writeShort(1393);

    juce::MemoryOutputStream wav;
    wav.write("RIFF", 4);
    // WAVE (4), the fmt chunk's header and body (8 plus the format's size), and the data chunk's
    // header and frames (8 plus the frames).
    wav.writeInt(static_cast<int>(4 + 8 + format.getDataSize() + 8 + frames.getSize()));
    wav.write("WAVEfmt ", 8);
    wav.writeInt(static_cast<int>(format.getDataSize()));
    wav << format.getMemoryBlock();
    wav.write("data", 4);
    wav.writeInt(static_cast<int>(frames.getSize()));
    wav << frames;
    ASSERT_TRUE(wavFile.replaceWithData(wav.getData(), wav.getDataSize()));
}

/** An AIFF file's chunks, each its id and body, in their order. */
std::vector<std::pair<juce::String, juce::MemoryBlock>> aiffChunks(const juce::File& aiffFile)
{
    const auto bytes = contentOf(aiffFile);
    const auto* data = static_cast<const char*>(bytes.getData());
    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
    for (size_t offset = 12; offset + 8 <= bytes.getSize();)
    {
        // AIFF sizes are big-endian; the header's first 12 bytes are FORM, its size and the kind.
        const auto size = static_cast<size_t>(juce::ByteOrder::bigEndianInt(data + offset + 4));
        chunks.emplace_back(juce::String(data + offset, 4), juce::MemoryBlock(data + offset + 8, size));
        // The same padding to an even size as in WAV.
        offset += 8 + size + (size & 1);
    }
    return chunks;
}

void writeAiffChunks(const juce::File& aiffFile, const char* kind,
                     const std::vector<std::pair<juce::String, juce::MemoryBlock>>& chunks)
{
    juce::MemoryOutputStream body;
    body.write(kind, 4);
    for (const auto& [id, content] : chunks)
    {
        body.write(id.toRawUTF8(), 4);
        body.writeIntBigEndian(static_cast<int>(content.getSize()));
        body << content;
        // An odd body gets one pad byte, not counted in its size.
        if (content.getSize() % 2 != 0)
            body.writeByte(0);
    }
    juce::MemoryOutputStream file;
    file.write("FORM", 4);
    // The FORM size covers the kind and every chunk with its padding.
    file.writeIntBigEndian(static_cast<int>(body.getDataSize()));
    file << body.getMemoryBlock();
    ASSERT_TRUE(aiffFile.replaceWithData(file.getData(), file.getDataSize()));
}

/** The same AIFF with its SSND chunk first, or with four bytes of clutter before its samples
    that the SSND offset skips (full scale, so that reading them shows). */
void rearrangeAiff(const juce::File& from, const juce::File& to, bool ssndFirst, juce::uint32 ssndOffset)
{
    auto chunks = aiffChunks(from);
    const auto ssnd =
        std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.first == "SSND"; });
    ASSERT_NE(ssnd, chunks.end());
    auto moved = *ssnd;
    chunks.erase(ssnd);
    // An SSND body is a 4-byte offset, a 4-byte block size, then the samples; the rebuilt one has
    // the new offset, the old block size, that many clutter bytes and then the original samples
    // from byte 8 on.
    if (ssndOffset > 0)
    {
        juce::MemoryOutputStream body;
        body.writeIntBigEndian(static_cast<int>(ssndOffset));
        body.write(static_cast<const char*>(moved.second.getData()) + 4, 4); // the block size
        for (juce::uint32 i = 0; i < ssndOffset; ++i)
            body.writeByte(static_cast<char>(i % 2 == 0 ? 0x7f : 0xff));
        body.write(static_cast<const char*>(moved.second.getData()) + 8, moved.second.getSize() - 8);
        moved.second = body.getMemoryBlock();
    }
    // SSND moves either in front of COMM or to the end.
    chunks.insert(ssndFirst ? chunks.begin() : chunks.end(), moved);
    writeAiffChunks(to, "AIFF", chunks);
}

/** An AIFC of GSM 6.10 frames, each 33 bytes for 160 samples at 8 kHz, made up byte by byte. */
void writeGsmAifc(const juce::File& aifcFile)
{
    constexpr int numGsmFrames = 50;
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian(1);
    // 50 frames of 160 samples: 8000 sample frames, one second at 8 kHz.
    comm.writeIntBigEndian(numGsmFrames * 160);
    comm.writeShortBigEndian(16);
    comm.write("\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00", 10); // 8000 Hz as an 80-bit float
    comm.write("GSM \0\0", 6);                                  // and an empty name
    juce::MemoryOutputStream ssnd;
    // SSND offset and block size of zero: the GSM frames start at once.
    ssnd.writeIntBigEndian(0);
    ssnd.writeIntBigEndian(0);
    for (int frame = 0; frame < numGsmFrames; ++frame)
    {
        ssnd.writeByte(static_cast<char>(0xd0 | (frame % 16))); // the GSM frame's signature
        for (int i = 0; i < 32; ++i)
            ssnd.writeByte(static_cast<char>((frame * 7 + i * 13) & 0xff));
    }
    juce::MemoryOutputStream version;
    version.writeIntBigEndian(static_cast<int>(0xA2805140u));
    writeAiffChunks(aifcFile, "AIFC",
                    {{"FVER", version.getMemoryBlock()},
                     {"COMM", comm.getMemoryBlock()},
                     {"SSND", ssnd.getMemoryBlock()}});
}

TEST_F(RendererTest, APipeGivesWhatTheFileGives)
{
    const auto input = burstSignal(2, testFrames, testRate);
    writeAudio(file("in.wav"), input, testRate, 24);
    writeAudio(file("in.flac"), input, testRate, 24);
    ASSERT_TRUE(file("in.wav").copyFileTo(file("ffmpeg.wav")));
    markLengthUnknown(file("ffmpeg.wav"), 0xFFFFFFFFu);
    ASSERT_TRUE(file("in.wav").copyFileTo(file("sox.wav")));
    markLengthUnknown(file("sox.wav"), 0x7FFFF000u);
    // The render from the ordinary WAV file is the reference for every form below.
    ASSERT_TRUE(runRenderer({path("in.wav"), "-o", path("reference.wav"), "--punch", "60"}).exitStatus == 0);
    const auto reference = contentOf(file("reference.wav"));

    for (const auto* name : {"in.wav", "in.flac", "ffmpeg.wav", "sox.wav"})
    {
        SCOPED_TRACE(name);
        const auto fromFile =
            runRenderer({path(name), "-o", path("from-file.wav"), "--force", "--punch", "60"});
        ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
        // From a file every form, including the FLAC and the two with an unknown length, gives the
        // reference byte for byte.
        EXPECT_EQ(contentOf(file("from-file.wav")), reference);

        const auto fromPipe =
            runRenderer({"-", "-o", path("from-pipe.wav"), "--force", "--punch", "60"}, {file(name)});
        ASSERT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
        // A stream of unknown length is written with room to grow into RF64, and still a WAV:
        // the same samples behind a longer header.
        if (juce::String(name) == "ffmpeg.wav" || juce::String(name) == "sox.wav")
            EXPECT_TRUE(identical(readAudio(file("from-pipe.wav")), readAudio(file("reference.wav"))));
        else
            EXPECT_EQ(contentOf(file("from-pipe.wav")), reference);
        // Standard input is shown as '-' in the summary.
        EXPECT_THAT(fromPipe.out, HasSubstr("- -> "));
    }

    // AIFF whose samples the library would read from the wrong place, or not at all, through a
    // pipe: the same bytes from a file and from a pipe give the same render, whichever way
    // each is read.
    writeAudio(file("in.aiff"), input, testRate, 24);
    // Offsets of 1 and 4 bytes before the samples, and an SSND chunk placed before COMM.
    rearrangeAiff(file("in.aiff"), file("offset-1.aiff"), false, 1);
    rearrangeAiff(file("in.aiff"), file("offset-4.aiff"), false, 4);
    rearrangeAiff(file("in.aiff"), file("ssnd-first.aiff"), true, 0);
    writeGsmAifc(file("gsm.aifc"));
    for (const auto* name : {"in.aiff", "offset-1.aiff", "offset-4.aiff", "ssnd-first.aiff", "gsm.aifc"})
    {
        SCOPED_TRACE(name);
        const auto fromFile = runRenderer({path(name), "-o", path("from-file.wav"), "-f", "--punch", "60"});
        ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
        const auto fromPipe =
            runRenderer({"-", "-o", path("from-pipe.wav"), "-f", "--punch", "60"}, {file(name)});
        ASSERT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
        // File and pipe give identical bytes for every arrangement, the GSM file included.
        EXPECT_EQ(contentOf(file("from-pipe.wav")), contentOf(file("from-file.wav")));
        if (juce::String(name).endsWith(".aiff"))
        {
            // Only the real AIFFs hold the same audio as in.wav, so only they are compared with
            // the reference.
            EXPECT_EQ(contentOf(file("from-file.wav")), reference);
        }
    }

    // MPEG audio through a pipe, bare (found by its content, with no name to go by) and inside
    // a WAV: the library's MPEG decoding misreads its buffers when it reads from a pipe, so
    // neither may stream, and both give what the file gives, whole.
    writeMp3InWav(file("mp3-in.wav"));
    for (const auto& mp3 : {mp3Fixture, file("mp3-in.wav")})
    {
        SCOPED_TRACE(mp3.getFileName());
        // In integer samples: a float WAV's PEAK chunk carries the second it was written.
        const auto fromFile =
            runRenderer({mp3.getFullPathName(), "-o", path("from-file.wav"), "--force", "--bits", "24"});
        ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
        const auto fromPipe =
            runRenderer({"-", "-o", path("from-pipe.wav"), "--force", "-q", "--bits", "24"}, {mp3});
        ASSERT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
        // The pipe gives the fixture's exact 22050 frames.
        EXPECT_EQ(readAudio(file("from-pipe.wav")).getNumSamples(), mp3FixtureFrames);
        EXPECT_EQ(contentOf(file("from-pipe.wav")), contentOf(file("from-file.wav")));
    }
}

// A streamed input needs no temporary file, a copied one does: with the temporary folder
// missing, only the inputs that stream through can be rendered from standard input.
TEST_F(RendererTest, OnlyPlainSamplesStreamFromStandardInput)
{
    const auto input = burstSignal(2, 4800, testRate);
    writeAudio(file("in.wav"), input, testRate, 16);
    writeAudio(file("in.aiff"), input, testRate, 16);
    writeAudio(file("in.flac"), input, testRate, 16);
    writeMp3InWav(file("mp3-in.wav"));
    struct Case
    {
        const char* name;
        bool streamed;
    };
    const Case cases[] = {
        {"in.wav", true},      // PCM after the writer's reserved chunk
        {"in.aiff", true},     //
        {"mp3-in.wav", false}, // MPEG, which the library must never read from a pipe
        {"in.flac", false},    // which the library cannot read from a pipe
    };
    Streams withoutATemporaryFolder;
    // A missing TMPDIR, so any input that needs a temporary copy must fail.
    withoutATemporaryFolder.environment = {"TMPDIR=" + path("missing").toStdString()};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The shell opens the file as the renderer's standard input and sends standard output to
        // out.wav; $0 is the renderer.
        const auto result = runProgram("/bin/sh",
                                       {"-c", "\"$0\" - -o - -q < \"$1\" > \"$2\"", CORVATH_RENDER_PATH,
                                        path(c.name).toStdString(), path("out.wav").toStdString()},
                                       withoutATemporaryFolder);
        // Status 0 when the input streams through, 1 when it would have needed a copy.
        EXPECT_EQ(result.exitStatus, c.streamed ? 0 : 1) << result.err;
    }
}

// A stream's header gives the length the input announced wherever it is known before the first
// sample, so that its reader expects exactly that much; an input that then holds less ends the
// run with a failure, never with silence invented in its place.
TEST_F(RendererTest, AStreamAnnouncesTheInputsLengthAndFailsWhenTheInputHoldsLess)
{
    const auto input = burstSignal(2, testFrames, testRate);
    writeAudio(file("in.wav"), input, testRate, 16);
    ASSERT_TRUE(file("in.wav").copyFileTo(file("unknown.wav")));
    markLengthUnknown(file("unknown.wav"), 0xFFFFFFFFu);
    writeAudio(file("in.flac"), input, testRate, 16);
    auto flac = contentOf(file("in.flac"));
    // 4000 zero bytes over the middle of the FLAC, so its decoding stops short of the announced
    // total.
    std::memset(static_cast<char*>(flac.getData()) + flac.getSize() / 2, 0, 4000); // frames lost midway
    ASSERT_TRUE(file("damaged.flac").replaceWithData(flac.getData(), flac.getSize()));

    // Bytes of audio in the whole input: 72011 frames × 2 channels × 2 bytes = 288044.
    constexpr juce::uint32 wholeLength = testFrames * 2 * 2;
    constexpr juce::uint32 unknown = 0xFFFFFFFFu;
    struct Case
    {
        const char* name;
        std::string command; // $0 the renderer, $1 the folder
        int exitStatus;
        juce::uint32 announcedBytes;
    };
    // What flac writes to a pipe counts no samples in its header.
    const auto flacThroughAPipe = "sox \"$1/in.wav\" -t raw - | flac -s --force-raw-format --endian=little "
                                  "--sign=signed --channels=2 --bps=16 --sample-rate=" +
                                  std::to_string(static_cast<int>(testRate)) +
                                  " -c - > \"$1/untold.flac\" && ";
    const Case cases[] = {
        {"a streamed WAV", "\"$0\" - -o - < \"$1/in.wav\"", 0, wholeLength},
        {"a piped WAV", "cat \"$1/in.wav\" | \"$0\" - -o -", 0, wholeLength},
        // sox sizes an AIFF it writes to a pipe as 0x7F000000 bytes of audio, in whole frames.
        {"a piped AIFF of unknown length", "sox \"$1/in.wav\" -t aiff - | \"$0\" - -o -", 0, unknown},
        {"a FLAC without a total", flacThroughAPipe + "\"$0\" \"$1/untold.flac\" -o -", 0, unknown},
        {"a streamed WAV of unknown length", "\"$0\" - -o - < \"$1/unknown.wav\"", 0, unknown},
        {"a streamed WAV cut short", "head -c 100001 \"$1/in.wav\" | \"$0\" - -o -", 1, wholeLength},
        {"a FLAC damaged midway", "\"$0\" \"$1/damaged.flac\" -o -", 1, wholeLength},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every command ends in -q with standard output sent to stream.wav; $0 is the renderer and
        // $1 the folder.
        const auto result =
            runProgram("/bin/sh", {"-c", c.command + " -q > \"$1/stream.wav\"", CORVATH_RENDER_PATH,
                                   folder.getFullPathName().toStdString()});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        const auto stream = contentOf(file("stream.wav"));
        ASSERT_GE(stream.getSize(), 44u);
        const auto* bytes = static_cast<const char*>(stream.getData());
        // Bytes 40 to 43 of a 44-byte WAV header are the data chunk's size: 12 bytes of RIFF
        // header, 24 of fmt chunk, then "data" and this field.
        EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 40), c.announcedBytes);
        if (c.exitStatus == 0)
        {
            // 44 + 288044 bytes: the header and every sample, nothing more.
            EXPECT_EQ(stream.getSize(), 44u + wholeLength);
            EXPECT_THAT(result.err, Not(HasSubstr("before its header says")));
        }
        else
        {
            // Less than the whole, since what was missing is not filled in.
            EXPECT_LT(stream.getSize(), 44u + wholeLength) << "no silence stands in for what was lost";
            EXPECT_THAT(result.err, HasSubstr("frames its header announced: the input held less"));
        }
    }
}

TEST_F(RendererTest, WritesAPlainWavStreamAndNothingElseToStandardOutput)
{
    struct Case
    {
        const char* name;
        int channels;
        juce::StringArray options;
        int bytesPerSample;
    };
    // Odd frame counts: a mono 24-bit stream ends in a pad byte.
    const Case cases[] = {
        {"mono 24-bit", 1, {"--bits", "24"}, 3},
        {"stereo float, the input's", 2, {}, 4},
        {"three channels, 16-bit", 3, {"--bits", "16", "--multi-mono"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 20001 frames: mono 24-bit data is 60003 bytes, an odd count that needs a pad byte.
        writeAudio(file("in.wav"), burstSignal(c.channels, 20001, testRate), testRate);
        auto arguments = juce::StringArray{path("in.wav"), "--punch", "40", "--force"};
        arguments.addArray(c.options);
        auto toFile = arguments;
        toFile.addArray({"-o", path("file.wav")});
        ASSERT_EQ(runRenderer(toFile).exitStatus, 0);
        auto toStream = arguments;
        toStream.addArray({"-o", "-"});
        const auto streamed = runRenderer(toStream);
        ASSERT_EQ(streamed.exitStatus, 0) << streamed.err;
        // With audio on standard output, the summary goes to standard error.
        EXPECT_THAT(streamed.err, HasSubstr("in.wav -> -: "));

        const auto dataBytes = 20001 * c.channels * c.bytesPerSample;
        // Extensible headers of 68 bytes for more than two channels or 24 bits, as in the file
        // written; 44 otherwise.
        const auto headerBytes = c.channels > 2 || c.bytesPerSample == 3 ? 68 : 44; // extensible, as a file
        // Header, data and a pad byte when the data's size is odd.
        ASSERT_EQ(streamed.out.size(), static_cast<size_t>(headerBytes + dataBytes + (dataBytes & 1)));
        EXPECT_EQ(streamed.out.substr(0, 4), "RIFF");
        const juce::MemoryBlock stream(streamed.out.data(), streamed.out.size());
        // The stream's samples equal those of the file rendered to disk.
        EXPECT_TRUE(identical(readAudio(stream), readAudio(file("file.wav"))));
    }

    writeAudio(file("stereo.wav"), burstSignal(2, 20000, testRate), testRate);
    // The second member of the braces is closeOutputAtOnce: the pipe's reader is gone before
    // anything is written.
    const auto closed = runRenderer({path("stereo.wav"), "-o", "-"}, {std::nullopt, true});
    EXPECT_EQ(closed.exitStatus, 1);
    EXPECT_THAT(closed.err, HasSubstr("corvath-render: error: cannot write standard output: the reading end "
                                      "of the pipe was closed\n"));
    // The first and last "error:" coincide, so exactly one was printed.
    EXPECT_EQ(juce::String(closed.err).indexOf("error:"), juce::String(closed.err).lastIndexOf("error:"))
        << "one message";
}

// With -o - standard error carries the JSON objects, and a script parses every line of it: the
// warnings and errors a person would read there are in the objects alone.
TEST_F(RendererTest, JsonBesideAStreamIsTheOnlyThingOnStandardError)
{
    writeAudio(file("loud.wav"), burstSignal(2, 20000, testRate, 0.9f), testRate);
    ASSERT_TRUE(file("notes.wav").replaceWithText("not audio at all"));
    ASSERT_TRUE(file("broken.bin").replaceWithText("not a preset"));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitStatus;
        const char* status;
        const char* inObject; // a warning or the error, as the object holds it
    };
    const Case cases[] = {
        {"a warning", {path("loud.wav"), "--punch", "100", "--bits", "16"}, 0, "ok", "clipped at full scale"},
        {"a preset saved too", {path("loud.wav"), "--save-preset", path("k.bin"), "-f"}, 0, "ok", ""},
        {"a file that fails", {path("notes.wav")}, 1, "failed", "cannot read"},
        {"a failure before the file starts",
         {path("loud.wav"), "--preset", path("broken.bin")},
         1,
         "failed",
         "broken.bin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto arguments = c.arguments;
        // Audio on standard output and --json, so standard error must hold exactly one JSON line.
        arguments.addArray({"-o", "-", "--json"});
        const auto result = runRenderer(arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);

        juce::StringArray lines;
        // Trailing whitespace trimmed, so the final newline adds no empty line.
        lines.addLines(juce::String::fromUTF8(result.err.c_str()).trimEnd());
        ASSERT_EQ(lines.size(), 1) << result.err;
        juce::var object;
        ASSERT_TRUE(juce::JSON::parse(lines[0], object).wasOk()) << lines[0];
        ASSERT_TRUE(object.isObject()) << lines[0];
        EXPECT_EQ(object["status"].toString(), c.status);
        // The error and the warnings joined as one text; an empty inObject matches any text.
        const auto said = object["error"].toString() + " " + juce::JSON::toString(object["warnings"], true);
        EXPECT_THAT(said.toStdString(), HasSubstr(c.inObject)) << lines[0];
    }
}

//==============================================================================
struct Move
{
    double seconds;
    juce::String id;
    float value;
};

/** The processor fed the moves as a host sets parameters: before the first block starting at
    or after each move's sample, only the last value of each parameter. */
juce::AudioBuffer<float> renderWithMoves(const juce::AudioBuffer<float>& input, double sampleRate,
                                         int blockSize, const ParameterValues& start,
                                         const std::vector<Move>& moves)
{
    juce::AudioBuffer<float> audio(input);
    TarvikAudioProcessor processor;
    corvath::test::setChannels(processor, audio.getNumChannels());
    for (const auto& [id, value] : start)
        corvath::test::setParameter(processor, id, value);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::MidiBuffer midi;
    size_t next = 0;
    for (int blockStart = 0; blockStart < audio.getNumSamples(); blockStart += blockSize)
    {
        std::map<juce::String, float> latest;
        // A move's sample is its time rounded to the nearest sample, and it applies before the
        // first block starting at or after it. At 48 kHz, 0.50002 s is sample 24001 and 0.5002 s
        // is 24010; with blocks of 512 both come before the block at 24064, so only 95 is set.
        for (; next < moves.size() && std::floor(moves[next].seconds * sampleRate + 0.5) <= blockStart;
             ++next)
            latest[moves[next].id] = moves[next].value;
        // Each parameter is set once per block, to its latest value.
        for (const auto& [id, value] : latest)
            corvath::test::setParameter(processor, id, value);
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), blockStart,
                                       std::min(blockSize, audio.getNumSamples() - blockStart));
        processor.processBlock(block, midi);
    }
    return audio;
}

TEST_F(RendererTest, PlaysAutomationAsAHostDoes)
{
    const std::vector<Move> moves{
        {0.0, "punch", 80.0f},     // at once, gliding from the starting 20
        {0.25, "speed", 40.0f},    //
        {0.25, "release", 150.0f}, // the same time: file order
        {0.50002, "punch", 10.0f}, //
        {0.5002, "punch", 95.0f},  // the same block: only this one counts
        {0.75, "output", -6.0f},   //
        {0.9, "input", 3.5f},      //
        {100.0, "punch", 0.0f},    // after the end: ignored, with a warning
        // Beyond any 64-bit sample index: past the end all the same, never at the start.
        {300000000000000.0, "output", 12.0f},
    };
    // A comment line, a blank line and a comment after values, all of which the parser must skip.
    const auto automationText = R"(# punch in, then out
0 punch 80

0.25 speed 40
0.25 release 150  # with the speed
0.50002 punch 10
0.5002 punch 95
0.75 output -6
0.9 input 3.5
100 punch 0
300000000000000 output 12
)";
    ASSERT_TRUE(file("moves.txt").replaceWithText(automationText));

    // One case with blocks of 100, where 24001 and 24010 both fall before the block at 24100, and
    // one with blocks of 512.
    for (const auto& [channels, blockSize] : {std::pair{1, 100}, std::pair{2, 512}})
    {
        SCOPED_TRACE(std::to_string(channels) + " channels, blocks of " + std::to_string(blockSize));
        // One second of audio, so moves at 100 s and beyond come after the end.
        const auto input = burstSignal(channels, static_cast<int>(testRate), testRate);
        writeAudio(file("in.wav"), input, testRate);
        const auto result =
            runRenderer({path("in.wav"), "-o", path("out.wav"), "--force", "--punch", "20", "--automate",
                         path("moves.txt"), "--block-size", juce::String(blockSize)});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The last two moves are past the end.
        EXPECT_THAT(result.err,
                    HasSubstr("warning: '" + path("in.wav").toStdString() +
                              "': 2 automation moves come after the last block of the file and are ignored"));
        // Compared with renderWithMoves starting from punch 20, as passed by --punch.
        EXPECT_TRUE(identical(readAudio(file("out.wav")),
                              renderWithMoves(input, testRate, blockSize, {{"punch", 20.0f}}, moves)));
    }
}

TEST_F(RendererTest, RefusesBadAutomationLinesNamingTheLine)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate);
    // Each bad text paired with the message that names its line.
    const std::pair<const char*, const char*> cases[] = {
        {"0 punch", "line 1: expected TIME PARAMETER VALUE, found 2 fields"},
        {"0 punch 50 extra", "line 1: expected TIME PARAMETER VALUE, found 4 fields"},
        {"-1 punch 50", "line 1: time '-1' is not a plain number of seconds"},
        {"1e2 punch 50", "line 1: time '1e2' is not a plain number of seconds"},
        {"1.2.3 punch 50", "line 1: time '1.2.3' is not a plain number of seconds"},
        {"0 bite 50",
         "line 1: 'bite' is not a parameter (expected one of punch, speed, release, input, output)"},
        {"0 punch 101", "line 1: --punch: 101 is outside 0..100"},
        {"0 release fast", "line 1: --release: 'fast' is not a number"},
        {"# fine\n\n2 punch 50\n1 punch 40", "line 4: time 1 comes before the previous line's"},
        // A byte-order mark an editor wrote is no part of the first line.
        {"\xef\xbb\xbf"
         "0 bite 50",
         "line 1: 'bite' is not a parameter"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        // Written as UTF-8 text, so the byte-order mark in the last case lands in the file.
        ASSERT_TRUE(file("bad.txt").replaceWithText(juce::String::fromUTF8(text)));
        const auto result =
            runRenderer({path("in.wav"), "-o", path("out.wav"), "--automate", path("bad.txt")});
        // A bad automation file is a usage error with status 2, refused before any output is
        // written.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_THAT(result.err, HasSubstr("'" + path("bad.txt").toStdString() + "' " + message));
        EXPECT_FALSE(file("out.wav").exists());
    }
}

//==============================================================================
TEST_F(RendererTest, JsonGivesOneObjectPerFileAndNothingElse)
{
    writeAudio(file("a.wav"), burstSignal(2, 30000, testRate), testRate, 16);
    // 1000 frames of silence, which have no level to report.
    juce::AudioBuffer<float> silence(1, 1000);
    silence.clear();
    writeAudio(file("silent.wav"), silence, testRate, 16);
    ASSERT_TRUE(file("b.wav").replaceWithText("not audio"));

    const auto result =
        runRenderer({path("a.wav"), path("b.wav"), path("silent.wav"), "--out-dir", path("out"), "--json",
                     "--punch", "60", "--release", "99.6", "--normalize", "-1"});
    EXPECT_EQ(result.exitStatus, 1);
    juce::StringArray lines;
    lines.addLines(juce::String(result.out).trimEnd());
    // One line per input, in the order given, the failure included.
    ASSERT_EQ(lines.size(), 3) << result.out;

    const auto a = juce::JSON::parse(lines[0]);
    EXPECT_EQ(a["input"].toString(), path("a.wav"));
    EXPECT_EQ(a["output"].toString(), path("out/a.wav"));
    EXPECT_EQ(a["status"].toString(), "ok");
    EXPECT_TRUE(a["error"].isVoid());
    EXPECT_EQ(a["format"].toString(), "WAV");
    EXPECT_EQ(a["codec"].toString(), "PCM 16-bit");
    EXPECT_EQ(static_cast<double>(a["sampleRate"]), testRate);
    EXPECT_EQ(static_cast<int>(a["channels"]), 2);
    EXPECT_EQ(static_cast<int>(a["frames"]), 30000);
    EXPECT_EQ(static_cast<double>(a["settings"]["punch"]), 60.0);
    // 99.6 comes back as 100.
    EXPECT_EQ(static_cast<double>(a["settings"]["release"]), 100.0) << "snapped as the plug-in snaps it";
    EXPECT_EQ(static_cast<double>(a["settings"]["output"]), 0.0);
    EXPECT_LT(static_cast<double>(a["peakBefore"]), 0.0);
    // Within 0.01 dB of the -1 dBFS target.
    EXPECT_NEAR(static_cast<double>(a["peakAfter"]), -1.0, 0.01);
    for (const auto* field : {"crestBefore", "crestAfter", "normalizeGain"})
        EXPECT_TRUE(a[field].isDouble()) << field;
    EXPECT_EQ(static_cast<int>(a["clipped"]), 0);
    EXPECT_TRUE(a["sampleRate"].isInt());
    EXPECT_EQ(a["outputFormat"].toString(), "WAV");
    EXPECT_EQ(static_cast<int>(a["bits"]), 16);
    EXPECT_FALSE(static_cast<bool>(a["float"]));
    EXPECT_TRUE(a["quality"].isVoid());
    EXPECT_TRUE(a["warnings"].isArray());
    // Levels as a hundredth of a decibel, written as such: no -9.615600000000001.
    for (const auto* field : {"peakBefore", "peakAfter", "crestBefore", "crestAfter", "normalizeGain"})
    {
        // Reads each level's number as written in the line: the text between its ": " and the next
        // comma. "-9.62" passes; "-9.615600000000001" fails on its decimals.
        const auto at = lines[0].indexOf("\"" + juce::String(field) + "\": ");
        const auto number = lines[0]
                                .substring(at)
                                .fromFirstOccurrenceOf(": ", false, false)
                                .upToFirstOccurrenceOf(",", false, false);
        // A whole number has no point, gives an empty text and passes.
        EXPECT_LE(number.fromFirstOccurrenceOf(".", false, false).length(), 2) << field << " is " << number;
    }

    const auto b = juce::JSON::parse(lines[1]);
    EXPECT_EQ(b["status"].toString(), "failed");
    EXPECT_THAT(b["error"].toString().toStdString(),
                HasSubstr("cannot read '" + path("b.wav").toStdString()));
    EXPECT_TRUE(b["peakAfter"].isVoid());

    const auto silent = juce::JSON::parse(lines[2]);
    EXPECT_EQ(silent["status"].toString(), "ok");
    // A silent file has no level, so each field is absent.
    for (const auto* field : {"peakBefore", "peakAfter", "crestBefore", "crestAfter", "normalizeGain"})
        EXPECT_TRUE(silent[field].isVoid()) << field << " has no value for silence";
}

// Only the escapes JSON defines, and no raw control characters: any JSON reader takes the line.
bool usesOnlyJsonEscapes(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
    {
        // Any raw byte below 0x20 inside a JSON line fails.
        if (static_cast<unsigned char>(line[i]) < 0x20)
            return false;
        // A backslash must be followed by one of JSON's escape letters; ++i steps over that
        // letter, so a doubled backslash counts as one escape, and a trailing lone backslash
        // fails.
        if (line[i] == '\\' &&
            (++i == line.size() || std::string_view("\"\\/bfnrtu").find(line[i]) == std::string_view::npos))
            return false;
    }
    return true;
}

TEST_F(RendererTest, JsonKeepsEveryFileNameAsText)
{
    // Names are shown relative to the working directory, so each one starts its JSON text.
    const InWorkingDirectory inFolder(folder);

    // The names start with a character outside ASCII, or hold quotes, backslashes or control
    // characters.
    const std::pair<const char*, std::string> names[] = {
        {"a private-use character before digits", "\xee\x80\x80"
                                                  "12.wav"},
        {"a private-use character before letters", "\xee\x80\x80x.wav"},
        {"quotes and backslashes", "say \"hi\" \\ bye.wav"},
        {"control characters", "bell\a tab\t.wav"},
        {"non-ASCII", "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93.wav"},
    };
    for (const auto& [what, name] : names)
    {
        SCOPED_TRACE(what);
        const auto shown = juce::String::fromUTF8(name.c_str());
        writeAudio(file(shown), burstSignal(1, 4000, testRate), testRate);
        // The raw bytes go straight to the renderer as relative names in the working folder.
        const auto result = runProgram(CORVATH_RENDER_PATH, {name, "-o", "out-" + name, "--json"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // Trimmed of the final newline, which is no part of the JSON text.
        EXPECT_TRUE(usesOnlyJsonEscapes(juce::String(result.out).trimEnd().toStdString())) << result.out;
        const auto json = juce::JSON::parse(juce::String::fromUTF8(result.out.c_str()));
        EXPECT_EQ(json["input"].toString(), shown) << result.out;
        EXPECT_EQ(json["output"].toString(), "out-" + shown) << result.out;
        EXPECT_EQ(json["status"].toString(), juce::String("ok")) << result.out;
    }
}

// A terminal acts on the control characters of a name (an escape sequence turns it red, a line
// break splits one file's line in two): the summary and the messages quote them as coreutils does.
TEST_F(RendererTest, ControlCharactersInNamesAreEscapedOnTheTerminal)
{
    const InWorkingDirectory inFolder(folder);
    // Each name paired with its shell-style quoting; a single quote is written as '\''.
    const std::pair<std::string, std::string> names[] = {
        {"red\x1b[31m.wav", "'red'$'\\033''[31m.wav'"},
        {"two\nlines.wav", "'two'$'\\n''lines.wav'"},
        {"it's\t.wav", "'it'\\''s'$'\\t''.wav'"},
    };
    for (const auto& [name, escaped] : names)
    {
        SCOPED_TRACE(escaped);
        writeAudio(file(juce::String::fromUTF8(name.c_str())), burstSignal(1, 4000, testRate), testRate);
        const auto rendered = runProgram(CORVATH_RENDER_PATH, {name, "-o", "x.wav", "-f"});
        ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
        EXPECT_THAT(rendered.out, HasSubstr(escaped + " -> x.wav: "));
        // x.wav now exists, so naming the odd file as the output is refused and quotes the name in
        // the error.
        const auto refused = runProgram(CORVATH_RENDER_PATH, {"x.wav", "-o", name});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_THAT(refused.err, HasSubstr("corvath-render: error: " + escaped + " already exists"));
        for (const auto& said : {rendered.out, rendered.err, refused.err})
        {
            // No raw escape or tab in the summary or in either message.
            EXPECT_EQ(said.find_first_of("\x1b\t"), std::string::npos) << said;
            EXPECT_THAT(said, Not(HasSubstr("two\nlines")));
        }
    }
}

// Standard input is kept in the temporary folder when it cannot stream; a folder that is missing
// or cannot take it is named, since the input itself was fine.
TEST_F(RendererTest, TheStandardInputCopyNamesAFolderItCannotUse)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate);
    Streams streams;
    streams.pipeIntoInput = file("in.wav");
    streams.environment = {"TMPDIR=" + path("missing").toStdString()};
    // With --normalize the run needs standard input kept in a temporary file, as the expected
    // message shows, and here TMPDIR names a folder that does not exist.
    const auto result = runRenderer({"-", "-o", path("out.wav"), "--normalize", "-1"}, streams);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err,
                HasSubstr("cannot keep standard input in a temporary file in '" +
                          path("missing").toStdString() + "' (TMPDIR): No such file or directory"));
    EXPECT_FALSE(file("out.wav").exists());

    // A folder that fills up midway (here a size limit) is the copy's failure, not the input's.
    writeAudio(file("long.wav"), burstSignal(2, 96000, testRate), testRate, 16);
    streams.pipeIntoInput = file("long.wav");
    streams.environment = {"TMPDIR=" + folder.getFullPathName().toStdString()};
    // trap '' XFSZ makes the shell ignore SIGXFSZ, and exec keeps it ignored in the renderer, so
    // going past the limit gives a failed write instead of ending the process.
    const auto command = "ulimit -f 16; trap '' XFSZ; exec '" + std::string(CORVATH_RENDER_PATH) +
                         "' - -o '" + path("out.wav").toStdString() + "' --normalize -1";
    const auto full = runProgram("/bin/sh", {"-c", command}, streams);
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_THAT(full.err, HasSubstr("cannot keep standard input in a temporary file in '" +
                                    folder.getFullPathName().toStdString() + "' (TMPDIR): File too large"));
    EXPECT_FALSE(file("out.wav").exists());

    // A folder named in any bytes is used as named.
    const auto latin1 = folder.getFullPathName().toStdString() + "/tmp-r\xe9sult";
    // Created from the raw bytes, bypassing the framework's strings.
    ASSERT_EQ(mkdir(latin1.c_str(), 0700), 0);
    streams.pipeIntoInput = file("in.wav");
    streams.environment = {"TMPDIR=" + latin1};
    const auto named = runRenderer({"-", "-o", path("out.wav"), "--normalize", "-1"}, streams);
    EXPECT_EQ(named.exitStatus, 0) << named.err;
}

// A script matches each result to the argument it passed, so "input" is that argument as typed,
// whatever folders it climbs out of and back into.
TEST_F(RendererTest, JsonNamesEachInputAsItWasTyped)
{
    ASSERT_TRUE(file("f").createDirectory());
    writeAudio(file("f/x.wav"), burstSignal(1, 4000, testRate), testRate);
    const InWorkingDirectory inFolder(file("f"));

    // Each form is relative to the working folder f, or absolute, with . and .. left as typed.
    for (const auto& typed : {juce::String("x.wav"), juce::String("./x.wav"), juce::String("../f/x.wav"),
                              juce::String("./../f/./x.wav"), path("f/x.wav"), path("f/../f/x.wav")})
    {
        SCOPED_TRACE(typed);
        const auto result = runRenderer({typed, "-o", path("out.wav"), "-f", "--json"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(juce::JSON::parse(juce::String(result.out))["input"].toString(), typed) << result.out;
    }
    // A missing input is also named as typed.
    const auto missing = runRenderer({"../f/none.wav", "-o", path("out.wav"), "--json"});
    EXPECT_EQ(juce::JSON::parse(juce::String(missing.out))["input"].toString(), "../f/none.wav")
        << missing.out;
}

// A state blob whose text the plug-in's reader once took and then failed on while restoring
// it; whether the check refuses it or the restore throws, the run must fail once, named.
juce::MemoryBlock presetThatFailsToRestore()
{
    const std::string text = "<PARAMETERS><PARAM id=\"punch\" base64:x=\"-1.\" value=\"50.0\"/></PARAMETERS>";
    juce::MemoryOutputStream blob;
    blob.write("VC2!", 4);
    // Here the size given counts the terminating zero as well.
    blob.writeInt(static_cast<int>(text.size() + 1));
    blob.write(text.data(), text.size());
    blob.writeByte(0);
    return blob.getMemoryBlock();
}

TEST_F(RendererTest, EveryFailureIsReportedOnceEvenBeforeAnyFileStarts)
{
    writeAudio(file("a.wav"), burstSignal(1, 4000, testRate), testRate);
    writeAudio(file("b.wav"), burstSignal(1, 4000, testRate), testRate);
    const auto bad = presetThatFailsToRestore();
    ASSERT_TRUE(file("bad.bin").replaceWithData(bad.getData(), bad.getSize()));
    // An empty file, fed as standard input.
    ASSERT_TRUE(file("empty").create());
    // A plain file where --out-dir expects a folder.
    ASSERT_TRUE(file("a-file").replaceWithText("in the way"));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        std::optional<juce::File> standardInput;
        const char* error;
        int jsonLines;
    };
    const auto out = path("out.wav");
    // The cases hold raw pointers into this string, which lives until the end of the test.
    const auto presetName = "cannot use preset '" + path("bad.bin") + "'";
    const Case cases[] = {
        {"a preset that fails, one file",
         {path("a.wav"), "-o", out, "--json", "--preset", path("bad.bin")},
         {},
         presetName.toRawUTF8(),
         1},
        {"a preset that fails, a batch on two threads",
         {path("a.wav"), path("b.wav"), "--out-dir", path("outs"), "--json", "-j", "2", "--preset",
          path("bad.bin")},
         {},
         presetName.toRawUTF8(),
         1},
        {"a preset that fails, a batch without --json",
         {path("a.wav"), path("b.wav"), "--out-dir", path("outs"), "-j", "2", "--preset", path("bad.bin")},
         {},
         presetName.toRawUTF8(),
         0},
        {"a missing preset",
         {path("a.wav"), "-o", out, "--json", "--preset", path("none.bin")},
         {},
         "does not exist",
         1},
        {"empty standard input", {"-", "-o", out, "--json"}, file("empty"), "it is empty", 1},
        {"a folder that is a file",
         {path("a.wav"), path("b.wav"), "--out-dir", path("a-file"), "--json"},
         {},
         "it is a file, not a folder",
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(folder);
        // The braces set pipeIntoInput; an empty optional leaves standard input unfed.
        const auto result = runRenderer(c.arguments, {c.standardInput});
        // A signal here would mean the failure was hit twice or mishandled.
        EXPECT_FALSE(result.crashed) << "ended by signal " << result.signal << ": " << result.err;
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.error));
        juce::StringArray lines;
        lines.addLines(juce::String(result.out).trimEnd());
        // Empty lines dropped, so a run without --json counts zero lines.
        lines.removeEmptyStrings();
        EXPECT_EQ(lines.size(), c.jsonLines) << result.out;
        for (const auto& line : lines)
        {
            const auto json = juce::JSON::parse(line);
            EXPECT_EQ(json["status"].toString(), "failed") << line;
            EXPECT_THAT(json["error"].toString().toStdString(), HasSubstr(c.error));
        }
        // No output and no temporary file left in any case.
        EXPECT_EQ(snapshot(folder), before) << "nothing rendered, nothing left behind";
    }
}

TEST_F(RendererTest, NormalizeBringsThePeakToTheTarget)
{
    // Loud enough that punch 100 overloads integer output without the option.
    writeAudio(file("loud.wav"), burstSignal(2, 40000, testRate, 0.9f), testRate, 16);

    // Float output, so the target is reached without rounding or clipping.
    const auto asFloat = runRenderer(
        {path("loud.wav"), "-o", path("float.wav"), "--bits", "32f", "--punch", "100", "--normalize", "-3"});
    ASSERT_EQ(asFloat.exitStatus, 0) << asFloat.err;
    const auto floatOut = readAudio(file("float.wav"));
    // The float file's peak within 0.01 dB of -3 dBFS.
    EXPECT_NEAR(juce::Decibels::gainToDecibels(floatOut.getMagnitude(0, floatOut.getNumSamples())), -3.0,
                0.01);

    // One run with no target, which must clip, and one at -0.1 dBFS, which must not.
    for (const auto& [target, clipped] : {std::pair<const char*, const char*>{nullptr, nullptr},
                                          std::pair<const char*, const char*>{"-0.1", "; 0 samples clipped"}})
    {
        auto arguments =
            juce::StringArray{path("loud.wav"), "-o", path("int.wav"), "--force", "--punch", "100"};
        if (target != nullptr)
            arguments.addArray({"--normalize", target});
        const auto result = runRenderer(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        if (clipped != nullptr)
            EXPECT_THAT(result.out, HasSubstr(clipped));
        else
            EXPECT_THAT(result.out, Not(HasSubstr("; 0 samples clipped")))
                << "the fixture must clip without it";
    }
}

// The report measures the file as written: the samples rounded to its integer steps, so a peak
// below half a step reads as silence and one just above it as the smallest step.
TEST_F(RendererTest, TheReportMeasuresTheSamplesAsWritten)
{
    writeAudio(file("in.wav"), burstSignal(2, 40000, testRate), testRate, 24);
    struct Case
    {
        const char* target;
        const char* bits;
    };
    // A 16-bit step is 1/32768, about -90.3 dBFS, and half a step about -96.3. At -95 dBFS the
    // peak rounds up to one step, so the report reads about -90.3; at -200 it rounds to 0 and the
    // file is silent. In 24 bits one step is about -138.5 dBFS, so -140 also rounds up to one
    // step.
    const Case cases[] = {{"-95", "16"}, {"-200", "16"}, {"-95", "24"}, {"-1", "16"}, {"-140", "24"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.target) + " dBFS into " + c.bits + "-bit");
        const auto result = runRenderer({path("in.wav"), "-o", path("out.wav"), "-f", "--json", "--normalize",
                                         c.target, "--bits", c.bits});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const auto json = juce::JSON::parse(juce::String(result.out));

        const auto written = readAudio(file("out.wav"));
        double peak = 0.0;
        double sumOfSquares = 0.0;
        for (int channel = 0; channel < written.getNumChannels(); ++channel)
            for (int i = 0; i < written.getNumSamples(); ++i)
            {
                const double sample = written.getSample(channel, i);
                peak = std::max(peak, std::abs(sample));
                sumOfSquares += sample * sample;
            }
        // All samples rounded to zero: the report gives no levels and never shows the target that
        // was asked for.
        if (peak == 0.0)
        {
            EXPECT_TRUE(json["peakAfter"].isVoid()) << result.out;
            EXPECT_TRUE(json["crestAfter"].isVoid()) << result.out;
            EXPECT_THAT(result.out, Not(HasSubstr("-200")));
            continue;
        }
        // RMS over every sample of every channel; crest is the peak over the RMS, in dB.
        const double rms = std::sqrt(sumOfSquares / (written.getNumChannels() * written.getNumSamples()));
        EXPECT_NEAR(static_cast<double>(json["peakAfter"]), 20.0 * std::log10(peak), 0.02) << result.out;
        EXPECT_NEAR(static_cast<double>(json["crestAfter"]), 20.0 * std::log10(peak / rms), 0.05)
            << result.out;
    }
}

//==============================================================================
// Encoded once by an MP3 encoder writing to a pipe, so without the Xing/Info frame that
// counts the frames: 3 s (132300 frames) of mono at 44.1 kHz, variable bitrate. One starts
// loud, so its first frame is far larger than the average, the other starts silent.
TEST_F(RendererTest, AnMp3WithoutAFrameCountRendersEveryFrameAndNoMore)
{
    constexpr int sourceFrames = 132300;
    for (const auto* name : {"vbr-loud-start-44k1.mp3", "vbr-quiet-start-44k1.mp3"})
    {
        SCOPED_TRACE(name);
        const auto fixture = juce::File(CORVATH_TEST_FIXTURES).getChildFile(name);
        const auto result = runRenderer({fixture.getFullPathName(), "-o", path("out.wav"), "--force"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const auto reader = openAudio(file("out.wav"));
        ASSERT_NE(reader, nullptr);
        EXPECT_GE(reader->lengthInSamples, sourceFrames);
        // At least every source frame, and at most the encoder's delay and padding more.
        EXPECT_LE(reader->lengthInSamples, sourceFrames + mp3DelayAndPadding);
    }
}

// Two MP3 files of other formats, one after the other (as `cat` joins them): the first stream
// renders at its exact length and the frames after it are named, never silently dropped.
TEST_F(RendererTest, AnMp3ThatChangesFormatMidwayRendersItsFirstStreamWithAWarning)
{
    writeAudio(file("stereo.wav"), burstSignal(2, 44100, 44100.0), 44100.0, 16);
    writeAudio(file("mono.wav"), burstSignal(1, 22050, 22050.0), 22050.0, 16);
    for (const char* name : {"stereo", "mono"})
        ASSERT_EQ(runRenderer({path(name + juce::String(".wav")), "-o", path(name + juce::String(".mp3"))})
                      .exitStatus,
                  0);
    auto joined = contentOf(file("stereo.mp3"));
    // The mono MP3 is appended byte for byte after the stereo one.
    joined.append(contentOf(file("mono.mp3")).getData(), contentOf(file("mono.mp3")).getSize());
    ASSERT_TRUE(file("joined.mp3").replaceWithData(joined.getData(), joined.getSize()));

    const auto result = runRenderer({path("joined.mp3"), "-o", path("out.wav")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Exactly the first stream's 44100 frames.
    EXPECT_EQ(readAudio(file("out.wav")).getNumSamples(), 44100);
    EXPECT_THAT(result.err,
                HasSubstr("joined.mp3': after 44100 frames its MPEG stream ends and 22050 more frames "
                          "follow"));
}

// Without its last frame, an MP3's header still counts it: the decoder then drops the delay and
// padding the header names, so the samples alone can come to as many as the header promised.
TEST_F(RendererTest, AnMp3MissingItsLastFrameSaysSo)
{
    const auto whole = contentOf(mp3Fixture);
    // The last 100 bytes are cut, losing the final MPEG frame.
    ASSERT_TRUE(file("cut.mp3").replaceWithData(whole.getData(), whole.getSize() - 100));
    const auto result = runRenderer({path("cut.mp3"), "-o", path("out.wav")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("cut.mp3': its header counts 21 MPEG frames and the file holds 20 "
                                      "(truncated or damaged)"));
}

/** The MP3 fixture with its Info header counting the given number of MPEG frames. */
void writeMp3CountingFrames(const juce::File& mp3File, juce::uint32 count)
{
    auto bytes = contentOf(mp3Fixture);
    auto* data = static_cast<char*>(bytes.getData());
    const char* tag = "Info";
    // The offset of the first "Info" tag in the fixture.
    const auto info = std::search(data, data + bytes.getSize(), tag, tag + 4) - data;
    ASSERT_LT(info + 12, static_cast<std::ptrdiff_t>(bytes.getSize()));
    ASSERT_EQ(juce::ByteOrder::bigEndianInt(data + info + 4) & 1, 1u) << "its frame count is there";
    const auto bigEndian = juce::ByteOrder::swapIfLittleEndian(count);
    // The frame count is the big-endian field 8 bytes after the tag.
    std::memcpy(data + info + 8, &bigEndian, 4);
    ASSERT_TRUE(mp3File.replaceWithData(bytes.getData(), bytes.getSize()));
}

// Audio after the end of the stream a reader takes, named in a warning whatever the format,
// and never a render of nothing reported as a success.
TEST_F(RendererTest, AudioAfterTheStreamReadIsNamedAndNothingRenderedIsNoSuccess)
{
    writeOgg(file("first.ogg"), burstSignal(2, 30000, testRate), testRate);
    writeOgg(file("second.ogg"), burstSignal(2, 20000, testRate), testRate);
    // Two complete Ogg files back to back, as one chained stream.
    auto chained = contentOf(file("first.ogg"));
    chained.append(contentOf(file("second.ogg")).getData(), contentOf(file("second.ogg")).getSize());
    ASSERT_TRUE(file("chained.ogg").replaceWithData(chained.getData(), chained.getSize()));
    writeMp3CountingFrames(file("counts-1.mp3"), 1);
    writeMp3CountingFrames(file("counts-3.mp3"), 3);
    struct Case
    {
        const char* name;
        int exitStatus;
        const char* message;
    };
    const Case cases[] = {
        {"chained.ogg", 0, "after 30000 frames its Ogg stream ends and 1 more stream follows (chained"},
        // The decoder keeps to the count, and one frame holds no sample after the encoder's delay.
        {"counts-3.mp3", 0, "its MPEG stream ends and 20736 more frames follow"},
        {"counts-1.mp3", 1,
         "cannot read standard input: after 0 frames its MPEG stream ends and 23040 more frames follow"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto fromFile = runRenderer({path(c.name), "-o", path("out.wav"), "-f", "--json"});
        const auto fromPipe = runRenderer({"-", "-o", path("out.wav"), "-f", "--json"}, {file(c.name)});
        // The same case from a file and from a pipe must give the same status and the same JSON.
        for (const auto* run : {&fromFile, &fromPipe})
        {
            EXPECT_EQ(run->exitStatus, c.exitStatus) << run->err;
            EXPECT_THAT(
                run->out,
                HasSubstr(juce::String(c.message).fromFirstOccurrenceOf(": ", false, false).toStdString()))
                << "in the JSON";
        }
        // From the pipe, standard error carries the whole message.
        EXPECT_THAT(fromPipe.err, HasSubstr(c.message));
    }
}

TEST_F(RendererTest, OutputThatCannotBeWrittenFailsTheRun)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate);
    const auto in = path("in.wav").toStdString();
    const auto x = path("x.wav").toStdString();
    // The files were rendered where the report was the only thing lost: the message says so.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--help"}, false},
        {{"--version"}, false},
        {{"--describe"}, false},
        {{"--save-preset", path("p.bin").toStdString(), "-f"}, false},
        {{in, "-o", x, "-f"}, true},
        {{in, "-o", x, "-f", "--json"}, true},
        {{in, "--out-dir", path("out").toStdString(), "-f", "--json"}, true},
    };
    for (const auto& [arguments, rendered] : cases)
    {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        Streams streams;
        // Every write to /dev/full fails with ENOSPC.
        streams.outputTo = "/dev/full";
        const auto result = runProgram(CORVATH_RENDER_PATH, arguments, streams);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(
            result.err,
            HasSubstr("corvath-render: error: cannot write standard output: No space left on device"));
        // The note that every file was rendered appears only for runs that rendered audio.
        EXPECT_EQ(result.err.find("every file was rendered") != std::string::npos, rendered) << result.err;
    }

    // A file the system stops growing (a full disk; here a size limit, with its signal ignored
    // as a shell's trap does) names the file and the reason, as the system words it.
    writeAudio(file("long.wav"), burstSignal(2, 96000, testRate), testRate, 16);
    for (const auto* name : {"big.wav", "big.flac", "big.aiff"})
    {
        SCOPED_TRACE(name);
        // The same limit and ignored XFSZ as for the standard input copy, applied to each output
        // format.
        const auto command = "ulimit -f 16; trap '' XFSZ; exec '" + std::string(CORVATH_RENDER_PATH) + "' '" +
                             path("long.wav").toStdString() + "' -o '" + path(name).toStdString() + "'";
        const auto result = runProgram("/bin/sh", {"-c", command});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(result.err, HasSubstr("corvath-render: error: cannot write '" + path(name).toStdString() +
                                          "': File too large\n"));
        // The partial output does not remain under its name.
        EXPECT_FALSE(file(name).exists());
    }
}

TEST_F(RendererTest, ASignalEndsTheRunAtOnceAsTheShellExpects)
{
    // Ten seconds of stereo, more than a pipe's buffer, so a stalled output blocks the renderer.
    writeAudio(file("long.wav"), burstSignal(2, static_cast<int>(testRate) * 10, testRate), testRate);
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        bool stallInput;
        int signal;
    };
    // Three signals while blocked reading an empty standard input, and one while blocked writing
    // to an unread standard output.
    const Case cases[] = {
        {"terminated while standard input stalls", {"-", "-o", path("out.wav")}, true, SIGTERM},
        {"interrupted while standard input stalls", {"-", "-o", path("out.wav")}, true, SIGINT},
        {"hung up on while standard input stalls", {"-", "-o", path("out.wav")}, true, SIGHUP},
        {"terminated while nobody reads standard output", {path("long.wav"), "-o", "-"}, false, SIGTERM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(folder);
        Streams streams;
        streams.stallInput = c.stallInput;
        // Exactly one stream stalls: the input when stallInput is set, otherwise the output.
        streams.stallOutput = !c.stallInput;
        streams.signalWhenBlocked = c.signal;
        const auto result = runRenderer(c.arguments, streams);
        // Finished before the hang limit, so the signal ended it and not the test's kill.
        EXPECT_TRUE(result.finished) << "the signal did not end the run";
        // Ended by the signal itself, so that a shell loop stops as it does after Ctrl-C.
        EXPECT_EQ(result.signal, c.signal) << result.exitStatus << ": " << result.err;
        // Neither an output nor a temporary copy remains.
        EXPECT_EQ(snapshot(folder), before) << "nothing written, nothing left behind";
    }
}

TEST_F(RendererTest, AnyNameTheFileSystemTakesWorks)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate);
    const auto in = path("in.wav").toStdString();
    // Paths built from raw bytes, so no name passes through the framework's string conversion.
    const auto at = [this](const std::string& name)
    { return folder.getFullPathName().toStdString() + "/" + name; };
    const auto exists = [](const std::string& rawPath) { return access(rawPath.c_str(), F_OK) == 0; };

    // The longest name most file systems take: 255 bytes.
    const auto longName = std::string(251, 'n') + ".wav";
    const auto longResult = runProgram(CORVATH_RENDER_PATH, {in, "-o", at(longName)});
    EXPECT_EQ(longResult.exitStatus, 0) << longResult.err;
    EXPECT_TRUE(exists(at(longName)));

    // Latin-1 names, which are not UTF-8: an input, an output, and a batch into a folder.
    const auto latin1 = std::string("r\xe9sult.wav");
    // The input is renamed to a Latin-1 name: é as a single byte, not valid UTF-8.
    ASSERT_EQ(std::rename(in.c_str(), at(latin1).c_str()), 0);
    const auto single = runProgram(CORVATH_RENDER_PATH, {at(latin1), "-o", at("out-" + latin1), "--json"});
    EXPECT_EQ(single.exitStatus, 0) << single.err;
    EXPECT_TRUE(exists(at("out-" + latin1)));
    const auto json = juce::JSON::parse(juce::String::fromUTF8(single.out.c_str()));
    // The byte shows in the JSON as U+FFFD, the replacement character.
    EXPECT_THAT(json["input"].toString().toStdString(), HasSubstr("r\xef\xbf\xbdsult.wav"))
        << "a byte that is not UTF-8 shows as the replacement character";
    // The whole JSON output stays valid UTF-8.
    EXPECT_TRUE(
        juce::CharPointer_UTF8::isValidString(single.out.c_str(), static_cast<int>(single.out.size())));

    const auto batch = runProgram(CORVATH_RENDER_PATH, {at(latin1), "--out-dir", at("outs")});
    EXPECT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_TRUE(exists(at("outs/" + latin1)));

    // Valid UTF-8 of the private-use characters that could be mistaken for a stand-in of a byte
    // that is not UTF-8 (U+F781 is no byte 0x81): the same bytes reach the system.
    const auto privateUse = std::string("\xef\x9e\x81-\xef\x9f\xbf.wav");
    ASSERT_EQ(std::rename(at(latin1).c_str(), at(privateUse).c_str()), 0);
    const auto valid =
        runProgram(CORVATH_RENDER_PATH, {at(privateUse), "-o", at("out-" + privateUse), "--json"});
    EXPECT_EQ(valid.exitStatus, 0) << valid.err;
    EXPECT_TRUE(exists(at("out-" + privateUse)));
    // The output was not written under the bytes that the private-use characters could be taken
    // for.
    EXPECT_FALSE(exists(at("out-\x81-\xff.wav")));
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(valid.out.c_str(), static_cast<int>(valid.out.size())));
    const auto validBatch = runProgram(CORVATH_RENDER_PATH, {at(privateUse), "--out-dir", at("outs")});
    EXPECT_EQ(validBatch.exitStatus, 0) << validBatch.err;
    EXPECT_TRUE(exists(at("outs/" + privateUse)));

    // Names relative to a working folder whose own name is either kind.
    for (const auto& folderName : {std::string("dir-r\xe9sult"), "dir-" + privateUse})
    {
        SCOPED_TRACE(folderName);
        ASSERT_EQ(mkdir(at(folderName).c_str(), 0755), 0);
        // A hard link, so the same input sits in each working folder.
        ASSERT_EQ(link(at(privateUse).c_str(), at(folderName + "/in.wav").c_str()), 0);
        // The shell changes into the folder and execs the renderer with relative names only.
        const auto relative = runProgram("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" in.wav -o out.wav", "sh",
                                                     at(folderName), CORVATH_RENDER_PATH});
        EXPECT_EQ(relative.exitStatus, 0) << relative.err;
        EXPECT_TRUE(exists(at(folderName + "/out.wav")));
    }
}

// Every output takes its name in one way: through a link to its target, keeping a replaced file's
// mode, and never over anything that is not a regular file.
TEST_F(RendererTest, ReplacingAnOutputWritesThroughLinksKeepsItsModeAndSparesDevices)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate);
    ASSERT_TRUE(file("takes").createDirectory());
    const auto raw = [this](const juce::String& name) { return path(name).toStdString(); };

    struct Output
    {
        const char* name;
        const char* extension;
        std::function<juce::StringArray(const juce::String&)> arguments;
    };
    // The same three checks apply to an audio output, a picture and a preset, each given its
    // output's name through the lambda.
    const Output outputs[] = {
        {"audio", ".wav",
         [&](const juce::String& name) {
             return juce::StringArray{path("in.wav"), "-o", name, "-f"};
         }},
        {"picture", ".png",
         [&](const juce::String& name)
         { return juce::StringArray{path("in.wav"), "-o", path("with-picture.wav"), "--plot", name, "-f"}; }},
        {"preset", ".bin",
         [&](const juce::String& name) {
             return juce::StringArray{"--save-preset", name, "-f"};
         }},
    };
    for (const auto& output : outputs)
    {
        SCOPED_TRACE(output.name);
        const juce::String extension(output.extension);

        // A link: it stays a link, and the file it points to takes the result.
        const auto take = file("takes/final" + extension);
        ASSERT_TRUE(take.replaceWithText("an earlier take"));
        // A relative link, resolved from the folder it sits in.
        ASSERT_EQ(symlink(("takes/final" + extension).toRawUTF8(), raw("current" + extension).c_str()), 0);
        const auto throughLink = runRenderer(output.arguments(path("current" + extension)));
        EXPECT_EQ(throughLink.exitStatus, 0) << throughLink.err;
        struct stat status = {};
        // lstat looks at the link itself, not at its target.
        ASSERT_EQ(lstat(raw("current" + extension).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
        EXPECT_NE(take.loadFileAsString(), "an earlier take") << "the link's target was not written";

        // A private file stays private.
        const auto privateFile = path("private" + extension);
        ASSERT_TRUE(juce::File(privateFile).replaceWithText("mine"));
        // Only the owner may read and write the file.
        ASSERT_EQ(chmod(privateFile.toRawUTF8(), 0600), 0);
        const auto replaced = runRenderer(output.arguments(privateFile));
        EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
        ASSERT_EQ(stat(privateFile.toRawUTF8(), &status), 0);
        // The replacement keeps mode 0600.
        EXPECT_EQ(status.st_mode & 07777, 0600u);

        // A pipe under the name (as a device would be) is no file to replace, even with --force.
        const auto fifo = path("fifo" + extension);
        // A FIFO under the output's name; opening it to write would block until some reader opened
        // it.
        ASSERT_EQ(mkfifo(fifo.toRawUTF8(), 0600), 0);
        const auto refused = runRenderer(output.arguments(fifo));
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_THAT(refused.err, HasSubstr("is not a regular file"));
        ASSERT_EQ(lstat(fifo.toRawUTF8(), &status), 0);
        // The FIFO is still there, not replaced by a file.
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced by a file";
    }
}

TEST_F(RendererTest, BatchesNameTheirFormatAndKeepWhatExists)
{
    // Names below are relative to the test's folder.
    const InWorkingDirectory inFolder(folder);
    const auto audio = burstSignal(1, 4000, testRate);
    writeAudio(file("a.wav"), audio, testRate, 16);
    writeOgg(file("b.ogg"), audio, testRate);
    writeAudio(file("~take.wav"), audio, testRate, 16);
    writeAudio(file("c.aiff"), audio, testRate, 16);
    // An AIFF under the .aifc extension.
    ASSERT_TRUE(file("c.aiff").moveFileTo(file("c.aifc")));
    writeAudio(file("bare.wav"), audio, testRate, 16);
    // A WAV under a name with no extension.
    ASSERT_TRUE(file("bare.wav").moveFileTo(file("bare")));

    // One format for mixed inputs, so that they take one bit depth.
    const auto mixed =
        runRenderer({"a.wav", "b.ogg", "--out-dir", "flacs", "--format", "flac", "--bits", "24"});
    EXPECT_EQ(mixed.exitStatus, 0) << mixed.err;
    for (const auto* name : {"flacs/a.flac", "flacs/b.flac"})
    {
        const auto reader = openAudio(file(name));
        ASSERT_NE(reader, nullptr) << name;
        EXPECT_EQ(reader->bitsPerSample, 24u) << name;
    }

    // A name that gives no format becomes a WAV; an AIFC keeps its name; a '~' the shell left in
    // a name is part of it.
    const auto kept = runRenderer({"bare", "c.aifc", "~take.wav", "--out-dir", "~od"});
    EXPECT_EQ(kept.exitStatus, 0) << kept.err;
    for (const auto* name : {"~od/bare.wav", "~od/c.aifc", "~od/~take.wav"})
    {
        // The tests' own reader goes by the name and knows AIFF only as .aiff or .aif.
        auto written = file(name);
        // Copied under .aiff so the test's reader can find a format for it.
        if (written.hasFileExtension("aifc"))
        {
            const auto asAiff = written.withFileExtension("aiff");
            ASSERT_TRUE(written.copyFileTo(asAiff));
            written = asAiff;
        }
        EXPECT_EQ(readAudio(written).getNumSamples(), audio.getNumSamples()) << name;
    }
    const auto single = runRenderer({"~take.wav", "-o", "~out.wav"});
    EXPECT_EQ(single.exitStatus, 0) << single.err;
    EXPECT_TRUE(file("~out.wav").existsAsFile());

    // --no-clobber: what a run finished is kept and reported as skipped; the rest is rendered.
    ASSERT_TRUE(file("flacs/a.flac").replaceWithText("finished by an earlier run"));
    // One output left standing and one missing, so -n has one to skip and one to render.
    ASSERT_TRUE(file("flacs/b.flac").deleteFile());
    const auto again =
        runRenderer({"a.wav", "b.ogg", "--out-dir", "flacs", "--format", "flac", "-n", "--json"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(file("flacs/a.flac").loadFileAsString(), "finished by an earlier run");
    EXPECT_TRUE(openAudio(file("flacs/b.flac")) != nullptr);
    juce::StringArray lines;
    lines.addLines(juce::String(again.out).trimEnd());
    // One JSON line per input: skipped, then ok.
    ASSERT_EQ(lines.size(), 2) << again.out;
    EXPECT_EQ(juce::JSON::parse(lines[0])["status"].toString(), "skipped");
    EXPECT_EQ(juce::JSON::parse(lines[1])["status"].toString(), "ok");
    const auto summary = runRenderer({"a.wav", "--out-dir", "flacs", "--format", "flac", "-n"});
    EXPECT_EQ(summary.exitStatus, 0) << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("skipped, an output exists (--no-clobber)"));

    ASSERT_TRUE(file("p.bin").replaceWithText("an earlier preset"));
    // -n keeps an existing preset too.
    const auto preset = runRenderer({"--save-preset", "p.bin", "--punch", "10", "-n"});
    EXPECT_EQ(preset.exitStatus, 0) << preset.err;
    EXPECT_EQ(file("p.bin").loadFileAsString(), "an earlier preset");
}

// The check that no output lands on a file being read looks each name up once: the work per file
// stays the same however many files a batch has. Counted in system calls, which the old pairwise
// check spent by the hundred thousand before the first file started.
TEST_F(RendererTest, BatchChecksCostTheSameForEveryFile)
{
    if (corvath::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "the leak check cannot run under strace; the other trees count the calls";
    const juce::File strace("/usr/bin/strace");
    ASSERT_TRUE(strace.existsAsFile()) << "scripts/install-deps.sh installs strace";
    juce::AudioBuffer<float> oneSample(1, 1);
    oneSample.clear();
    constexpr int mostFiles = 640;
    for (int i = 0; i < mostFiles; ++i)
        writeAudio(file("in" + juce::String(i) + ".wav"), oneSample, testRate);

    const auto systemCalls = [&](int numFiles)
    {
        // strace follows child processes (-f) and writes its count summary (-c) to calls.txt (-o).
        std::vector<std::string> arguments{"-f", "-c", "-o", path("calls.txt").toStdString(),
                                           CORVATH_RENDER_PATH};
        for (int i = 0; i < numFiles; ++i)
            arguments.push_back(path("in" + juce::String(i) + ".wav").toStdString());
        // Refused once every output is checked, as the last one would overwrite an input:
        // nothing is rendered, and only the checks are counted.
        arguments.insert(arguments.end(), {"--out-dir", path("out").toStdString(), "--save-preset",
                                           path("in0.wav").toStdString(), "-f"});
        const auto run = runProgram(strace.getFullPathName().toStdString(), arguments);
        // Status 2: the refusal ends the run before any file starts.
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        juce::StringArray lines;
        lines.addLines(file("calls.txt").loadFileAsString().trimEnd());
        juce::StringArray fields;
        // The last line of strace's summary is the total row; its fourth field is the number of
        // calls.
        fields.addTokens(lines[lines.size() - 1], true);
        fields.removeEmptyStrings();
        EXPECT_EQ(fields[fields.size() - 1], "total") << lines.joinIntoString("\n");
        return fields[3].getLargeIntValue();
    };
    const auto calls40 = systemCalls(40), calls160 = systemCalls(160), calls640 = systemCalls(mostFiles);
    // Calls per added file between 40 and 160, and between 160 and 640. With 10000, 16000 and
    // 40000 calls both are 50, well under the limit of 80. A check that compares every pair would
    // make the second figure grow with the batch.
    const double perFileBelow160 = static_cast<double>(calls160 - calls40) / 120.0;
    const double perFileAbove160 = static_cast<double>(calls640 - calls160) / 480.0;
    EXPECT_LT(perFileAbove160, 1.5 * perFileBelow160 + 5.0)
        << calls40 << ", " << calls160 << " and " << calls640 << " system calls for 40, 160 and 640 files";
}

// The bar as a terminal of 40 columns shows it, through the pseudo-terminal script(1) gives.
TEST_F(RendererTest, TheProgressBarFitsTheTerminalAndLeavesNothingBehind)
{
    // Two minutes in blocks of one sample, shaped twice for --normalize: long enough for the bar
    // to appear (after half a second) and be redrawn.
    writeAudio(file("long.wav"), burstSignal(1, static_cast<int>(testRate) * 120, testRate), testRate, 16);
    // A name of wide characters, two columns each on the terminal: the bar is fitted by columns.
    const auto wide = juce::String::charToString(0x97F3);
    // 24 wide characters take 48 columns, more than the terminal's 40, so the bar must cut the
    // name.
    const auto wideName = "long-" + juce::String::repeatedString(wide, 24) + ".wav";
    ASSERT_TRUE(file("long.wav").copyFileTo(file(wideName)));
    // Counts code points at 0x1100 and above as two columns, others as one: enough for the
    // characters used here.
    const auto columnsOf = [](const juce::String& text)
    {
        int columns = 0;
        for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
            columns += pointer.getAndAdvance() >= 0x1100 ? 2 : 1;
        return columns;
    };
    const juce::File script("/usr/bin/script");
    ASSERT_TRUE(script.existsAsFile());
    // An xterm, a dumb terminal, and the wide name on an xterm.
    for (const auto& [terminal, name] : {std::pair<std::string, juce::String>{"xterm", "long.wav"},
                                         std::pair<std::string, juce::String>{"dumb", "long.wav"},
                                         std::pair<std::string, juce::String>{"xterm", wideName}})
    {
        SCOPED_TRACE(terminal + " " + name.toStdString());
        file("out.wav").deleteFile();
        // The shell sets the terminal to 40 columns, then execs the renderer in its place.
        const auto command = "stty cols 40; exec '" + std::string(CORVATH_RENDER_PATH) + "' '" +
                             path(name).toStdString() + "' -o '" + path("out.wav").toStdString() +
                             "' --block-size 1 --normalize -1";
        Streams streams;
        streams.environment = {"TERM=" + terminal};
        // script runs the command on a pseudo-terminal, writing its typescript to /dev/null; what
        // the terminal shows reaches standard output, and -e passes on the command's exit status.
        const auto result =
            runProgram(script.getFullPathName().toStdString(), {"-qec", command, "/dev/null"}, streams);
        ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
        const auto screen = juce::String::fromUTF8(result.out.c_str());
        ASSERT_TRUE(screen.contains("%")) << "no bar was drawn: " << result.out;
        if (terminal == "dumb")
        {
            EXPECT_FALSE(screen.containsChar(0x1b)) << "escape sequences on a dumb terminal";
        }

        juce::StringArray pieces;
        // Newlines dropped and the text split at carriage returns, so each redraw of the bar is
        // its own piece.
        pieces.addTokens(screen.removeCharacters("\n"), "\r", "");
        int bars = 0;
        for (const auto& piece : pieces)
        {
            // The erase-to-end-of-line sequence and trailing spaces are not part of what shows.
            const auto shown = piece.replace("\x1b[K", "").trimEnd();
            if (!shown.contains("%"))
                continue;
            ++bars;
            // 39 columns at most, leaving the 40th free so the line never wraps.
            EXPECT_LE(columnsOf(shown), 39) << "wraps at 40 columns: '" << shown << "'";
            // The bar keeps the end of the name: the wide character before ".wav", or "ong.wav".
            EXPECT_TRUE(shown.endsWith(name == wideName ? wide + ".wav" : "ong.wav"))
                << "the end of the file's name: '" << shown << "'";
        }
        EXPECT_GT(bars, 1);
        // Cleared before the summary: the last thing on the bar's line is the summary.
        const auto lastBar = screen.lastIndexOfChar('%');
        // The summary must come after the last bar.
        const auto summary = screen.indexOf(name + " -> ");
        EXPECT_GT(summary, lastBar) << result.out;
        const auto between = screen.substring(lastBar, summary);
        // An xterm erases the line; a dumb terminal overwrites the bar with spaces.
        EXPECT_TRUE(between.contains("\r\x1b[K") ||
                    between.contains("\r" + juce::String::repeatedString(" ", 20)))
            << "the bar was not cleared: " << result.out;
    }
}

TEST(StandaloneApp, WithoutADisplayAnswersOrSaysWhyItCannotOpen)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* out;
        const char* err;
    };
    // Without arguments the standalone app needs a display, and runProgram starts it with none.
    const Case cases[] = {
        {{"--help"}, 0, "Usage", ""},
        {{"--version"}, 0, JucePlugin_VersionString, ""},
        {{}, 1, "", "no display"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments.front());
        const auto result = runProgram(CORVATH_STANDALONE_PATH, c.arguments);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.out));
        EXPECT_THAT(result.err, HasSubstr(c.err));
    }
}
//==============================================================================
TEST_F(RendererTest, PipesNamedAsInputsReadLikeStandardInput)
{
    writeAudio(file("in.wav"), burstSignal(2, 20000, testRate), testRate, 24);
    ASSERT_EQ(runRenderer({path("in.wav"), "-o", path("reference.wav"), "--punch", "30"}).exitStatus, 0);

    // A FIFO, as mkfifo makes it and as a shell's <(...) or /dev/stdin give it.
    ASSERT_EQ(mkfifo(path("fifo.wav").toRawUTF8(), 0600), 0);
    // Opening a FIFO to write blocks until a reader opens it, so the thread waits for the
    // renderer.
    std::thread writer(
        [this]
        {
            const auto content = contentOf(file("in.wav"));
            const int descriptor = open(path("fifo.wav").toRawUTF8(), O_WRONLY);
            // The whole file in one write, which returns once the renderer has read enough of it.
            const auto written = write(descriptor, content.getData(), content.getSize());
            EXPECT_EQ(static_cast<size_t>(written), content.getSize());
            close(descriptor);
        });
    const auto result = runRenderer({path("fifo.wav"), "-o", path("from-fifo.wav"), "--punch", "30"});
    // Joined after the renderer ended, when the write has returned.
    writer.join();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(contentOf(file("from-fifo.wav")), contentOf(file("reference.wav")));
    EXPECT_THAT(result.out, HasSubstr("fifo.wav -> "));

    ASSERT_TRUE(file("empty").create());
    // The braces feed the empty file as standard input.
    const auto empty = runRenderer({"-", "-o", path("out.wav")}, {file("empty")});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_THAT(empty.err, HasSubstr("cannot read standard input: it is empty, no audio arrived"));
    EXPECT_FALSE(file("out.wav").exists());

    // The copy of a pipe has no name to leave behind, even when the renderer is killed.
    ASSERT_TRUE(file("tmp").createDirectory());
    Streams killed;
    killed.stallInput = true;
    killed.signalWhenBlocked = SIGKILL;
    killed.environment = {"TMPDIR=" + path("tmp").toStdString()};
    // SIGKILL gives the renderer no chance to clean up, so an empty tmp shows the copy was never
    // given a name there.
    const auto killedRun = runRenderer({"-", "-o", path("out.wav")}, killed);
    EXPECT_EQ(killedRun.signal, SIGKILL);
    EXPECT_TRUE(snapshot(file("tmp")).empty());
}

TEST_F(RendererTest, ReadsItsCommandLineAsGetoptDoes)
{
    writeAudio(file("in.wav"), burstSignal(1, 4000, testRate), testRate, 16);
    ASSERT_TRUE(file("out.wav").replaceWithText("an earlier result"));

    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        const char* err;
    };
    // Flags grouped (-fq), a group ending in an option with its value attached (-j2), and a
    // quality with a leading zero read as 10.
    const Case cases[] = {
        {{path("in.wav"), "-o", path("out.wav"), "-fq"}, 0, ""},
        {{path("in.wav"), "-o", path("out.wav"), "-qfj2"}, 0, ""},
        {{path("in.wav"), "-o", path("out.ogg"), "-f", "--quality", "010"}, 0, ""},
        {{path("in.wav"), "-o", path("out.wav"), "-fx"}, 2, "unknown option '-x'"},
        {{"--demo", path("demo"), "--json"}, 2, "--demo does not use --json"},
        {{"--demo", path("demo"), "-j", "2"}, 2, "--demo does not use -j"},
        {{"--demo", path("demo"), "--save-preset", path("p.bin")}, 2, "--demo does not use --save-preset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" ").toStdString());
        const auto result = runRenderer(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.err));
    }
    // out.wav held text before, so its change shows -f within -fq took effect.
    EXPECT_NE(file("out.wav").loadFileAsString(), "an earlier result") << "-f took effect within -fq";
    // The demo cases were refused before writing anything.
    EXPECT_FALSE(file("demo").exists());
    EXPECT_FALSE(file("p.bin").exists());

    // -h within a group asks for the help, as getopt reads "-qh" and "-help".
    for (const auto* group : {"-qh", "-help", "-fh"})
    {
        SCOPED_TRACE(group);
        const auto help = runRenderer({path("in.wav"), group});
        EXPECT_EQ(help.exitStatus, 0) << help.err;
        EXPECT_THAT(help.out, ::testing::StartsWith("Usage: corvath-render"));
    }
}

// The help's lists of extensions are what the manual and the shell completion offer: every name
// it lists as written must render and read back, and a name it lists only as read is refused as
// an output.
TEST_F(RendererTest, EveryExtensionTheHelpListsIsOneItTakes)
{
    const auto help = juce::String(runRenderer({"--help"}).out);
    // Collects the extensions on the help's line that starts with two spaces and the label, and on
    // the lines right after it that start with a dot.
    const auto extensionsOn = [&help](const juce::String& label)
    {
        juce::StringArray lines, extensions;
        lines.addLines(help);
        // A long list goes on to indented lines that start with a dot.
        bool onList = false;
        for (const auto& line : lines)
        {
            if (line.startsWith("  " + label + " "))
            {
                onList = true;
                // The tokens after the label on its own line.
                extensions.addTokens(line.fromFirstOccurrenceOf(label, false, false), " ", "");
            }
            else if (onList && line.trimStart().startsWith("."))
                extensions.addTokens(line, " ", "");
            else
                onList = false;
        }
        extensions.removeEmptyStrings();
        return extensions;
    };
    const auto readable = extensionsOn("read");
    const auto writable = extensionsOn("written");
    ASSERT_TRUE(readable.contains(".wav") && readable.contains(".mp3")) << help;
    ASSERT_TRUE(writable.contains(".wav") && writable.contains(".mp3") && writable.contains(".opus")) << help;

    writeAudio(file("in.wav"), burstSignal(2, 20000, testRate), testRate, 16);
    // Every readable extension is tried as an output: refused with status 2 if the help does not
    // list it as written, and otherwise written and read back.
    for (const auto& extension : readable)
    {
        SCOPED_TRACE(extension.toStdString());
        const auto output = "out" + extension;
        const auto written = runRenderer({path("in.wav"), "-o", path(output)});
        if (!writable.contains(extension))
        {
            EXPECT_EQ(written.exitStatus, 2) << written.err;
            continue;
        }
        ASSERT_EQ(written.exitStatus, 0) << written.err;
        const auto readBack = runRenderer({path(output), "-o", path("back" + extension), "--force"});
        EXPECT_EQ(readBack.exitStatus, 0) << readBack.err;
    }
}

//==============================================================================
// What sox makes of a file: the reference for decoding, since it reads nearly every container
// and encoding with decoders of its own. (It writes no RF64, and reads float CAF and W64
// scaled by the peak their headers note, so those are not compared.)
bool soxConverts(const juce::String& from, const juce::StringArray& options, const juce::String& to)
{
    std::vector<std::string> arguments{from.toStdString()};
    for (const auto& option : options)
        arguments.push_back(option.toStdString());
    arguments.push_back(to.toStdString());
    return runProgram("/usr/bin/sox", arguments).exitStatus == 0;
}

TEST_F(RendererTest, DecodesEveryEncodingAsSoxDoes)
{
    writeAudio(file("source.wav"), burstSignal(2, 30000, testRate), testRate, 16);
    struct Encoding
    {
        const char* name;
        juce::StringArray soxOptions;
    };
    const Encoding encodings[] = {
        {"a-law.wav", {"-e", "a-law"}},
        {"mu-law.wav", {"-e", "mu-law"}},
        {"double.wav", {"-e", "float", "-b", "64"}},
        {"ima-adpcm.wav", {"-e", "ima-adpcm"}},
        {"pcm24.w64", {"-b", "24"}},
        {"pcm24.caf", {"-b", "24"}},
        {"pcm16.au", {"-b", "16"}},
        {"float.aiff", {"-e", "float", "-b", "32"}},
        {"pcm24.flac", {"-b", "24"}},
    };
    for (const auto& encoding : encodings)
    {
        SCOPED_TRACE(encoding.name);
        ASSERT_TRUE(soxConverts(path("source.wav"), encoding.soxOptions, path(encoding.name)));
        // sox's decoding of the same file, as 32-bit float, through the same shaping.
        ASSERT_TRUE(soxConverts(path(encoding.name), {"-e", "float", "-b", "32"}, path("reference.wav")));
        const auto direct =
            runRenderer({path(encoding.name), "-o", path("direct.wav"), "--bits", "32f", "-f"});
        ASSERT_EQ(direct.exitStatus, 0) << direct.err;
        // The reference goes through the same shaping as the direct file.
        ASSERT_EQ(
            runRenderer({path("reference.wav"), "-o", path("via-sox.wav"), "--bits", "32f", "-f"}).exitStatus,
            0);
        // The samples, not the bytes: each file carries its own input's tags.
        EXPECT_TRUE(identical(readAudio(file("direct.wav")), readAudio(file("via-sox.wav"))));
    }
}

TEST_F(RendererTest, ACutFileRendersWhatItHoldsWithAWarning)
{
    const auto whole = burstSignal(2, 30000, testRate);
    writeAudio(file("whole.wav"), whole, testRate, 16);
    writeAudio(file("whole.aiff"), whole, testRate, 16);
    writeAudio(file("whole.flac"), whole, testRate, 16);
    ASSERT_TRUE(mp3Fixture.copyFileTo(file("whole.mp3")));
    struct Case
    {
        const char* whole;
        const char* cut;
        const char* warning;
    };
    const Case cases[] = {
        {"whole.wav", "cut.wav", "bytes before its header says (truncated); rendered the"},
        {"whole.aiff", "cut.aiff", "bytes before its header says (truncated); rendered the"},
        {"whole.flac", "cut.flac", "(truncated or damaged)"},
        // Its Xing header counts the frames the encoder wrote.
        {"whole.mp3", "cut.mp3", "frames and the file holds"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cut);
        const auto content = contentOf(file(c.whole));
        // Cut to two thirds of the file's bytes.
        ASSERT_TRUE(file(c.cut).replaceWithData(content.getData(), content.getSize() * 2 / 3));

        const auto result = runRenderer({path(c.cut), "-o", path("out.wav"), "-f", "--json"});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_THAT(result.err, HasSubstr("warning: '" + path(c.cut).toStdString() + "': "));
        EXPECT_THAT(result.err, HasSubstr(c.warning));
        const auto written = readAudio(file("out.wav")).getNumSamples();
        EXPECT_GT(written, 0);
        // For 30000 frames the output must stay below 21000 frames.
        EXPECT_LT(written, whole.getNumSamples() * 2 / 3 + 1000);
        // The JSON counts the frames actually written.
        EXPECT_THAT(result.out, HasSubstr("\"frames\": " + std::to_string(written) + ","));
    }
}

TEST_F(RendererTest, SamplesWithoutAValueAreCountedNotClipped)
{
    auto input = burstSignal(2, 20000, testRate, 0.5f);
    // One NaN on the left channel and one infinity on the right, kept by the 32-bit float input.
    input.setSample(0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample(1, 5000, std::numeric_limits<float>::infinity());
    writeAudio(file("nan.wav"), input, testRate, 32);

    const auto result = runRenderer({path("nan.wav"), "-o", path("out.wav"), "--bits", "16"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err,
                HasSubstr("are not a number (NaN or infinity); left out of the peak and the plot, "
                          "and written as silence"));
    EXPECT_THAT(result.err, Not(HasSubstr("clipped at full scale")));
    // No "inf" in the summary.
    EXPECT_THAT(result.out, Not(HasSubstr("inf")));
    const auto written = readAudio(file("out.wav"));
    EXPECT_LE(written.getMagnitude(0, written.getNumSamples()), 1.0f);
}

TEST_F(RendererTest, LossyOutputsReportThePeakTheyDecodeTo)
{
    writeAudio(file("in.wav"), burstSignal(2, 48000, testRate, 0.9f), testRate, 16);
    for (const char* name : {"q.ogg", "q.mp3", "q.opus"})
    {
        SCOPED_TRACE(name);
        // Normalized to 0 dBFS at the lowest quality.
        const auto result =
            runRenderer({path("in.wav"), "-o", path(name), "--normalize", "0", "--quality", "0", "--json"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;

        // What the file decodes to, read back by the renderer itself (its length and level).
        const auto back = runRenderer({path(name), "-o", path("back.wav"), "--bits", "32f", "-f", "--json",
                                       "--punch", "0", "--speed", "0"});
        ASSERT_EQ(back.exitStatus, 0) << back.err;
        const auto reported = juce::JSON::parse(juce::String(result.out));
        const auto decoded = juce::JSON::parse(juce::String(back.out));
        // The level reported for the lossy file matches the level it decodes to, within 0.01 dB.
        EXPECT_NEAR(static_cast<double>(reported["peakAfter"]), static_cast<double>(decoded["peakBefore"]),
                    0.01);
        // Within the encoder's delay and padding of the input's length.
        EXPECT_NEAR(static_cast<double>(decoded["frames"]), 48000.0, 3000.0);
    }
}

// One --quality means about one quality in every lossy format: each grows with the number, and
// Opus, the most efficient, never takes much more than the others at the same number (its level
// maps straight onto a bit rate, which once made it two to four times their size). The order is
// pinned, not the sizes, which belong to the encoders.
TEST_F(RendererTest, QualityMeansAboutTheSameInEveryLossyFormat)
{
    // Two seconds of pink noise (white noise through three one-pole filters): as hard to code as
    // dense music, so the rates show.
    juce::AudioBuffer<float> noise(2, 2 * static_cast<int>(testRate));
    juce::Random random(42);
    for (int channel = 0; channel < noise.getNumChannels(); ++channel)
    {
        float slow = 0.0f, middle = 0.0f, fast = 0.0f;
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            const float white = random.nextFloat() * 2.0f - 1.0f;
            // Three one-pole low-pass filters of the white noise, summed with a little of the
            // noise itself to make it pink.
            slow = 0.99765f * slow + white * 0.0990460f;
            middle = 0.96300f * middle + white * 0.2965164f;
            fast = 0.57000f * fast + white * 1.0526913f;
            noise.setSample(channel, i, 0.1f * (slow + middle + fast + white * 0.1848f));
        }
    }
    writeAudio(file("noise.wav"), noise, testRate, 16);

    std::map<juce::String, std::vector<juce::int64>> sizes;
    // Four qualities for each of the three lossy formats, in rising order.
    for (const juce::String extension : {"ogg", "opus", "mp3"})
        for (const auto* quality : {"0", "3", "6", "10"})
        {
            const auto name = juce::String("q") + quality + "." + extension;
            const auto result =
                runRenderer({path("noise.wav"), "-o", path(name), "--quality", quality, "--punch", "0"});
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            sizes[extension].push_back(file(name).getSize());
        }
    for (const auto& [extension, bySize] : sizes)
    {
        SCOPED_TRACE(extension);
        for (size_t i = 1; i < bySize.size(); ++i)
            EXPECT_GT(bySize[i], bySize[i - 1]) << "a higher quality takes more bits";
    }
    // Index 2 of the qualities "0", "3", "6", "10".
    constexpr size_t atDefault = 2; // --quality 6
    const auto others = std::max(sizes["ogg"][atDefault], sizes["mp3"][atDefault]);
    // Opus at most 10 % larger than the larger of the other two.
    EXPECT_LE(sizes["opus"][atDefault], others * 11 / 10)
        << "Opus " << sizes["opus"][atDefault] << " bytes against " << others;
}

TEST_F(RendererTest, SettingsFilesAreReadWithinABoundFromFilesAndPipesAlike)
{
    writeAudio(file("in.wav"), burstSignal(2, 20000, testRate), testRate, 16);
    ASSERT_EQ(runRenderer({"--save-preset", path("p.bin"), "--punch", "40"}).exitStatus, 0);
    // 34 bytes: the second line holds a zero byte after "punch", so the size is given and not
    // taken from a terminating zero.
    ASSERT_TRUE(file("nul.txt").replaceWithData("0 punch 40\n1 punch\0 30\n2 punch 50\n", 34));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitStatus;
        const char* message;
    };
    // /dev/zero as preset and as automation never ends, so each must stop at a size limit.
    const Case cases[] = {
        {"endless preset", {"--preset", "/dev/zero"}, 1, "cannot use preset '/dev/zero': it is larger than"},
        {"endless automation",
         {"--automate", "/dev/zero"},
         1,
         "cannot read automation '/dev/zero': it is larger than"},
        {"zero byte in automation", {"--automate", path("nul.txt")}, 2, "nul.txt' line 2: a zero byte"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto arguments = juce::StringArray{path("in.wav"), "-o", path("out.wav")};
        arguments.addArray(c.arguments);
        const auto result = runRenderer(arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_FALSE(file("out.wav").exists());
    }

    // A preset through a pipe, as --preset <(...) and --preset /dev/stdin give it.
    Streams fed;
    // The preset's bytes arrive through a pipe on standard input, named /dev/stdin.
    fed.pipeIntoInput = file("p.bin");
    const auto piped = runRenderer({path("in.wav"), "-o", path("out.wav"), "--preset", "/dev/stdin"}, fed);
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
}

TEST_F(RendererTest, AnUnreadablePipeInABatchStopsNoOtherFile)
{
    writeAudio(file("a.wav"), burstSignal(2, 20000, testRate), testRate, 16);
    writeAudio(file("b.wav"), burstSignal(2, 20000, testRate), testRate, 16);
    ASSERT_EQ(mkfifo(path("empty-pipe").toRawUTF8(), 0600), 0);
    // As <(true) gives it: a writer that opens the pipe and closes it without a byte.
    std::thread writer(
        [this]
        {
            const int descriptor = open(path("empty-pipe").toRawUTF8(), O_WRONLY);
            close(descriptor);
        });
    const auto result =
        runRenderer({path("a.wav"), path("empty-pipe"), path("b.wav"), "--out-dir", path("out"), "--json"});
    writer.join();

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(file("out/a.wav").existsAsFile());
    EXPECT_TRUE(file("out/b.wav").existsAsFile());
    EXPECT_THAT(result.err, HasSubstr("empty-pipe': it is empty")) << result.err;
    juce::StringArray lines;
    lines.addLines(juce::String(result.out).trim());
    // One JSON line for each of the three inputs, the failed one included.
    EXPECT_EQ(lines.size(), 3) << result.out;
}

TEST_F(RendererTest, ASignalEndsARunWaitingOnAPipeThatStaysOpen)
{
    ASSERT_EQ(mkfifo(path("open.wav").toRawUTF8(), 0600), 0);
    // The test holds the writing end open and never writes: the read never returns by itself.
    const int held = open(path("open.wav").toRawUTF8(), O_RDWR);
    ASSERT_GE(held, 0);
    const auto started = std::chrono::steady_clock::now();
    // The renderer runs in the background; after half a second it gets SIGTERM, and the shell
    // prints the status it reaped. 143 is 128 + 15, a process ended by SIGTERM.
    const auto result = runProgram(
        "/bin/sh", {"-c", "\"$0\" \"$1\" -o \"$2\" & sleep 0.5; kill -TERM $!; wait $!; echo \"status $?\"",
                    CORVATH_RENDER_PATH, path("open.wav").toStdString(), path("out.wav").toStdString()});
    close(held);
    EXPECT_THAT(result.out, HasSubstr("status 143"));
    // Ended well within 1.5 s, soon after the signal.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_FALSE(file("out.wav").exists());
}

TEST_F(RendererTest, MetadataIsCarriedWhereTheOutputCanHoldIt)
{
    // A broadcast WAV with a time reference, a description and two cue points.
    auto metadata = juce::WavAudioFormat::createBWAVMetadata("take 3, kick close", "corvath-test", "T3",
                                                             juce::Time(2026, 0, 2, 3, 4), 480000, "A=PCM");
    // Two cue points, at offsets 1000 and 2000.
    metadata.set("NumCuePoints", "2");
    for (int cue = 0; cue < 2; ++cue)
    {
        const auto prefix = "Cue" + juce::String(cue);
        metadata.set(prefix + "Identifier", juce::String(cue + 1));
        metadata.set(prefix + "Order", juce::String(cue));
        metadata.set(prefix + "Offset", juce::String(1000 * (cue + 1)));
    }
    {
        juce::WavAudioFormat wav;
        file("bwf.wav").deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file("bwf.wav")), testRate, 2, 24, metadata, 0));
        ASSERT_NE(writer, nullptr);
        const auto audio = burstSignal(2, 20000, testRate);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    const auto render = runRenderer({path("bwf.wav"), "-o", path("out.wav")});
    ASSERT_EQ(render.exitStatus, 0) << render.err;
    const auto reader = openAudio(file("out.wav"));
    ASSERT_NE(reader, nullptr);
    const auto& written = reader->metadataValues;
    EXPECT_EQ(written[juce::WavAudioFormat::bwavDescription], "take 3, kick close");
    EXPECT_EQ(written[juce::WavAudioFormat::bwavTimeReference], "480000");
    EXPECT_EQ(written["NumCuePoints"], "2");
    // Cue1, the second cue point, keeps its offset of 2000.
    EXPECT_EQ(written["Cue1Offset"], "2000");

    // Vorbis comments of a FLAC file, as sox reads them back.
    ASSERT_TRUE(soxConverts(path("bwf.wav"),
                            {"--comment", "Artist=Tamsin Roe", "--add-comment", "Title=Kick"},
                            path("tagged.flac")));
    ASSERT_EQ(runRenderer({path("tagged.flac"), "-o", path("out.flac")}).exitStatus, 0);
    const auto tags = runProgram("/usr/bin/soxi", {"-a", path("out.flac").toStdString()});
    EXPECT_THAT(tags.out, HasSubstr("Tamsin Roe"));
    EXPECT_THAT(tags.out, HasSubstr("Kick"));

    // Where the output has no place for a field, one warning names all that were left out.
    // FLAC keeps the time reference as a comment, as other tools write it.
    struct Case
    {
        const char* input;
        const char* output;
        const char* notKept; // empty: everything kept
    };
    const Case cases[] = {
        {"bwf.wav", "kept.wav", ""},
        {"bwf.wav", "kept.flac",
         "FLAC output has no place for its broadcast description, originator, originator reference, "
         "origination "
         "date, coding history, cue points and root note; written without them"},
        {"bwf.wav", "out.w64",
         "W64 output has no place for its time reference, broadcast description, originator, originator "
         "reference, origination date, coding history, cue points and root note; written without them"},
        {"tagged.flac", "out.w64", "W64 output has no place for its title and artist; written without them"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.input) + " -> " + c.output);
        const auto result = runRenderer({path(c.input), "-o", path(c.output), "-f"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const juce::String errors(result.err);
        // The first and last "has no place for" coincide, so at most one such warning.
        EXPECT_EQ(errors.indexOf("has no place for"), errors.lastIndexOf("has no place for"))
            << "one warning";
        if (*c.notKept == 0)
            EXPECT_THAT(result.err, Not(HasSubstr("has no place for")));
        else
            EXPECT_THAT(result.err, HasSubstr(c.notKept));
    }
    // FLAC keeps the time reference as the TIME_REFERENCE tag.
    const auto timeReference =
        runProgram("/usr/bin/metaflac", {"--show-tag=TIME_REFERENCE", path("kept.flac").toStdString()});
    EXPECT_EQ(timeReference.out, "TIME_REFERENCE=480000\n");
}

// The speakers of a written file, as the renderer reads them: a WAVE channel mask, 0 for none.
juce::uint32 speakersOf(const juce::File& written)
{
    const corvath::cli::AudioFileFormats formats;
    // Read by the renderer's own input class, through which the layout becomes a WAVE channel
    // mask.
    const corvath::cli::InputAudioFile read(written, formats);
    return corvath::cli::waveChannelMask(read.metadata().channelLayout);
}

juce::uint32 formatTagOf(const juce::File& wav)
{
    const auto bytes = contentOf(wav);
    // Bytes 20 and 21 of a WAV whose fmt chunk comes first are its format tag; a file shorter than
    // 22 bytes gives 0.
    return bytes.getSize() < 22
               ? 0u
               : juce::ByteOrder::littleEndianShort(static_cast<const char*>(bytes.getData()) + 20);
}

TEST_F(RendererTest, OutputsKeepTheInputsSpeakersWhereTheirFormatCanSayThem)
{
    // sox writes six channels as 5.1 (mask 0x3F); the same with side speakers (0x60F) is the
    // other common 5.1, which only a format that names speakers can tell apart.
    ASSERT_EQ(
        runProgram("/usr/bin/sox", {"-n", "-r", "48000", "-c", "6", "-b", "24", path("5.1.wav").toStdString(),
                                    "synth", "0.2", "sine", "440", "vol", "0.3"})
            .exitStatus,
        0);
    auto side = contentOf(file("5.1.wav"));
    // In an extensible fmt chunk that comes first, bytes 40 to 43 are the channel mask.
    ASSERT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(side.getData()) + 40), 0x3Fu);
    const juce::uint32 sideMask = 0x60F;
    // A copy of the file with the mask changed, so the two differ only in their speakers.
    std::memcpy(static_cast<char*>(side.getData()) + 40, &sideMask, 4);
    ASSERT_TRUE(file("5.1-side.wav").replaceWithData(side.getData(), side.getSize()));
    ASSERT_TRUE(soxConverts(path("5.1.wav"), {"-c", "2"}, path("stereo-24.wav")));
    ASSERT_TRUE(soxConverts(path("5.1.wav"), {"-c", "2", "-b", "16"}, path("stereo-16.wav")));

    constexpr juce::uint32 none = 0;
    constexpr juce::uint32 plain = 1, extensible = 0xFFFE;
    struct Case
    {
        const char* input;
        const char* output; // "-": standard output
        juce::uint32 speakers;
        bool warns;
        juce::uint32 formatTag; // for WAV outputs
    };
    const Case cases[] = {
        {"5.1.wav", "out.wav", 0x3F, false, extensible},
        {"5.1.wav", "-", 0x3F, false, extensible},
        {"5.1.wav", "out.rf64", 0x3F, false, 0},
        {"5.1.wav", "out.caf", 0x3F, false, 0},
        {"5.1.wav", "out.aiff", 0x3F, false, 0},
        {"5.1.wav", "out.flac", none, false, 0}, // FLAC's own order for six channels
        {"5.1.wav", "out.w64", none, true, 0},
        {"5.1-side.wav", "out.wav", sideMask, false, extensible},
        {"5.1-side.wav", "-", sideMask, false, extensible},
        {"5.1-side.wav", "out.flac", none, true, 0},
        {"stereo-24.wav", "out.wav", 0x3, false, extensible},
        {"stereo-24.wav", "-", 0x3, false, extensible},
        {"stereo-16.wav", "out.wav", none, false, plain},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.input) + " -> " + c.output);
        const bool toStream = juce::String(c.output) == "-";
        const auto written = file(toStream ? "stream.wav" : c.output);
        // The shell sends standard output either to the stream file (with -o -) or to /dev/null.
        const auto result = runProgram(
            "/bin/sh", {"-c", "\"$0\" \"$1\" --multi-mono -f -o \"$2\" > \"$3\"", CORVATH_RENDER_PATH,
                        path(c.input).toStdString(), toStream ? "-" : written.getFullPathName().toStdString(),
                        toStream ? written.getFullPathName().toStdString() : "/dev/null"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(
            juce::String(result.err).contains("has no place for its channel layout; written without it"),
            c.warns)
            << result.err;
        EXPECT_EQ(speakersOf(written), c.speakers);
        if (c.formatTag != 0)
        {
            // The WAV's format tag: 1 for the plain block, 0xFFFE for extensible.
            EXPECT_EQ(formatTagOf(written), c.formatTag);
            // The reference encoder takes a WAV of more than two channels only with its speakers.
            EXPECT_EQ(runProgram("/usr/bin/flac", {"-s", "-f", "-o", path("check.flac").toStdString(),
                                                   written.getFullPathName().toStdString()})
                          .exitStatus,
                      0);
        }
    }
    // Stereo float keeps the plain float block, as sox writes it and reads it without a warning.
    ASSERT_EQ(runRenderer({path("stereo-24.wav"), "--bits", "32f", "-o", path("float.wav")}).exitStatus, 0);
    // Tag 3 is the plain float format.
    EXPECT_EQ(formatTagOf(file("float.wav")), 3u);
}

TEST_F(RendererTest, AWavOrAiffOnStandardInputStreamsThrough)
{
    // Ten seconds of stereo, far more than the first 600000 bytes fed.
    const auto input = burstSignal(2, static_cast<int>(testRate) * 10, testRate);
    writeAudio(file("in.wav"), input, testRate, 16);
    writeAudio(file("in.aiff"), input, testRate, 16);
    ASSERT_EQ(runRenderer({path("in.wav"), "-o", path("reference.wav"), "--punch", "50"}).exitStatus, 0);
    const auto reference = readAudio(file("reference.wav"));

    for (const char* name : {"in.wav", "in.aiff"})
    {
        SCOPED_TRACE(name);
        // The writer feeds a little over a second, waits 2 s, then the rest: the first audio
        // bytes must come out before it finishes.
        const auto result = runProgram(
            "/bin/sh",
            {"-c",
             "{ head -c 600000 \"$1\"; sleep 2; date +%s%N > \"$2/fed\"; tail -c +600001 \"$1\"; } | "
             "\"$0\" - -o - -q --punch 50 | "
             "{ dd bs=100000 count=1 iflag=fullblock status=none > \"$2/start\"; date +%s%N > \"$2/first\"; "
             "cat > \"$2/rest\"; }",
             CORVATH_RENDER_PATH, path(name).toStdString(), folder.getFullPathName().toStdString()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The first output was read before the rest of the input was fed.
        EXPECT_LT(file("first").loadFileAsString().trim().getLargeIntValue(),
                  file("fed").loadFileAsString().trim().getLargeIntValue())
            << "output started only after the input ended";

        // The stream is the render, whole: after its 44-byte header, the very samples of the
        // file rendered from disk.
        juce::MemoryBlock stream(contentOf(file("start")));
        const auto rest = contentOf(file("rest"));
        stream.append(rest.getData(), rest.getSize());
        // Frames × 2 channels × 2 bytes of 16-bit audio.
        const auto audioBytes = static_cast<size_t>(reference.getNumSamples()) * 2 * 2;
        const auto renderedFromDisk = contentOf(file("reference.wav"));
        ASSERT_EQ(stream.getSize(), 44 + audioBytes);
        ASSERT_GE(renderedFromDisk.getSize(), audioBytes);
        // The stream's samples are compared with the last audioBytes of the disk file, whose
        // header may be longer than 44 bytes.
        EXPECT_EQ(std::memcmp(static_cast<const char*>(stream.getData()) + 44,
                              static_cast<const char*>(renderedFromDisk.getData()) +
                                  renderedFromDisk.getSize() - audioBytes,
                              audioBytes),
                  0);
    }
}

TEST_F(RendererTest, EndlessInputsOfNoAudioAreRefusedAtOnce)
{
    // A device named as the input, and endless zeros through a pipe: neither fills the disk.
    const auto device = runRenderer({"/dev/zero", "-o", path("out.wav")});
    EXPECT_EQ(device.exitStatus, 1);
    EXPECT_THAT(device.err, HasSubstr("cannot read '/dev/zero': it is a device, not an audio file"));

    ASSERT_TRUE(file("tmp").createDirectory());
    Streams privateTemporaryFolder;
    privateTemporaryFolder.environment = {"TMPDIR=" + path("tmp").toStdString()};
    // cat gives an endless stream of zeros into the renderer's standard input.
    const auto piped = runProgram(
        "/bin/sh",
        {"-c", "cat /dev/zero | \"$0\" - -o \"$1\"", CORVATH_RENDER_PATH, path("out.wav").toStdString()},
        privateTemporaryFolder);
    // Finished before the hang limit: refused from the start of the stream.
    EXPECT_TRUE(piped.finished);
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_THAT(piped.err, HasSubstr("cannot read standard input: it does not start like any audio file"));
    EXPECT_FALSE(file("out.wav").exists());
    // No copy of the zeros is left in the temporary folder.
    EXPECT_TRUE(snapshot(file("tmp")).empty());
}
} // namespace
