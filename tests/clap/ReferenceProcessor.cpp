/*
 * Drives the product's processor directly, as a host would: the constructor sets the bus layout
 * for the channel count, prepare fixes rate and block size, set changes parameters between blocks,
 * process runs one block in place, and state returns the saved bytes.
 */
#include "ReferenceProcessor.h"

#include "BusLayout.h"
#include "Parameters.h"

namespace corvath::clap::test
{
ReferenceProcessor::ReferenceProcessor(int numChannels) : processor(createPluginFilter())
{
    processor->setBusesLayout(corvath::busesLayoutFor(numChannels));
}

void ReferenceProcessor::set(int parameterIndex, float value)
{
    const auto& id = parameterDefinitions()[static_cast<size_t>(parameterIndex)].id;
    // Every parameter whose ID matches gets the value, converted from its own units to the 0-to-1
    // range the call takes.
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ranged->getParameterID() == id)
            ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

void ReferenceProcessor::prepare(double sampleRate, int maxBlockSize)
{
    processor->setRateAndBufferSizeDetails(sampleRate, maxBlockSize);
    processor->prepareToPlay(sampleRate, maxBlockSize);
}

void ReferenceProcessor::process(std::vector<std::vector<float>>& audio, int start, int frames)
{
    std::vector<float*> channels;
    for (auto& channel : audio)
        channels.push_back(channel.data());
    // The buffer refers to the vectors' memory from start on, so processing writes straight into
    // audio.
    juce::AudioBuffer<float> view(channels.data(), static_cast<int>(channels.size()), start, frames);
    processor->processBlock(view, noMidi);
}

std::vector<uint8_t> ReferenceProcessor::state()
{
    juce::MemoryBlock blob;
    processor->getStateInformation(blob);
    const auto* bytes = static_cast<const uint8_t*>(blob.getData());
    return {bytes, bytes + blob.getSize()};
}
} // namespace corvath::clap::test
