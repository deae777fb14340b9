#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <optional>
#include <vector>

/*
    What an AAX host is told about the plug-in, derived the way the framework's AAX client
    derives it: from a processor and the plug-in's compile-time identity. The AAX kit is not
    available on every build machine, so this layer lets a packager (and the tests) see the
    declared identity, components and host parameters without it.
*/
namespace corvath
{
/** One main stem format of the AAX format, with the channel set the framework maps it to. */
struct StemFormat
{
    const char* name;
    /** The format's own value: its index times 65536 plus its channel count. */
    int32_t value;
    /** Empty where this framework version has no channel set for the format. */
    std::optional<juce::AudioChannelSet> channelSet;
};

/** The main stem formats the client walks, in its order: mono, stereo, multichannel, ambisonic. */
const std::vector<StemFormat>& mainStemFormats();

/** One channel configuration declared to the host, with its capabilities. */
struct ComponentDescription
{
    StemFormat input;
    StemFormat output;
    uint32_t manufacturerId;
    uint32_t productId;
    /** Type ID for real-time (native) processing. */
    int32_t nativePluginId;
    /** Type ID for offline (AudioSuite) processing; empty when that use is disabled. */
    std::optional<int32_t> audioSuitePluginId;
    bool canBypass;
    bool supportsMultiMono;
    bool observesTransportState;
    bool hasMidiInput;
    bool hasMidiOutput;
    bool hasSideChainInput;
    int numAuxOutputStems;
    int numMeters;
    /** Latency reported after preparing an instance in this configuration. */
    int latencySamples;
};

/** One parameter as the host sees it, in the host's order. */
struct HostParameterDescription
{
    juce::String id;
    juce::String name;
    juce::String shortName;
    float defaultValue;
    int numSteps;
    bool isDiscrete;
    bool isAutomatable;
};

/** Everything declared to the host for the one effect of the bundle. */
struct HostDescription
{
    juce::StringArray effectNames;
    juce::String effectIdentifier;
    juce::String manufacturer;
    juce::StringArray packageNames;
    int32_t versionCode;
    juce::String versionString;
    uint32_t category;
    bool hasOwnEditor;
    juce::String pageTableFile;
    std::vector<ComponentDescription> components;
    std::vector<HostParameterDescription> parameters;
    uint32_t stateChunkId;
};

/** Describes the plug-in as the AAX client would, asking the given processor its layouts. */
HostDescription describeForHost(juce::AudioProcessor& processor);
} // namespace corvath
