// The built VST3 and LV2 bundles, loaded through the framework's plug-in hosting the way a DAW
// loads them: identity, parameters, layouts, state, bypass and audio.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace corvath::host;

namespace
{
// Every instance, in-process render and ParameterChange block index in this file is based on these
// two values, unless a case passes its own block size.
const double sampleRate = 44100.0;
const int blockSize = 256;

// Settings different from every default, in host order: punch, speed, release, input, output.
const float settings[5] = {40.0f, 25.0f, 120.0f, -6.0f, 3.0f};

// All five settings are tagged with block 0, so processThrough applies them just before the first
// block. referenceChanges may move them to startingValuesBlock for the in-process render.
std::vector<ParameterChange> settingsAtFirstBlock()
{
    std::vector<ParameterChange> changes;
    for (int index = 0; index < 5; ++index)
        changes.push_back({0, index, settings[index]});
    return changes;
}

// A missing fixture loads as an empty block, which makes the comparison against it fail rather
// than crash.
juce::MemoryBlock defaultStateFixture()
{
    juce::MemoryBlock data;
    juce::File(CORVATH_DEFAULT_STATE).loadFileAsData(data);
    return data;
}

// This is the host's whole container, not the plug-in's blob; under.unwrapPluginState extracts the
// blob.
juce::MemoryBlock hostState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

// Drops the first firstBlock blocks. For example, 48 blocks of 256 with firstBlock 10 leave 38 ×
// 256 = 9728 samples.
juce::AudioBuffer<float> blocks(const juce::AudioBuffer<float>& audio, int firstBlock)
{
    const int start = firstBlock * blockSize;
    juce::AudioBuffer<float> slice(audio.getNumChannels(), audio.getNumSamples() - start);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        slice.copyFrom(channel, 0, audio, channel, start, slice.getNumSamples());
    return slice;
}

// Reports the first sample whose bits differ, printed with 9 significant digits. This can flag
// values that print alike but differ in bits, such as −0 and 0.
juce::String firstDifference(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() ||
        actual.getNumSamples() != expected.getNumSamples())
        return "sizes differ: " + juce::String(actual.getNumSamples()) + " vs " +
               juce::String(expected.getNumSamples());

    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp(actual.getReadPointer(channel) + i, expected.getReadPointer(channel) + i,
                            sizeof(float)) != 0)
                return "channel " + juce::String(channel) + ", sample " + juce::String(i) + ": " +
                       juce::String(actual.getSample(channel, i), 9) + " vs " +
                       juce::String(expected.getSample(channel, i), 9);
    return "none";
}

// Any name other than "LV2" falls through to VST3. The assertion checks the name only in debug
// builds.
FormatUnderTest formatNamed([[maybe_unused]] const std::string& name)
{
#if JUCE_PLUGINHOST_LV2
    if (name == "LV2")
        return lv2Format();
#endif
    jassert(name == "VST3");
    return vst3Format();
}

class BuiltBundle : public ::testing::TestWithParam<std::string>
{
protected:
    // Scanning runs once per test. A failed ASSERT inside SetUp skips the test body.
    void SetUp() override
    {
        under = formatNamed(GetParam());
        // An installed run does not need the build's bundle, because scan searches the default
        // folders instead.
        ASSERT_TRUE(under.installed || under.bundle.exists())
            << under.bundle.getFullPathName() << " was not built";

        format = under.createFormat();
        const auto found = scan(*format, under);
        ASSERT_TRUE(found.has_value()) << "no single plug-in found in "
                                       << (under.installed ? format->getDefaultLocationsToSearch().toString()
                                                           : under.bundle.getFullPathName());
        description = *found;
    }

    /** A new instance, prepared as a host prepares it before the first block. */
    std::unique_ptr<juce::AudioPluginInstance> preparedInstance(int numChannels = 2, int block = blockSize)
    {
        // The layout is set before prepareToPlay, as a host does. If the format refuses the layout
        // (for example, mono where it is not offered), the result is null.
        auto plugin = instantiate(*format, description, sampleRate, block);
        if (plugin == nullptr || !setChannels(*plugin, numChannels))
            return nullptr;
        plugin->prepareToPlay(sampleRate, block);
        return plugin;
    }

    /** The changes as the in-process processor must get them to sound as the bundle does. */
    std::vector<ParameterChange> referenceChanges(std::vector<ParameterChange> changes) const
    {
        // Where the format starts at its first-block values, the block-0 changes become
        // startingValuesBlock. The reference program then sets them before preparing, with no ramp
        // from the defaults. Other formats keep them at block 0 so both sides ramp alike.
        if (under.startsAtFirstBlockValues)
            for (auto& change : changes)
                if (change.block == 0)
                    change.block = startingValuesBlock;
        return changes;
    }

    FormatUnderTest under;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

} // namespace

// LV2 is built on Linux only.
const std::string builtFormats[] = {"VST3",
#if JUCE_PLUGINHOST_LV2
                                    "LV2"
#endif
};

// The name generator makes each test name end in the format, such as "VST3" or "LV2".
INSTANTIATE_TEST_SUITE_P(Formats, BuiltBundle, ::testing::ValuesIn(builtFormats),
                         [](const auto& testInfo) { return testInfo.param; });

// Checks the description the scan produced, so these are the values a host's plug-in list would
// show.
TEST_P(BuiltBundle, IsScannedUnderItsNameMakerAndVersion)
{
    EXPECT_EQ(description.name, under.scannedName);
    EXPECT_EQ(description.manufacturerName, "Tamsinor");
    // The version is checked only where the format's scan reports one.
    if (under.scanShowsVersion)
    {
        EXPECT_EQ(description.version, "1.3.0");
    }
    EXPECT_EQ(description.pluginFormatName, under.name);
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
}

TEST_P(BuiltBundle, ShowsTheFiveParametersWithNamesRangesDefaultsAndTexts)
{
    struct Texts
    {
        const char* minimum;
        const char* byDefault;
        const char* maximum;
    };
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultNormalised;
        Texts pluginTexts; // what the plug-in writes, where the host asks it
        Texts hostTexts;   // what a host prints from the declared range alone
    };
    // pluginTexts apply where the host asks the plug-in for value texts; hostTexts are what a host
    // formats from the range itself. The default normalised values are 0 for every parameter
    // except input and output, which sit at 0.5 (0 dB in −24…24).
    const Expected expected[] = {
        {"punch", "Punch", 0.0f, {"0.00", "0.00", "100.00"}, {"0", "0", "100"}},
        {"speed", "Speed", 0.0f, {"0.00", "0.00", "100.00"}, {"0", "0", "100"}},
        {"release", "Release", 0.0f, {"5", "5", "300"}, {"5", "5", "300"}},
        {"input", "Input", 0.5f, {"-24.00", "0.00", "24.00"}, {"-24", "0", "24"}},
        {"output", "Output", 0.5f, {"-24.00", "0.00", "24.00"}, {"-24", "0", "24"}},
    };

    const auto plugin = instantiate(*format, description, sampleRate, blockSize);
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr) << "hosts need a bypass to switch the plug-in off";
    // Six means the five parameters plus the bypass, which findParameter cannot reach by a plug-in
    // ID and is checked separately.
    ASSERT_EQ(parameters.size(), 6) << "the five parameters and the bypass";

    for (int index = 0; index < 5; ++index)
    {
        const auto& row = expected[index];
        SCOPED_TRACE(row.id);
        auto* parameter = findParameter(*plugin, under.hostParameterId(row.id));
        ASSERT_NE(parameter, nullptr);
        // Order is asserted only for a host that keeps the plug-in's order; the other host lists
        // its bypass first and sorts the rest by URI.
        if (under.hostKeepsPluginOrder)
        {
            EXPECT_EQ(parameter, parameters[index]);
        }

        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_FLOAT_EQ(parameter->getDefaultValue(), row.defaultNormalised);
        // A fresh instance must sit at its default, so the current value and the declared default
        // are both compared.
        EXPECT_FLOAT_EQ(parameter->getValue(), row.defaultNormalised);
        EXPECT_TRUE(parameter->isAutomatable());

        const auto& texts = under.asksPluginForValueTexts ? row.pluginTexts : row.hostTexts;
        EXPECT_EQ(parameter->getText(0.0f, 1024), texts.minimum);
        // The default text comes from the current value, which the line above already holds equal
        // to the default.
        EXPECT_EQ(parameter->getText(parameter->getValue(), 1024), texts.byDefault);
        EXPECT_EQ(parameter->getText(1.0f, 1024), texts.maximum);
    }

    if (under.hostKeepsPluginOrder)
    {
        EXPECT_EQ(parameters[5], bypass);
    }
}

// Non-numeric text is expected to read as the number 0 and then clamp into the parameter's range.
TEST_P(BuiltBundle, TextThatIsNotANumberReadsAsZeroThenClamped)
{
    if (!under.asksPluginForValueTexts)
        GTEST_SKIP() << "this format's hosts read typed text from the declared range themselves";

    // Normalised values of 0 in each parameter's units, clamped: release's range starts at 5.
    const std::pair<const char*, float> zeroClamped[] = {
        {"punch", 0.0f}, {"speed", 0.0f}, {"release", 0.0f}, {"input", 0.5f}, {"output", 0.5f}};

    const auto plugin = instantiate(*format, description, sampleRate, blockSize);
    ASSERT_NE(plugin, nullptr);
    for (const auto& [id, expected] : zeroClamped)
    {
        auto* parameter = findParameter(*plugin, under.hostParameterId(id));
        ASSERT_NE(parameter, nullptr);
        for (const char* text : {"nan", "NaN", "-nan", "nan %"})
        {
            SCOPED_TRACE(juce::String(id) + " <- \"" + text + "\"");
            // This is an exact float comparison, so the clamped result must land precisely on
            // these values.
            EXPECT_EQ(parameter->getValueForText(text), expected);
        }
    }
}

TEST_P(BuiltBundle, AcceptsMonoAndStereoWhereTheFormatOffersThemAndNothingElse)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* description;
        Set input, output;
        bool acceptedByVst3, acceptedByLv2;
    };
    // Only the same layout on both sides is expected to be accepted: mono and stereo for VST3,
    // stereo alone for LV2.
    const Case cases[] = {
        {"mono to mono", Set::mono(), Set::mono(), true, false},
        {"stereo to stereo", Set::stereo(), Set::stereo(), true, true},
        {"mono to stereo", Set::mono(), Set::stereo(), false, false},
        {"stereo to mono", Set::stereo(), Set::mono(), false, false},
        {"LCR to LCR", Set::createLCR(), Set::createLCR(), false, false},
        {"5.1 to 5.1", Set::create5point1(), Set::create5point1(), false, false},
    };

    const auto plugin = instantiate(*format, description, sampleRate, blockSize);
    ASSERT_NE(plugin, nullptr);
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.description);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.input);
        layout.outputBuses.add(row.output);
        // offersMono selects which column applies, so there is one flag per format instead of a
        // check on its name.
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout),
                  under.offersMono ? row.acceptedByVst3 : row.acceptedByLv2);
    }
}

TEST_P(BuiltBundle, ReportsNoLatencyAndNoMidi)
{
    const auto plugin = preparedInstance();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getLatencySamples(), 0);
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
}

// A state taken after blocks with settings, restored into a new instance, must reproduce the same
// values and, when saved again, the same blob.
TEST_P(BuiltBundle, StateSavedByTheHostRestoresEveryValueInANewInstance)
{
    const auto original = preparedInstance();
    ASSERT_NE(original, nullptr);
    const juce::AudioBuffer<float> silence(2, 2 * blockSize);

    // Within the host's container sits the plug-in's own blob, here the one of a new processor.
    processThrough(*original, under, silence, blockSize, {});
    const auto fresh = under.unwrapPluginState(hostState(*original));
    ASSERT_TRUE(fresh.has_value()) << "no plug-in blob in the " << under.name << " state";
    EXPECT_EQ(*fresh, defaultStateFixture());

    processThrough(*original, under, silence, blockSize, settingsAtFirstBlock());
    const auto saved = hostState(*original);
    const auto savedBlob = under.unwrapPluginState(saved);
    ASSERT_TRUE(savedBlob.has_value());
    // The settings must change the blob; otherwise the restore check below would pass trivially
    // with defaults.
    EXPECT_NE(*savedBlob, *fresh);

    const auto reloaded = preparedInstance();
    ASSERT_NE(reloaded, nullptr);
    reloaded->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // A block runs after restoring and before reading. In the other test in this file, the
    // framework's host hands values to the plug-in only in its next block.
    processThrough(*reloaded, under, silence, blockSize, {});

    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE(parameterRanges[index].id);
        auto* parameter = findParameter(*reloaded, under.hostParameterId(parameterRanges[index].id));
        ASSERT_NE(parameter, nullptr);
        // The restored values are compared in normalised form against the values the settings map
        // to. For example, release 120 should read about 0.390.
        EXPECT_FLOAT_EQ(parameter->getValue(), normalised(index, settings[index]));
    }
    // Both sides are optionals, so a missing blob on either side makes this fail as well.
    EXPECT_EQ(under.unwrapPluginState(hostState(*reloaded)), savedBlob);
}

TEST_P(BuiltBundle, BypassPassesAudioUntouchedAndHoldsTheEngineStill)
{
    // Ten bypassed blocks out of 48; all settings arrive at block 0, while bypass is on.
    constexpr int bypassedBlocks = 10;
    const auto plugin = preparedInstance();
    ASSERT_NE(plugin, nullptr);

    const auto input = makeTestSignal(2, 48 * blockSize);
    const auto changes = settingsAtFirstBlock();
    const auto output = processThrough(*plugin, under, input, blockSize, changes, bypassedBlocks);

    juce::AudioBuffer<float> bypassedOutput(2, bypassedBlocks * blockSize),
        bypassedInput(2, bypassedBlocks * blockSize);
    for (int channel = 0; channel < 2; ++channel)
    {
        bypassedOutput.copyFrom(channel, 0, output, channel, 0, bypassedBlocks * blockSize);
        bypassedInput.copyFrom(channel, 0, input, channel, 0, bypassedBlocks * blockSize);
    }
    // While bypassed, the output must equal the input bit for bit, including the subnormal stretch
    // if it fell within these blocks.
    EXPECT_TRUE(identical(bypassedOutput, bypassedInput)) << firstDifference(bypassedOutput, bypassedInput);

    // Followers and ramps did not move while bypassed: what follows is what a processor that
    // never saw the bypassed blocks makes of the rest.
    const auto expected =
        processInProcess(blocks(input, bypassedBlocks), sampleRate, blockSize, referenceChanges(changes));
    const auto actual = blocks(output, bypassedBlocks);
    EXPECT_TRUE(identical(actual, expected)) << firstDifference(actual, expected);
}

TEST_P(BuiltBundle, AudioEqualsTheInProcessProcessorBitForBit)
{
    struct Case
    {
        int numChannels;
        int block;
    };
    // A block size of 61 is not a power of two, so block boundaries fall at odd offsets and the
    // last block is partial. Mono runs only where the format offers it.
    const Case cases[] = {{2, 256}, {2, 61}, {1, 256}};

    // Settings land before the first block and move again mid-way, as automation does.
    auto changes = settingsAtFirstBlock();
    // Automation moves punch to 85 before block 20, release to 30 before block 35, and input to 4
    // dB before block 50. With 256-sample blocks, those start at samples 5120, 8960 and 12800.
    changes.push_back({20, 0, 85.0f});
    changes.push_back({35, 2, 30.0f});
    changes.push_back({50, 3, 4.0f});

    for (const auto& row : cases)
    {
        // Skipped rather than failed, because preparedInstance would return null for a layout the
        // format refuses.
        if (row.numChannels == 1 && !under.offersMono)
            continue;

        SCOPED_TRACE(juce::String(row.numChannels) + " channels, blocks of " + juce::String(row.block));
        const auto plugin = preparedInstance(row.numChannels, row.block);
        ASSERT_NE(plugin, nullptr);

        const auto input = makeTestSignal(row.numChannels, 16384);
        const auto actual = processThrough(*plugin, under, input, row.block, changes);
        const auto expected = processInProcess(input, sampleRate, row.block, referenceChanges(changes));
        // A failed render returns an empty buffer, so the size check separates a broken renderer
        // from a mismatch in the audio.
        ASSERT_EQ(expected.getNumSamples(), input.getNumSamples()) << "the in-process render failed";
        // If the plug-in left the audio unchanged, equality with the reference could hold
        // trivially; this check rules that out.
        EXPECT_FALSE(identical(actual, input)) << "the settings should shape this material";
        EXPECT_TRUE(identical(actual, expected)) << firstDifference(actual, expected);
    }
}

#if JUCE_PLUGINHOST_LV2
// The mono and stereo LV2 plug-ins keep their values on control ports, which the host saves and
// restores itself: whatever the order of changes, saves and restores, a restored instance shows
// the saved values at once, before another block runs.
TEST(Lv2ControlPortPlugIns, RestoredValuesAreReadAtOnceInAnyOrder)
{
    juce::LV2PluginFormat format;
    const auto bundle = lv2Format().bundle;
    // Searching the folder holding the bundle registers its plug-ins, which findAllTypesForFile
    // below then looks up by URI.
    format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false,
                                 false);

    using Values = std::array<float, 5>;
    // Parameters are found by display name: the ID with its first letter capitalised, for example
    // "release" becomes "Release". If several parameters match, the last one wins. If none
    // matches, the value stays 0 and a failure is recorded.
    const auto valuesOf = [](juce::AudioPluginInstance& plugin)
    {
        Values values{};
        for (int index = 0; index < 5; ++index)
        {
            const auto id = juce::String(parameterRanges[index].id);
            const auto name = id.substring(0, 1).toUpperCase() + id.substring(1);
            bool shown = false;
            for (auto* parameter : plugin.getParameters())
                if (parameter->getName(64) == name)
                {
                    values[static_cast<size_t>(index)] = parameter->getValue();
                    shown = true;
                }
            EXPECT_TRUE(shown) << "the host shows no parameter " << name;
        }
        return values;
    };

    for (const auto* uri : {CORVATH_LV2_STEREO_URI, CORVATH_LV2_MONO_URI})
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, uri);
        ASSERT_EQ(found.size(), 1) << uri;

        // Each seed fixes one reproducible sequence of 12 random operations, so a failure can be
        // replayed by its seed.
        for (const int seed : {1, 2, 3, 4, 5, 6, 7, 8})
        {
            SCOPED_TRACE(juce::String(uri) + ", seed " + juce::String(seed));
            juce::Random random(seed);
            // Two instances let a state saved from one be restored into the other as well as into
            // itself.
            std::array<std::unique_ptr<juce::AudioPluginInstance>, 2> instances{
                instantiate(format, *found[0], sampleRate, blockSize),
                instantiate(format, *found[0], sampleRate, blockSize)};
            ASSERT_TRUE(instances[0] != nullptr && instances[1] != nullptr);
            for (auto& instance : instances)
                instance->prepareToPlay(sampleRate, blockSize);
            // The framework's host hands parameter changes to the ports in its next block, and
            // saves what the ports hold: a change is followed by a block, as in any running host.
            const auto runBlock = [](juce::AudioPluginInstance& plugin)
            {
                juce::AudioBuffer<float> silence(plugin.getTotalNumOutputChannels(), blockSize);
                silence.clear();
                juce::MidiBuffer midi;
                plugin.processBlock(silence, midi);
            };
            std::vector<std::pair<juce::MemoryBlock, Values>> saved;

            for (int step = 0; step < 12; ++step)
            {
                // Each step picks one of the two instances and one of three operations: set random
                // values and run a block, save, or restore.
                auto& plugin = *instances[static_cast<size_t>(random.nextInt(2))];
                switch (random.nextInt(3))
                {
                    case 0:
                        // This sets every parameter the host lists, including its bypass, so saved
                        // states differ in all of them.
                        for (auto* parameter : plugin.getParameters())
                            parameter->setValueNotifyingHost(random.nextFloat());
                        runBlock(plugin);
                        break;
                    case 1:
                        saved.emplace_back(hostState(plugin), valuesOf(plugin));
                        break;
                    default:
                        // Restoring is skipped until something has been saved.
                        if (saved.empty())
                            break;
                        const auto& [state, values] =
                            saved[static_cast<size_t>(random.nextInt(static_cast<int>(saved.size())))];
                        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                        // Values are read straight after restoring, with no block in between; they
                        // must match what was read when that state was saved, within 1e−6.
                        const auto restored = valuesOf(plugin);
                        for (size_t index = 0; index < 5; ++index)
                            EXPECT_NEAR(restored[index], values[index], 1.0e-6f) << parameterRanges[index].id;
                }
            }
        }
    }
}
#endif
