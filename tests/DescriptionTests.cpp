/*
 * Pins what the plugin tells hosts about itself through describeForHost: its identity, the mono
 * and stereo components with their four-character codes and capabilities, the parameter list, and
 * the JSON rendering of the same description. Most tests describe a freshly constructed processor.
 * One uses a subclass that accepts every layout with matching input and output sets, to check that
 * the description follows the mainStemFormats table in order. Another checks that build-time
 * plugin settings agree with what the processor answers at run time.
 */
#include "PluginProcessor.h"
#include "description/PluginDescriptionJson.h"

#include <gtest/gtest.h>

#include <iostream>

using corvath::describeForHost;
using corvath::HostDescription;

namespace
{
// Packs four characters big-endian, first character in the top byte, so "Tmsn" becomes 0x546d736e,
// as the checks beside its uses state.
uint32_t code(const char* text)
{
    return juce::ByteOrder::bigEndianInt(text);
}

HostDescription describeNewProcessor()
{
    // Each call builds a fresh processor, so no state from another test reaches the description.
    TarvikAudioProcessor processor;
    return describeForHost(processor);
}

/** Accepts every layout with the same set on both sides, so the whole format walk shows. */
class SameInAsOutProcessor : public TarvikAudioProcessor
{
public:
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        // Rejects a disabled main output, and otherwise passes exactly the layouts whose input set
        // equals the output set.
        return !layouts.getMainOutputChannelSet().isDisabled() &&
               layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet();
    }
};
} // namespace

TEST(HostDescription, DeclaresTheEffectUnderItsIdentity)
{
    const auto description = describeNewProcessor();

    EXPECT_EQ(description.effectNames, juce::StringArray{"Corvath Transient Designer"});
    EXPECT_EQ(description.manufacturer, "Tamsinor");
    EXPECT_EQ(description.packageNames,
              (juce::StringArray{"Corvath Transient Designer", "Corvath Transient Designer"}));
    EXPECT_EQ(description.versionCode, 0x10300);
    EXPECT_EQ(description.versionString, "1.3.0");
    EXPECT_EQ(description.category, 0x2000u);
    EXPECT_EQ(description.effectIdentifier, "com.Tamsinor.CorvathTransientDesigner");
    EXPECT_TRUE(description.hasOwnEditor);
    EXPECT_EQ(description.pageTableFile, "");
    EXPECT_EQ(description.stateChunkId, 0x6a756365u);
}

TEST(HostDescription, DeclaresExactlyMonoThenStereoWithTheirCapabilities)
{
    struct Expected
    {
        int32_t stem;
        const char* nativeId;
        const char* audioSuiteId;
    };
    // Type IDs: 'jcaa' (real time) or 'jyaa' (offline) plus the framework's index of the
    // input set shifted by 8 plus that of the output set (mono 1, stereo 2).
    const Expected expected[] = {{0x00000001, "jcbb", "jybb"}, {0x00010002, "jccc", "jycc"}};

    const auto description = describeNewProcessor();
    ASSERT_EQ(description.components.size(), 2u);

    for (size_t index = 0; index < 2; ++index)
    {
        // Tags each failure with the component index it came from.
        SCOPED_TRACE(index);
        const auto& component = description.components[index];
        EXPECT_EQ(component.input.value, expected[index].stem);
        EXPECT_EQ(component.output.value, expected[index].stem);
        EXPECT_EQ(component.manufacturerId, code("Tmsn"));
        // Both the packed code and the raw integer are checked, so a change to the byte order of
        // code() would show.
        EXPECT_EQ(component.manufacturerId, 0x546d736eu);
        EXPECT_EQ(component.productId, code("Cvth"));
        EXPECT_EQ(component.productId, 0x43767468u);
        EXPECT_EQ(static_cast<uint32_t>(component.nativePluginId), code(expected[index].nativeId));
        // ASSERT, because dereferencing an empty optional on the next line would be undefined.
        ASSERT_TRUE(component.audioSuitePluginId.has_value());
        EXPECT_EQ(static_cast<uint32_t>(*component.audioSuitePluginId), code(expected[index].audioSuiteId));
        EXPECT_TRUE(component.canBypass);
        EXPECT_TRUE(component.supportsMultiMono);
        EXPECT_TRUE(component.observesTransportState);
        EXPECT_FALSE(component.hasMidiInput);
        EXPECT_FALSE(component.hasMidiOutput);
        EXPECT_FALSE(component.hasSideChainInput);
        EXPECT_EQ(component.numAuxOutputStems, 0);
        EXPECT_EQ(component.numMeters, 0);
        EXPECT_EQ(component.latencySamples, 0);
    }
}

TEST(HostDescription, BuildSettingsAgreeWithWhatTheProcessorAnswers)
{
    // The client declares MIDI nodes from the build settings, the other formats ask the
    // processor: the two must tell hosts the same thing.
    TarvikAudioProcessor processor;
    // The JucePlugin_ build settings are integers, so they are cast to bool to compare with the
    // processor's answers.
    EXPECT_EQ(static_cast<bool>(JucePlugin_WantsMidiInput), processor.acceptsMidi());
    EXPECT_EQ(static_cast<bool>(JucePlugin_ProducesMidiOutput), processor.producesMidi());
    EXPECT_EQ(static_cast<bool>(JucePlugin_IsMidiEffect), processor.isMidiEffect());
    EXPECT_EQ(processor.getName(), JucePlugin_Name);
    // The processor gives no bypass parameter of its own; the master bypass in the host's
    // parameter list is the client's, as the next test expects.
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST(HostDescription, ListsTheFiveParametersThenTheClientsMasterBypass)
{
    struct Expected
    {
        const char* id;
        const char* name;
        const char* shortName;
        float defaultValue;
    };
    const Expected expected[] = {
        {"punch", "Punch", "Punc", 0.0f},     {"speed", "Speed", "Spee", 0.0f},
        {"release", "Release", "Rele", 0.0f}, {"input", "Input", "Inpu", 0.5f},
        {"output", "Output", "Outp", 0.5f},   {"MasterBypassID", "Master Bypass", "Mast", 0.0f},
    };

    const auto description = describeNewProcessor();
    // ASSERT, so the loop below never indexes past a shorter list.
    ASSERT_EQ(description.parameters.size(), std::size(expected));

    for (size_t index = 0; index < std::size(expected); ++index)
    {
        SCOPED_TRACE(expected[index].id);
        const auto& parameter = description.parameters[index];
        EXPECT_EQ(parameter.id, expected[index].id);
        EXPECT_EQ(parameter.name, expected[index].name);
        EXPECT_EQ(parameter.shortName, expected[index].shortName);
        // Exact float comparison holds because 0.0 and 0.5 are exactly representable.
        EXPECT_EQ(parameter.defaultValue, expected[index].defaultValue);
        EXPECT_TRUE(parameter.isAutomatable);
    }
    // The last entry, the master bypass, is the only one checked as discrete, with two steps.
    EXPECT_TRUE(description.parameters.back().isDiscrete);
    EXPECT_EQ(description.parameters.back().numSteps, 2);
}

TEST(HostDescription, WalksEveryFormatTheFrameworkCanExpressInTableOrder)
{
    const auto& formats = corvath::mainStemFormats();
    // The table has 22 entries, including entries without a channel set, which the filter further
    // down leaves out.
    ASSERT_EQ(formats.size(), 22u);

    // The format's values carry each format's channel count in their low 16 bits.
    for (const auto& format : formats)
    {
        SCOPED_TRACE(format.name);
        if (format.channelSet.has_value())
        {
            // Worked: stereo's value 0x00010002 masked with 0xffff gives 2, its channel count.
            EXPECT_EQ(format.value & 0xffff, format.channelSet->size());
        }
    }

    SameInAsOutProcessor permissive;
    const auto description = describeForHost(permissive);

    std::vector<int32_t> declared;
    for (const auto& component : description.components)
    {
        // The permissive processor only passes layouts with the same set on both sides, so each
        // component must match input and output.
        EXPECT_EQ(component.input.value, component.output.value);
        declared.push_back(component.input.value);
    }

    std::vector<int32_t> expressible;
    for (const auto& format : formats)
        if (format.channelSet.has_value())
            expressible.push_back(format.value);

    // Comparing whole vectors checks the order as well as the set of declared formats.
    EXPECT_EQ(declared, expressible);
}

TEST(HostDescription, JsonCarriesTheDescription)
{
    const auto text = corvath::describePluginAsJson();
    // Printed so the whole JSON appears in the test log.
    std::cout << text << std::endl;

    const auto json = juce::JSON::parse(text);
    ASSERT_TRUE(json.isObject());
    EXPECT_EQ(json["manufacturer"].toString(), "Tamsinor");
    EXPECT_EQ(json["version"].toString(), "1.3.0");
    // The category arrives as an eight-digit, zero-padded hex string, not as a number.
    EXPECT_EQ(json["category"].toString(), "0x00002000");
    // Four-character codes carry a text form next to their value.
    EXPECT_EQ(json["stateChunkId"]["text"].toString(), "juce");

    const auto* components = json["components"].getArray();
    ASSERT_NE(components, nullptr);
    ASSERT_EQ(components->size(), 2);
    EXPECT_EQ(static_cast<int>((*components)[0]["inputStemFormat"]["value"]), 1);
    // The second component's output stem is stereo, 0x00010002, read back as an integer.
    EXPECT_EQ(static_cast<int>((*components)[1]["outputStemFormat"]["value"]), 0x00010002);
    EXPECT_EQ((*components)[1]["manufacturerId"]["text"].toString(), "Tmsn");
    EXPECT_EQ((*components)[1]["productId"]["text"].toString(), "Cvth");

    const auto* parameters = json["parameters"].getArray();
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 6);
    EXPECT_EQ((*parameters)[0]["id"].toString(), "punch");
    EXPECT_EQ((*parameters)[5]["id"].toString(), "MasterBypassID");
}
