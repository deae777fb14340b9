// The built LV2 library, driven through its descriptors as a simple host drives it, against the
// processor in this process (the reference the VST3 bundle matches in tests/host), and the
// lilv command-line host users run.

#include "../SanitizerBuild.h"
#include "lv2/Lv2PortLayout.h"
#include "Lv2TestHost.h"

#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace corvath::lv2test;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

const Lv2Library& library()
{
    static const Lv2Library opened{juce::File(CORVATH_LV2_LIBRARY)};
    return opened;
}

const LV2_Descriptor& descriptorFor(int numChannels)
{
    const auto* descriptor =
        library().find(numChannels == 1 ? corvath::lv2::monoUri : corvath::lv2::stereoUri);
    EXPECT_NE(descriptor, nullptr);
    return *descriptor;
}

void expectSameAudio(const std::optional<juce::AudioBuffer<float>>& actual,
                     const juce::AudioBuffer<float>& expected)
{
    ASSERT_TRUE(actual.has_value()) << "the plug-in did not instantiate";
    EXPECT_EQ(firstDifference(*actual, expected), "none");
}
} // namespace

TEST(Lv2Library, OffersTheStereoAndTheMonoPlugInByUri)
{
    ASSERT_TRUE(library().isOpen()) << CORVATH_LV2_LIBRARY << ": " << dlerror();
    const auto uris = library().uris();
    EXPECT_NE(std::find(uris.begin(), uris.end(), corvath::lv2::stereoUri), uris.end());
    EXPECT_NE(std::find(uris.begin(), uris.end(), corvath::lv2::monoUri), uris.end());
}

TEST(Lv2Library, RefusesAnUnusableSampleRate)
{
    for (const double rate : {0.0, -44100.0, static_cast<double>(notANumber)})
    {
        const auto& descriptor = descriptorFor(2);
        const LV2_Feature* none[] = {nullptr};
        EXPECT_EQ(descriptor.instantiate(&descriptor, rate, "/", none), nullptr) << rate;
    }
}

// Settings on the ports at activation are the starting values, with no glide from the defaults,
// whatever the block length, with or without the host announcing its maximum.
struct RenderCase
{
    const char* name;
    Settings settings;
    int blockSize;
    HostFeatures features;
    int announcedMaximum;
};

// gtest names the case in its messages.
void PrintTo(const RenderCase& row, std::ostream* os)
{
    *os << row.name;
}

class Lv2Render : public ::testing::TestWithParam<std::tuple<RenderCase, int>>
{
};

TEST_P(Lv2Render, SoundsLikeTheProcessorBitForBit)
{
    const auto& [row, numChannels] = GetParam();
    const auto input = makeTestSignal(numChannels, 6000);
    // A call longer than the announced maximum is processed in pieces of that maximum.
    const int referenceBlock =
        std::min(row.blockSize, row.features == HostFeatures::none ? 4096 : row.announcedMaximum);
    const auto expected = renderInProcess(input, row.settings, referenceBlock);
    const auto actual = renderThroughPlugin(descriptorFor(numChannels), input, row.settings, row.blockSize,
                                            row.features, row.announcedMaximum);
    expectSameAudio(actual, expected);
}

const RenderCase renderCases[] = {
    {"defaults", defaultSettings, 256, HostFeatures::maxBlockLength, 256},
    {"punchOnly", {60.0f, 0.0f, 5.0f, 0.0f, 0.0f}, 1, HostFeatures::none, 0},
    {"allMoved", {40.0f, 25.0f, 120.0f, -6.0f, 3.0f}, 64, HostFeatures::maxBlockLength, 64},
    {"extremes", {100.0f, 100.0f, 300.0f, 24.0f, -24.0f}, 1000, HostFeatures::none, 0},
    {"offStepValues", {33.333f, 12.345f, 87.6f, -3.456f, 1.005f}, 37, HostFeatures::maxBlockLength, 37},
    {"callLongerThanAnnounced", {50.0f, 50.0f, 50.0f, 0.0f, 0.0f}, 1000, HostFeatures::maxBlockLength, 128},
};

INSTANTIATE_TEST_SUITE_P(Settings, Lv2Render,
                         ::testing::Combine(::testing::ValuesIn(renderCases), ::testing::Values(1, 2)),
                         [](const auto& testCase)
                         {
                             return std::string(std::get<0>(testCase.param).name) +
                                    (std::get<1>(testCase.param) == 1 ? "Mono" : "Stereo");
                         });

// A port value outside the range, infinite or NaN is taken as the processor takes any host
// value: NaN as 0, then clamped to the range.
TEST(Lv2Ports, TakeValuesOutsideTheRangeAsTheProcessorDoes)
{
    struct Row
    {
        Settings onPorts;
        Settings taken;
    };
    const Row rows[] = {
        {{notANumber, notANumber, notANumber, notANumber, notANumber}, {0.0f, 0.0f, 5.0f, 0.0f, 0.0f}},
        {{infinity, -infinity, infinity, -infinity, infinity}, {100.0f, 0.0f, 300.0f, -24.0f, 24.0f}},
        {{-5.0f, 250.0f, 1.0f, 60.0f, -1.0e30f}, {0.0f, 100.0f, 5.0f, 24.0f, -24.0f}},
    };
    const auto input = makeTestSignal(2, 3000);
    for (const auto& row : rows)
    {
        const auto actual =
            renderThroughPlugin(descriptorFor(2), input, row.onPorts, 128, HostFeatures::maxBlockLength, 128);
        expectSameAudio(actual, renderInProcess(input, row.taken, 128));
    }
}

// A port moved while audio runs glides to its value like automation in any other format, and a
// port left alone, even at NaN, starts no ramp on later blocks.
TEST(Lv2Ports, ChangesWhileRunningRampLikeAutomation)
{
    const Settings start{20.0f, 10.0f, 40.0f, notANumber, 0.0f};
    const Settings startTaken{20.0f, 10.0f, 40.0f, 0.0f, 0.0f};
    const std::vector<PortChange> changes{{5, 0, 80.0f}, {9, 2, 200.0f}, {9, 4, -12.0f}};
    const auto input = makeTestSignal(2, 64 * 60);
    const auto actual =
        renderThroughPlugin(descriptorFor(2), input, start, 64, HostFeatures::maxBlockLength, 64, changes);
    expectSameAudio(actual, renderInProcess(input, startTaken, 64, changes));
}

// The plug-in does not declare lv2:inPlaceBroken, so a host may give any output the buffer of any
// input. Every input is read before any output is written: no layout loses a channel.
TEST(Lv2Ports, AnyOutputOnAnyInputsBufferSoundsTheSame)
{
    struct Row
    {
        int numChannels;
        std::array<int, 2> outputBufferOf;
    };
    const Row rows[] = {
        {1, {-1, -1}}, {1, {0, -1}}, {2, {-1, -1}}, {2, {0, 1}},  {2, {1, 0}},
        {2, {1, -1}},  {2, {-1, 0}}, {2, {0, -1}},  {2, {-1, 1}},
    };
    const Settings settings{70.0f, 20.0f, 80.0f, 3.0f, -2.0f};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.numChannels) + " channel(s), outputs on buffers " +
                     juce::String(row.outputBufferOf[0]) + ", " + juce::String(row.outputBufferOf[1]) +
                     " (-1: their own)");
        const auto input = makeTestSignal(row.numChannels, 3000);
        // A call longer than the announced maximum is processed in pieces: aliasing holds across them.
        const auto actual = renderThroughPlugin(descriptorFor(row.numChannels), input, settings, 500,
                                                HostFeatures::maxBlockLength, 128, {}, {row.outputBufferOf});
        expectSameAudio(actual, renderInProcess(input, settings, 128));
    }
}

// Hosts set or connect their control ports between activate() and the first run() as well as
// before activating (lv2file does): either way nothing has been processed yet, so the values at
// the first run() are the starting values, with no glide in from the defaults.
TEST(Lv2Ports, ValuesSetBeforeTheFirstRunAreTheStartingValues)
{
    const Settings settings{60.0f, 25.0f, 80.0f, -3.0f, 2.0f};
    for (const auto timing : {PortTiming::setAfterActivate, PortTiming::connectedAfterActivate})
        for (const int numChannels : {1, 2})
            for (const int blockSize : {512, 4096})
            {
                SCOPED_TRACE((timing == PortTiming::setAfterActivate ? "set" : "connected") +
                             juce::String(" after activate(), ") + juce::String(numChannels) +
                             " channel(s), blocks of " + juce::String(blockSize));
                const auto input = makeTestSignal(numChannels, 3 * blockSize);
                HostHabits habits;
                habits.timing = timing;
                const auto actual =
                    renderThroughPlugin(descriptorFor(numChannels), input, settings, blockSize,
                                        HostFeatures::maxBlockLength, blockSize, {}, habits);
                expectSameAudio(actual, renderInProcess(input, settings, blockSize));
            }
}

// The window is made to be embedded: a host that offers no ui:parent gets no UI, rather than a
// top-level window that can end it on an X server without a window manager.
TEST(Lv2Ui, IsNotMadeWithoutTheHostsWindow)
{
    const auto& plugin = library();
    ASSERT_TRUE(plugin.isOpen());
    auto* handle = dlopen(CORVATH_LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto lookUp =
        reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(handle, "lv2ui_descriptor"));
    dlclose(handle);
    ASSERT_NE(lookUp, nullptr);
    const auto* descriptor = lookUp(0);
    ASSERT_NE(descriptor, nullptr);

    const LV2_Feature* withoutParent[] = {nullptr};
    LV2UI_Widget widget = nullptr;
    auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    EXPECT_EQ(descriptor->instantiate(descriptor, corvath::lv2::stereoUri, "/", write, nullptr, &widget,
                                      withoutParent),
              nullptr);
    EXPECT_EQ(widget, nullptr);
}

// lilv's command-line host, as users run it: one frame per run() call, the settings given with -c.
namespace
{
juce::File scratchFolder()
{
    auto folder = juce::File(CORVATH_LV2_TEST_WORK_DIR).getChildFile("lv2apply");
    folder.createDirectory();
    return folder;
}

void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), sampleRate,
                            static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

std::optional<juce::AudioBuffer<float>> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return std::nullopt;
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

class Lv2Apply : public ::testing::TestWithParam<std::tuple<RenderCase, int>>
{
};

TEST_P(Lv2Apply, RendersFilesLikeTheProcessorBitForBit)
{
    if (corvath::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "lv2apply is built without the sanitizer and cannot load this tree's bundle";
    const auto& [row, numChannels] = GetParam();
    const auto folder = scratchFolder();
    const auto name = juce::String(row.name) + juce::String(numChannels);
    const auto inputFile = folder.getChildFile(name + "-in.wav");
    const auto outputFile = folder.getChildFile(name + "-out.wav");
    const auto input = makeTestSignal(numChannels, 4000);
    writeFloatWav(inputFile, input);
    outputFile.deleteFile();

    juce::StringArray command{CORVATH_LV2APPLY, "-i", inputFile.getFullPathName(), "-o",
                              outputFile.getFullPathName()};
    const char* symbols[] = {"punch", "speed", "release", "input", "output"};
    for (size_t index = 0; index < 5; ++index)
        command.addArray({"-c", symbols[index], juce::String(row.settings[index], 6)});
    command.add(numChannels == 1 ? corvath::lv2::monoUri : corvath::lv2::stereoUri);

    juce::ChildProcess lv2apply;
    ASSERT_TRUE(lv2apply.start(command));
    const auto messages = lv2apply.readAllProcessOutput();
    ASSERT_EQ(lv2apply.getExitCode(), 0u) << command.joinIntoString(" ") << "\n" << messages;

    const auto rendered = readWav(outputFile);
    ASSERT_TRUE(rendered.has_value()) << outputFile.getFullPathName();
    // The values as the text on the command line gave them.
    Settings given{};
    for (size_t index = 0; index < 5; ++index)
        given[index] = juce::String(row.settings[index], 6).getFloatValue();
    expectSameAudio(rendered, renderInProcess(input, given, 1));
}

const RenderCase lv2applyCases[] = {
    {"defaults", defaultSettings, 1, HostFeatures::none, 0},
    {"punch60", {60.0f, 0.0f, 5.0f, 0.0f, 0.0f}, 1, HostFeatures::none, 0},
    {"allMoved", {40.0f, 25.0f, 120.0f, -6.0f, 3.0f}, 1, HostFeatures::none, 0},
};

INSTANTIATE_TEST_SUITE_P(Settings, Lv2Apply,
                         ::testing::Combine(::testing::ValuesIn(lv2applyCases), ::testing::Values(1, 2)),
                         [](const auto& testCase)
                         {
                             return std::string(std::get<0>(testCase.param).name) +
                                    (std::get<1>(testCase.param) == 1 ? "Mono" : "Stereo");
                         });
