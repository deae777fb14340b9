#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvath
{
/** The plug-in runs mono or stereo, the same set in and out: the set for 1 or 2 channels. */
inline juce::AudioChannelSet channelSetFor(int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

/** The layout a front end, the renderer or a test asks of the processor for a channel count:
    one main input and one main output of the same set. */
inline juce::AudioProcessor::BusesLayout busesLayoutFor(int numChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channelSetFor(numChannels));
    layout.outputBuses.add(channelSetFor(numChannels));
    return layout;
}

/** Whether the processor takes a layout: mono or stereo, the input the same as the output. */
inline bool isSupportedBusesLayout(const juce::AudioProcessor::BusesLayout& layout)
{
    const auto output = layout.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layout.getMainInputChannelSet() == output;
}
} // namespace corvath
