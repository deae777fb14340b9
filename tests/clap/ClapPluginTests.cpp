// The built .clap as a CLAP host meets it: identity, parameters, audio against the processor run
// directly, sample-accurate automation, state and threads.

#include "ClapTestHost.h"
#include "ReferenceProcessor.h"

#include "../HostileStateBlobs.h"
#include "NumberText.h"
#include "Parameters.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

using namespace corvath::clap::test;

namespace
{
// The stringified bundle identifier. The factory lists a mono and a stereo plug-in under it, told
// apart by these suffixes.
const std::string productId = JUCE_STRINGIFY(JucePlugin_CFBundleIdentifier);
const std::string monoId = productId + ".mono";
const std::string stereoId = productId + ".stereo";
constexpr double sampleRate = 44100.0;
// Four hits of 1500 frames each.
constexpr uint32_t signalLength = 6000;

const LoadedClap& library()
{
    // Loaded once, on the first call, and shared by every test in this program.
    static const LoadedClap loaded(CORVATH_CLAP_FILE);
    return loaded;
}

const std::string& idFor(int channels)
{
    // Any channel count other than 1 is served by the stereo plug-in.
    return channels == 1 ? monoId : stereoId;
}

// Drum-like hits: decaying tones every 1500 frames, each channel its own pitch, so the
// followers and the shaping have attacks to act on.
std::vector<std::vector<float>> hits(int channels)
{
    std::vector<std::vector<float>> audio(static_cast<size_t>(channels), std::vector<float>(signalLength));
    for (int channel = 0; channel < channels; ++channel)
        for (uint32_t i = 0; i < signalLength; ++i)
        {
            // Each hit is 0.6 times exp(-t/300) times sin(t times (0.05 + 0.02 times channel)).
            // The tone starts at zero and is enveloped to about 0.22 by t = 300. Channel 0 runs at
            // 0.05 radians per frame and channel 1 at 0.07.
            const auto sinceHit = static_cast<float>(i % 1500);
            audio[static_cast<size_t>(channel)][i] =
                0.6f * std::exp(-sinceHit / 300.0f) *
                std::sin(sinceHit * (0.05f + 0.02f * static_cast<float>(channel)));
        }
    return audio;
}

std::string firstDifference(const std::vector<std::vector<float>>& actual,
                            const std::vector<std::vector<float>>& expected)
{
    // Compares bit patterns, so only exact equality passes: -0.0 and 0.0 differ, and identical
    // NaNs match. It walks the expected sizes and returns the first differing channel and frame,
    // or "none".
    for (size_t channel = 0; channel < expected.size(); ++channel)
        for (size_t i = 0; i < expected[channel].size(); ++i)
            if (std::memcmp(&actual[channel][i], &expected[channel][i], sizeof(float)) != 0)
                return "channel " + std::to_string(channel) + ", frame " + std::to_string(i) + ": " +
                       std::to_string(actual[channel][i]) + " vs " + std::to_string(expected[channel][i]);
    return "none";
}

// Settings in host order (punch, speed, release, input, output), each far from the defaults.
using Settings = std::array<float, corvath::numParameters>;
// Each row has one value per parameter in clap_id order. The second row puts several parameters at
// range edges, such as speed 0 and output -24.
const std::vector<Settings> settingsTable{
    {40.0f, 25.0f, 120.0f, -6.0f, 3.0f},
    {100.0f, 0.0f, 5.0f, 12.5f, -24.0f},
    {7.25f, 88.5f, 300.0f, 0.0f, 0.01f},
};

// Every parameter is set at the same frame. The clap_id is the setting's index.
InputEvents eventsFor(const Settings& settings, uint32_t time = 0)
{
    InputEvents events;
    for (size_t index = 0; index < settings.size(); ++index)
        events.setValue(time, static_cast<clap_id>(index), static_cast<double>(settings[index]));
    return events;
}

void setAll(ReferenceProcessor& reference, const Settings& settings)
{
    for (size_t index = 0; index < settings.size(); ++index)
        reference.set(static_cast<int>(index), settings[index]);
}

// The layout is the 4 magic bytes, then the text length including its terminating zero as a 32-bit
// little-endian number, then the text and the zero. For example, "<PARAMETERS/>" has 13
// characters, so its length bytes are 14, 0, 0, 0.
std::vector<uint8_t> blobOf(const std::string& text, const char* magic = "VC2!")
{
    std::vector<uint8_t> blob(magic, magic + 4);
    const auto length = static_cast<uint32_t>(text.size() + 1);
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(length >> shift));
    blob.insert(blob.end(), text.begin(), text.end());
    blob.push_back(0);
    return blob;
}

// The current values, in clap_id order from 0.
std::vector<double> valuesOf(const ClapInstance& plugin)
{
    std::vector<double> values;
    for (clap_id id = 0; id < static_cast<clap_id>(corvath::numParameters); ++id)
        values.push_back(plugin.value(id));
    return values;
}
} // namespace

//==============================================================================
TEST(ClapFactory, ListsMonoAndStereoWithTheProductsIdentity)
{
    const auto& factory = library().factory();
    // Exactly two descriptors: mono at index 0 and stereo at index 1.
    ASSERT_EQ(factory.get_plugin_count(&factory), 2u);

    struct Expected
    {
        std::string id;
        std::string channelFeature;
    };
    const Expected expected[] = {{monoId, CLAP_PLUGIN_FEATURE_MONO}, {stereoId, CLAP_PLUGIN_FEATURE_STEREO}};
    for (uint32_t index = 0; index < 2; ++index)
    {
        SCOPED_TRACE(expected[index].id);
        const auto* descriptor = factory.get_plugin_descriptor(&factory, index);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->id, expected[index].id);
        EXPECT_STREQ(descriptor->vendor, "Tamsinor");
        EXPECT_STREQ(descriptor->version, JucePlugin_VersionString);
        // rfind at position 0 checks only that the descriptor's name begins with the product name.
        EXPECT_EQ(std::string(descriptor->name).rfind(JucePlugin_Name, 0), 0u);
        std::vector<std::string> features;
        // The features array is null-terminated. The comparison below also fixes the order of its
        // entries.
        for (auto** feature = descriptor->features; *feature != nullptr; ++feature)
            features.emplace_back(*feature);
        EXPECT_EQ(features, (std::vector<std::string>{CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                                      CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER,
                                                      expected[index].channelFeature}));
    }
    // An index past the end, an unknown plug-in id and an unknown factory id all give null.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 2), nullptr);

    TestHost host;
    EXPECT_EQ(factory.create_plugin(&factory, host.host(), "com.tamsinor.unknown"), nullptr);
    EXPECT_EQ(library().entry().get_factory("clap.unknown-factory"), nullptr);
}

TEST(ClapPorts, OneMainInPlacePairOfTheDescriptorsWidthAndNoLatency)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(idFor(channels));
        TestHost host;
        ClapInstance plugin(library(), host, idFor(channels).c_str());
        const auto& ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
        for (const bool isInput : {true, false})
        {
            // Exactly one port on each side, with the descriptor's channel count and no latency. A
            // second port index is refused.
            ASSERT_EQ(ports.count(&plugin.plugin(), isInput), 1u);
            clap_audio_port_info_t info{};
            ASSERT_TRUE(ports.get(&plugin.plugin(), 0, isInput, &info));
            EXPECT_EQ(info.channel_count, static_cast<uint32_t>(channels));
            EXPECT_STREQ(info.port_type, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
            EXPECT_NE(info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
            EXPECT_EQ(info.in_place_pair, 0u);
            EXPECT_FALSE(ports.get(&plugin.plugin(), 1, isInput, &info));
        }
        EXPECT_EQ(plugin.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY).get(&plugin.plugin()), 0u);
    }
}

//==============================================================================
TEST(ClapParams, DescribeTheTableInHostOrderInTheirOwnUnits)
{
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());
    const auto& params = plugin.params();
    // One CLAP parameter for each table entry. Its id is its table index, and its range and
    // default are in the parameter's own units.
    ASSERT_EQ(params.count(&plugin.plugin()), static_cast<uint32_t>(corvath::numParameters));

    for (uint32_t index = 0; index < static_cast<uint32_t>(corvath::numParameters); ++index)
    {
        const auto& definition = corvath::parameterDefinitions()[index];
        SCOPED_TRACE(definition.id.toStdString());
        clap_param_info_t info{};
        ASSERT_TRUE(params.get_info(&plugin.plugin(), index, &info));
        EXPECT_EQ(info.id, index);
        EXPECT_EQ(info.name, definition.name.toStdString());
        EXPECT_EQ(info.min_value, static_cast<double>(definition.start));
        EXPECT_EQ(info.max_value, static_cast<double>(definition.end));
        EXPECT_EQ(info.default_value, static_cast<double>(definition.defaultValue));
        EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_EQ(plugin.value(index), static_cast<double>(definition.defaultValue));
    }
    clap_param_info_t info{};
    // An index or id equal to the count is one past the end and is refused.
    EXPECT_FALSE(params.get_info(&plugin.plugin(), static_cast<uint32_t>(corvath::numParameters), &info));
    double value = 0.0;
    EXPECT_FALSE(params.get_value(&plugin.plugin(), static_cast<clap_id>(corvath::numParameters), &value));
}

TEST(ClapParams, TextsAreTheProductsNumbersWithTheTablesUnits)
{
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());
    const auto& params = plugin.params();

    struct ToText
    {
        clap_id id;
        double value;
        const char* text;
    };
    // Percentages and decibels get two decimals and release gets whole milliseconds. -99 dB is
    // clamped to the range's -24 before it is formatted.
    const ToText toText[] = {
        {0, 50.0, "50.00 %"},  {1, 0.0, "0.00 %"},    {2, 100.0, "100 ms"},
        {3, -6.0, "-6.00 dB"}, {4, 24.0, "24.00 dB"}, {3, -99.0, "-24.00 dB"},
    };
    for (const auto& row : toText)
    {
        char text[CLAP_NAME_SIZE] = {};
        ASSERT_TRUE(params.value_to_text(&plugin.plugin(), row.id, row.value, text, sizeof(text)));
        EXPECT_STREQ(text, row.text) << "parameter " << row.id << ", value " << row.value;
    }

    struct FromText
    {
        clap_id id;
        const char* text;
        std::optional<double> value;
    };
    // Unit suffixes, a leading space and a plus sign are accepted. "500" is clamped to release's
    // 300. "3,5" reads only the 3. "1e400" overflows and is clamped to 100, and "-inf" to -24.
    // Text with no number, and "nan", are refused.
    const FromText fromText[] = {
        {3, "-6 dB", -6.0}, {3, " +1.5", 1.5}, {2, "500", 300.0}, {0, "3,5", 3.0}, {0, "1e400", 100.0},
        {4, "-inf", -24.0}, {0, "abc", {}},    {0, "", {}},       {1, "nan", {}},
    };
    for (const auto& row : fromText)
    {
        // A sentinel that no row expects. For a refused text the value is not checked.
        double value = -1000.0;
        const bool read = params.text_to_value(&plugin.plugin(), row.id, row.text, &value);
        EXPECT_EQ(read, row.value.has_value()) << "\"" << row.text << "\"";
        if (read && row.value.has_value())
        {
            EXPECT_EQ(value, *row.value) << "\"" << row.text << "\"";
        }
    }
}

TEST(ClapParams, FlushSetsValuesOnTheParametersGridWithoutEchoingThem)
{
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());

    InputEvents events;
    // Flushed values are clamped to the range and rounded to the parameter's grid.
    events.setValue(0, 0, 33.333); // punch: onto its 0.01 grid
    events.setValue(0, 1, 150.0);  // speed: past its end
    events.setValue(0, 2, std::nan(""));
    events.setValue(0, 3, -7.5);
    events.setValue(0, 99, 1.0); // no such parameter: ignored
    OutputEvents sent;
    plugin.flush(events, &sent);

    EXPECT_NEAR(plugin.value(0), 33.33, 1e-5);
    EXPECT_EQ(plugin.value(1), 100.0);
    EXPECT_EQ(plugin.value(2), 5.0); // NaN reads as 0 ms, clamped to the range's start
    EXPECT_EQ(plugin.value(3), -7.5);
    // Output was not among the events, so it keeps its default.
    EXPECT_EQ(plugin.value(4), 0.0);
    // Values that came from the host are neither sent back as output events nor the cause of a
    // flush request.
    EXPECT_TRUE(sent.sent.empty()) << "a host's own values came back as " << sent.sent.size() << " events";
    EXPECT_EQ(host.flushRequests.load(), 0);
}

//==============================================================================
// Settings flushed before activation are where the processor starts: no glide from the defaults.
class ClapRender : public ::testing::TestWithParam<std::tuple<int, uint32_t>>
{
};

// Each case is one row of settings, flushed before activation. Bit-exact equality with the
// reference processor shows there is no glide from the defaults.
TEST_P(ClapRender, SettingsFlushedBeforeActivationSoundLikeTheProcessor)
{
    const auto [channels, blockSize] = GetParam();
    for (size_t row = 0; row < settingsTable.size(); ++row)
    {
        SCOPED_TRACE("settings row " + std::to_string(row));
        TestHost host;
        ClapInstance plugin(library(), host, idFor(channels).c_str());
        // Flushed while inactive, so the values are in place before activation prepares the
        // processing.
        plugin.flush(eventsFor(settingsTable[row]));
        ASSERT_TRUE(plugin.activate(sampleRate, blockSize));

        ReferenceProcessor reference(channels);
        setAll(reference, settingsTable[row]);
        reference.prepare(sampleRate, static_cast<int>(blockSize));

        auto actual = hits(channels);
        auto expected = actual;
        // The last row hands input and output apart, as many hosts do.
        const bool inPlace = row + 1 < settingsTable.size();
        for (uint32_t start = 0; start < signalLength; start += blockSize)
        {
            // The last block is shorter when the block size does not divide 6000. At 256 frames
            // there are 23 full blocks and then 112 frames. At 32 frames the last block has 16.
            const auto frames = std::min(blockSize, signalLength - start);
            ASSERT_EQ(plugin.process(actual, start, frames, {}, nullptr, inPlace), CLAP_PROCESS_CONTINUE);
            reference.process(expected, static_cast<int>(start), static_cast<int>(frames));
        }
        EXPECT_EQ(firstDifference(actual, expected), "none");
        // Guards against a vacuous pass: the processed audio must differ from the plain hits.
        EXPECT_NE(firstDifference(actual, hits(channels)), "none") << "the settings shaped nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, ClapRender,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(32u, 256u, 1000u)),
                         [](const auto& testCase)
                         {
                             // Names the cases like "stereo_block256".
                             return std::string(std::get<0>(testCase.param) == 1 ? "mono" : "stereo") +
                                    "_block" + std::to_string(std::get<1>(testCase.param));
                         });

//==============================================================================
// A change at frame k of a block of n frames must sound as two blocks of k and n-k frames with
// the change between them; at frame 0, as the change made before the block (the VST3 client's way).
TEST(ClapAutomation, EventsTakeEffectAtTheirOwnFrame)
{
    constexpr uint32_t blockSize = 256;
    // Block 3 covers frames 768 to 1023 of the signal.
    constexpr uint32_t changedBlock = 3;
    for (const int channels : {1, 2})
        for (const uint32_t frame : {0u, 1u, 100u, 255u})
        {
            SCOPED_TRACE(idFor(channels) + ", change at frame " + std::to_string(frame));
            TestHost host;
            ClapInstance plugin(library(), host, idFor(channels).c_str());
            plugin.flush(eventsFor(settingsTable[0]));
            ASSERT_TRUE(plugin.activate(sampleRate, blockSize));

            ReferenceProcessor reference(channels);
            setAll(reference, settingsTable[0]);
            reference.prepare(sampleRate, static_cast<int>(blockSize));

            auto actual = hits(channels);
            auto expected = actual;
            for (uint32_t block = 0, start = 0; start < signalLength; ++block, start += blockSize)
            {
                const auto frames = std::min(blockSize, signalLength - start);
                if (block != changedBlock)
                {
                    plugin.process(actual, start, frames, {});
                    reference.process(expected, static_cast<int>(start), static_cast<int>(frames));
                    continue;
                }
                // Two parameters change at the same frame, a third a little later in the same block.
                InputEvents events;
                events.setValue(frame, 0, 90.0);
                events.setValue(frame, 3, 6.0);
                // Capped at the block's last frame. At frame 255 both changes share a frame and
                // the middle segment is skipped. At frame 100 the reference runs 100, then 40,
                // then 116 frames.
                const auto later = std::min(frame + 40, blockSize - 1);
                events.setValue(later, 2, 30.0);
                plugin.process(actual, start, frames, events);

                // A change at frame 0 has no leading segment, so it acts like a change made before
                // the block.
                if (frame > 0)
                    reference.process(expected, static_cast<int>(start), static_cast<int>(frame));
                reference.set(0, 90.0f);
                reference.set(3, 6.0f);
                if (later > frame)
                    reference.process(expected, static_cast<int>(start + frame),
                                      static_cast<int>(later - frame));
                reference.set(2, 30.0f);
                reference.process(expected, static_cast<int>(start + later),
                                  static_cast<int>(frames - later));
            }
            EXPECT_EQ(firstDifference(actual, expected), "none");
            // The change remains after the block, since later blocks carry no events.
            EXPECT_EQ(plugin.value(0), 90.0);
        }
}

//==============================================================================
TEST(ClapState, SavesTheBytesOfTheProcessorAndTheRenderersPresets)
{
    const auto& settings = settingsTable[0];
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());
    plugin.flush(eventsFor(settings));
    // The saved bytes must equal the reference processor's state for the same settings.
    const auto saved = plugin.saveState();

    ReferenceProcessor reference(2);
    setAll(reference, settings);
    EXPECT_EQ(saved, reference.state());

#ifdef CORVATH_RENDER
    const auto preset = juce::File::createTempFile(".bin");
    // Asks the render tool for a preset with the values of settingsTable[0].
    const auto command = juce::String("\"") + CORVATH_RENDER + "\" --save-preset \"" +
                         preset.getFullPathName() +
                         "\" --punch 40 --speed 25 --release 120 --input -6 --output 3";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0) << command;
    std::ifstream file(preset.getFullPathName().toStdString(), std::ios::binary);
    // Reads the whole file as bytes.
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(file), {}};
    preset.deleteFile();
    EXPECT_EQ(saved, written);
#endif
}

TEST(ClapState, RestoresIntoAFreshInstanceWhateverTheReadSize)
{
    TestHost host;
    ClapInstance source(library(), host, stereoId.c_str());
    source.flush(eventsFor(settingsTable[1]));
    const auto saved = source.saveState();

    // The state is read one byte at a time, 7 at a time, and all at once. The plug-in must gather
    // the pieces itself.
    for (const size_t chunkSize : {size_t{1}, size_t{7}, saved.size()})
    {
        SCOPED_TRACE("read " + std::to_string(chunkSize) + " bytes at a time");
        TestHost otherHost;
        // A mono instance restores a stereo instance's state, so the state carries no channel
        // count.
        ClapInstance restored(library(), otherHost, monoId.c_str());
        ASSERT_TRUE(restored.loadState(saved, chunkSize));
        EXPECT_EQ(valuesOf(restored), valuesOf(source));
        // Each successful load asks the host to rescan values exactly once.
        EXPECT_EQ(otherHost.valueRescans.load(), 1);
        // Restoring and saving again gives the same bytes.
        EXPECT_EQ(restored.saveState(), saved);
    }
}

TEST(ClapState, RefusesHostileStatesAndKeepsItsValues)
{
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());
    plugin.flush(eventsFor(settingsTable[2]));
    const auto before = valuesOf(plugin);
    const auto valid = plugin.saveState();

    struct Case
    {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    // The cases are empty input, 8 bytes of magic and length with no text, a document cut 40 bytes
    // short, a different magic, a different root element and a 2 MiB block of zeros. The shared
    // hostile texts are added after them.
    std::vector<Case> cases{
        {"nothing", {}},
        {"a header only", {valid.begin(), valid.begin() + 8}},
        {"a cut-off document", {valid.begin(), valid.end() - 40}},
        {"another magic", blobOf("<PARAMETERS/>", "VC3!")},
        {"another root", blobOf("<OTHER><PARAM id=\"punch\" value=\"1.0\"/></OTHER>")},
        {"two mebibytes of zeros", std::vector<uint8_t>(2u << 20, 0)},
    };
    for (const auto& text : corvath::test::hostileStateTexts())
        cases.push_back({text.what, blobOf(text.text)});

    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.what);
        // Each refusal must leave every value as it was.
        EXPECT_FALSE(plugin.loadState(refused.bytes));
        EXPECT_EQ(valuesOf(plugin), before);
    }
    // A refused load asks for no rescan, and the state saved afterwards is byte for byte the valid
    // one.
    EXPECT_EQ(host.valueRescans.load(), 0);
    EXPECT_EQ(plugin.saveState(), valid);
}

//==============================================================================
// Every host extension is optional in CLAP: a host that offers none still gets the whole plug-in,
// sound and state alike, only without the calls it has no extension for.
TEST(ClapHost, OneThatOffersNoExtensionsStillGetsTheWholePlugIn)
{
    struct Case
    {
        const char* what;
        // Removes the host's extensions in a different way for each case.
        void (*strip)(TestHost&);
    };
    const Case cases[] = {
        {"get_extension answers nothing", [](TestHost& host) { host.offerNoExtensions(); }},
        {"no get_extension", [](TestHost& host) { host.dropExtensionLookup(); }},
    };
    for (const auto& bare : cases)
    {
        SCOPED_TRACE(bare.what);
        TestHost host;
        bare.strip(host);
        ClapInstance plugin(library(), host, stereoId.c_str());
        plugin.flush(eventsFor(settingsTable[0]));
        // The block size equals the signal length, so one process call renders all 6000 frames.
        ASSERT_TRUE(plugin.activate(sampleRate, signalLength));

        ReferenceProcessor reference(2);
        setAll(reference, settingsTable[0]);
        reference.prepare(sampleRate, static_cast<int>(signalLength));
        auto actual = hits(2);
        auto expected = actual;
        ASSERT_EQ(plugin.process(actual, 0, signalLength, {}), CLAP_PROCESS_CONTINUE);
        reference.process(expected, 0, static_cast<int>(signalLength));
        EXPECT_EQ(firstDifference(actual, expected), "none");

        const auto saved = plugin.saveState();
        EXPECT_EQ(saved, reference.state());
        // Moves the values away from the saved row so that the load has something to restore.
        plugin.flush(eventsFor(settingsTable[1]));
        ASSERT_TRUE(plugin.loadState(saved));
        EXPECT_EQ(plugin.saveState(), saved);
        // A host with no extensions is never asked to rescan.
        EXPECT_EQ(host.valueRescans.load(), 0);
    }
}

// CLAP puts lifecycle and state on the main thread; a host that can tell is answered with a refusal
// from any other thread, before anything is touched.
TEST(ClapThreadContract, MainThreadCallsFromAnotherThreadAreRefused)
{
    TestHost host;
    ClapInstance plugin(library(), host, stereoId.c_str());
    // Both start true, so a false result can only come from the refused calls.
    bool saved = true, activated = true;
    std::thread other(
        [&]
        {
            std::vector<uint8_t> bytes;
            // The write callback reports every byte as written but keeps none.
            clap_ostream_t stream{&bytes, [](const clap_ostream_t*, const void*, uint64_t size)
                                  { return static_cast<int64_t>(size); }};
            saved = plugin.state().save(&plugin.plugin(), &stream);
            activated = plugin.plugin().activate(&plugin.plugin(), sampleRate, 1, 256);
        });
    other.join();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(activated);
    // After the refusals, activation on the main thread still succeeds, so the refused call
    // changed nothing.
    EXPECT_TRUE(plugin.activate(sampleRate, 256));
}
