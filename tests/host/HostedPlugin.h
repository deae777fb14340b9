#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvath::host
{
/** How one plug-in format presents the built bundle to a host, and what users should meet there. */
struct FormatUnderTest
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> createFormat;
    /** The bundle on disk, as the build left it (or the installed copy the environment names). */
    juce::File bundle;
    /** Found by scanning the format's default folders instead, where an installer put it. */
    bool installed;
    /** The parameter ID a host shows for one of the plug-in's own parameter IDs. */
    std::function<juce::String(const juce::String&)> hostParameterId;
    /** Pulls the plug-in's own state blob out of the host's state container. */
    std::function<std::optional<juce::MemoryBlock>(const juce::MemoryBlock&)> unwrapPluginState;
    /** Mono as well as stereo: LV2 ports are fixed, so that bundle offers stereo only. */
    bool offersMono;
    /** VST3 hosts ask the plug-in for value texts; LV2 hosts print the number themselves. */
    bool asksPluginForValueTexts;
    /** VST3 keeps the plug-in's order with the wrapper's bypass as a sixth parameter; the LV2
        host lists its bypass port first and the properties sorted by URI. */
    bool hostKeepsPluginOrder;
    /** The framework's LV2 scan leaves the version empty; lilv's check reads it from the bundle. */
    bool scanShowsVersion;
    /** The name hosts list: the LV2 plug-in under today's URI is marked as the one for older
        projects, beside the mono and stereo plug-ins users insert. */
    const char* scannedName;
    /** Values that reach the plug-in before its first processed block are where it starts, with
        no ramp from the defaults: so the LV2 plug-ins take what a host sets after activating. */
    bool startsAtFirstBlockValues;
};

/** The VST3 bundle: numeric parameter IDs, the wrapper's bypass as a sixth parameter. With
    CORVATH_HOST_TEST_INSTALLED=1 in the environment, the copy installed in the default folder. */
FormatUnderTest vst3Format();
#if JUCE_PLUGINHOST_LV2
/** The LV2 bundle's plug-in under today's URI, for older projects: parameter URIs as IDs, stereo
    ports only. */
FormatUnderTest lv2Format();
#endif

/** Scans the bundle as a host would and returns the single plug-in it describes. */
std::optional<juce::PluginDescription> scan(juce::AudioPluginFormat& format, const FormatUnderTest& under);

/** Creates an instance through the format, as a host inserting the plug-in does. */
std::unique_ptr<juce::AudioPluginInstance> instantiate(juce::AudioPluginFormat& format,
                                                       const juce::PluginDescription& description,
                                                       double sampleRate, int blockSize);

/** One parameter change, in the parameter's own units, just before a block. */
struct ParameterChange
{
    /** The block the change comes before; startingValuesBlock sets it before preparing. */
    int block;
    int parameterIndex; // host order: punch, speed, release, input, output
    float value;
};

/** The in-process render sets changes of this block before preparing the processor. */
constexpr int startingValuesBlock = -1;

/** The plug-in's parameters: ID, start and end of the range, in host order. */
struct ParameterRange
{
    const char* id;
    float start;
    float end;
};
extern const ParameterRange parameterRanges[5];

/** The normalised value a host sends for a value in the parameter's own units. */
float normalised(int parameterIndex, float value);

/** The instance's parameter with the given host ID, or null. */
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& hostId);

/** Sets the main buses of an instance to mono or stereo on both sides. */
bool setChannels(juce::AudioPluginInstance& plugin, int numChannels);

/**
    Runs the audio through the instance block by block, applying the changes before their block.
    The first `bypassedBlocks` blocks run with the host's bypass on. Empty if a parameter is missing.
*/
juce::AudioBuffer<float> processThrough(juce::AudioPluginInstance& plugin, const FormatUnderTest& under,
                                        const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::vector<ParameterChange>& changes, int bypassedBlocks = 0);

/** Runs the audio through the processor in-process (the reference program), same settings. */
juce::AudioBuffer<float> processInProcess(const juce::AudioBuffer<float>& input, double sampleRate,
                                          int blockSize, const std::vector<ParameterChange>& changes);

/** Drum-like hits, noise bursts, silence and a denormal tail; the channels differ. */
juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples);

/** True when both buffers hold the same bits in every sample. */
bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The plug-in's own state blob within a longer block: magic, length, text and terminator. */
std::optional<juce::MemoryBlock> leadingPluginBlob(const juce::MemoryBlock& data);
} // namespace corvath::host
