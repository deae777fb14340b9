/*
 * Loads an LV2 plug-in binary, finds its descriptors by URI, and renders audio through one under a
 * chosen host behaviour: the features offered, when control ports are connected or set, which
 * buffers the outputs share, and control changes scheduled per block. renderInProcess renders the
 * same signal through the processor directly, so the two results can be compared with
 * firstDifference, which names the first sample whose bits differ. makeTestSignal gives both paths
 * the same seeded signal. A descriptor taken from an Lv2Library is only usable while that library
 * lives, since its destructor unloads the code.
 */
#include "Lv2TestHost.h"

#include "PluginProcessor.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

namespace corvath::lv2test
{
Lv2Library::Lv2Library(const juce::File& library)
{
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here instead of at a
    // later call; RTLD_LOCAL keeps the library's symbols out of later lookups.
    handle = dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr)
        descriptorAt = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle, "lv2_descriptor"));
}

Lv2Library::~Lv2Library()
{
    if (handle != nullptr)
        dlclose(handle);
}

const LV2_Descriptor* Lv2Library::find(const char* uri) const
{
    // Walks indexes from 0 until the entry point returns null; the first descriptor with exactly
    // that URI is returned.
    for (uint32_t index = 0; descriptorAt != nullptr && descriptorAt(index) != nullptr; ++index)
        if (std::strcmp(descriptorAt(index)->URI, uri) == 0)
            return descriptorAt(index);
    return nullptr;
}

std::vector<std::string> Lv2Library::uris() const
{
    std::vector<std::string> found;
    for (uint32_t index = 0; descriptorAt != nullptr && descriptorAt(index) != nullptr; ++index)
        found.emplace_back(descriptorAt(index)->URI);
    return found;
}

namespace
{
// Only changes scheduled for this block apply, each replacing one of the five control values;
// several for one port in the same block leave the last.
void applyChanges(std::array<float, 5>& ports, const std::vector<PortChange>& changes, int block)
{
    for (const auto& change : changes)
        if (change.block == block)
            ports[static_cast<size_t>(change.port)] = change.value;
}
} // namespace

std::optional<juce::AudioBuffer<float>>
renderThroughPlugin(const LV2_Descriptor& descriptor, const juce::AudioBuffer<float>& input,
                    const Settings& settings, int blockSize, HostFeatures features, int announcedMaximum,
                    const std::vector<PortChange>& changes, const HostHabits& habits)
{
    UridMap map;
    int32_t maximum = announcedMaximum;
    // Announces announcedMaximum as the maximum block length, which need not equal blockSize; the
    // zero entry ends the list.
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0,
                                           map.map(&map, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                                           map.map(&map, "http://lv2plug.in/ns/ext/atom#Int"), &maximum},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* withMaximum[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    const LV2_Feature* nothing[] = {nullptr};

    // With HostFeatures::none the plug-in gets an empty feature list and may refuse, which gives
    // nullopt.
    auto* instance = descriptor.instantiate(&descriptor, sampleRate, "/nonexistent/bundle/",
                                            features == HostFeatures::none ? nothing : withMaximum);
    if (instance == nullptr)
        return std::nullopt;

    const int numChannels = input.getNumChannels();
    // With setAfterActivate the ports hold defaultSettings through activate() and take settings
    // only afterwards.
    std::array<float, 5> ports = habits.timing == PortTiming::setAfterActivate ? defaultSettings : settings;
    auto connectControlPorts = [&]
    {
        for (uint32_t port = 0; port < 5; ++port)
            descriptor.connect_port(instance, port, &ports[port]);
    };
    // With connectedAfterActivate the control ports stay unconnected until after activate().
    if (habits.timing != PortTiming::connectedAfterActivate)
        connectControlPorts();

    juce::AudioBuffer<float> output(numChannels, input.getNumSamples());
    // Audio goes through buffers of the block's length, as a host's period buffers.
    juce::AudioBuffer<float> in(numChannels, blockSize), out(numChannels, blockSize);
    std::array<const float*, 2> outputs{};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const int aliased = habits.outputBufferOf[static_cast<size_t>(channel)];
        // An output placed on an input's buffer overwrites that input in place.
        float* outputBuffer = aliased < 0 ? out.getWritePointer(channel) : in.getWritePointer(aliased);
        outputs[static_cast<size_t>(channel)] = outputBuffer;
        // Control ports take 0 to 4, so audio inputs start at 5 and outputs follow them: in
        // stereo, inputs 5 and 6, outputs 7 and 8.
        descriptor.connect_port(instance, static_cast<uint32_t>(5 + channel), in.getWritePointer(channel));
        descriptor.connect_port(instance, static_cast<uint32_t>(5 + numChannels + channel), outputBuffer);
    }

    descriptor.activate(instance);
    if (habits.timing == PortTiming::setAfterActivate)
        ports = settings;
    if (habits.timing == PortTiming::connectedAfterActivate)
        connectControlPorts();
    for (int start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
    {
        applyChanges(ports, changes, block);
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232.
        const int length = std::min(blockSize, input.getNumSamples() - start);
        for (int channel = 0; channel < numChannels; ++channel)
            in.copyFrom(channel, 0, input, channel, start, length);
        descriptor.run(instance, static_cast<uint32_t>(length));
        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom(channel, start, outputs[static_cast<size_t>(channel)], length);
    }
    descriptor.deactivate(instance);
    descriptor.cleanup(instance);
    return output;
}

juce::AudioBuffer<float> renderInProcess(const juce::AudioBuffer<float>& input, const Settings& settings,
                                         int blockSize, const std::vector<PortChange>& changes)
{
    TarvikAudioProcessor processor;
    const int numChannels = input.getNumChannels();
    processor.setBusesLayout(corvath::busesLayoutFor(numChannels));

    auto setParameter = [&processor](int index, float value)
    {
        auto* parameter = static_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
        // Values are given in the parameter's own range and converted to 0..1 for the setter.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    for (int index = 0; index < 5; ++index)
        setParameter(index, settings[static_cast<size_t>(index)]);
    processor.prepareToPlay(sampleRate, blockSize);

    // Processes a copy in place; each view points into it at the block's start, so audio ends up
    // holding the whole processed signal.
    juce::AudioBuffer<float> audio(input);
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < audio.getNumSamples(); start += blockSize, ++block)
    {
        for (const auto& change : changes)
            if (change.block == block)
                setParameter(change.port, change.value);
        const int length = std::min(blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view(audio.getArrayOfWritePointers(), numChannels, start, length);
        processor.processBlock(view, midi);
    }
    return audio;
}

juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio(numChannels, numSamples);
    audio.clear();
    // A fixed seed makes the noise identical on each call, so plug-in and processor get the same
    // samples.
    juce::Random random(24);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = audio.getWritePointer(channel);
        // A burst starts every 2205 samples and lasts up to 1500, leaving silence between; levels
        // cycle 0.9, 0.45, 0.3 with hit and channel, and each burst decays to about 0.0025 of its
        // level by sample 1499.
        for (int hit = 0; hit * 2205 < numSamples; ++hit)
        {
            const float level = 0.9f / static_cast<float>(1 + (hit + channel) % 3);
            for (int i = 0; i < 1500 && hit * 2205 + i < numSamples; ++i)
                samples[hit * 2205 + i] =
                    level * std::exp(-0.004f * static_cast<float>(i)) * (random.nextFloat() * 2.0f - 1.0f);
        }
    }
    return audio;
}

juce::String firstDifference(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() ||
        actual.getNumSamples() != expected.getNumSamples())
        return "sizes differ";
    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp(actual.getReadPointer(channel) + i, expected.getReadPointer(channel) + i,
                            sizeof(float)) != 0)
                return "channel " + juce::String(channel) + ", sample " + juce::String(i) + ": " +
                       juce::String(actual.getSample(channel, i), 9) + " vs " +
                       juce::String(expected.getSample(channel, i), 9);
    return "none";
}
} // namespace corvath::lv2test
