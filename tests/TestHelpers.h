#pragma once

#include "PluginProcessor.h"

#include <JuceHeader.h>

#include <vector>

namespace corvath::test
{
/** Sets a parameter in its own units, as a host or the editor would. */
inline void setParameter(TarvikAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** The parameter's current value in its own units. */
inline float parameterValue(const TarvikAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

/** Gives the processor a mono or stereo layout on both sides. */
inline void setChannels(TarvikAudioProcessor& processor, int numChannels)
{
    processor.setBusesLayout(corvath::busesLayoutFor(numChannels));
}

/** Runs one block of the given channels through processBlock and returns the result. */
inline std::vector<std::vector<float>> processOneBlock(TarvikAudioProcessor& processor,
                                                       const std::vector<std::vector<float>>& channels)
{
    const int numChannels = static_cast<int>(channels.size());
    const int numSamples = numChannels > 0 ? static_cast<int>(channels[0].size()) : 0;
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom(c, 0, channels[static_cast<size_t>(c)].data(), numSamples);

    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    std::vector<std::vector<float>> result(channels.size());
    for (int c = 0; c < numChannels; ++c)
        result[static_cast<size_t>(c)].assign(buffer.getReadPointer(c),
                                              buffer.getReadPointer(c) + numSamples);
    return result;
}

/** An empty block: it changes no audio but still draws from every smoothed value. */
inline void processEmptyBlock(TarvikAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 0);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}
} // namespace corvath::test
