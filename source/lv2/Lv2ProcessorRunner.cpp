/*
 * Runs the processor over the host's buffers in chunks no longer than maximumBlockSize. Each chunk
 * is copied from the inputs into one owned buffer, worked on in place, and copied out. Parameter
 * values go through setParameter(), which drops repeats. prepare() has to come before process(),
 * and the first process() after it moves the processor to its current values without a ramp.
 */
#include "lv2/Lv2ProcessorRunner.h"

#include "lv2/Lv2HostFeatures.h"

#include <cstring>
#include <algorithm>
#include <utility>

namespace corvath::lv2
{
// chunk is allocated here, at maximumBlockSize frames, so process() allocates nothing. takenValues
// start at the defaults, so handing over a default before any change counts as no change.
Lv2ProcessorRunner::Lv2ProcessorRunner(int channels, double rate, const LV2_Feature* const* features)
    : processor(std::make_unique<TarvikAudioProcessor>()), numChannels(channels), sampleRate(rate),
      maximumBlockSize(maximumBlockSizeFrom(features)), chunk(numChannels, maximumBlockSize)
{
    processor->setBusesLayout(busesLayoutFor(numChannels));

    for (size_t index = 0; index < takenValues.size(); ++index)
        takenValues[index] = parameterDefinitions()[index].defaultValue;
}

void Lv2ProcessorRunner::connectAudioInput(int channel, const float* data) noexcept
{
    // A channel outside 0 to numChannels - 1 is ignored.
    if (channel >= 0 && channel < numChannels)
        audioInputs[static_cast<size_t>(channel)] = data;
}

void Lv2ProcessorRunner::connectAudioOutput(int channel, float* data) noexcept
{
    if (channel >= 0 && channel < numChannels)
        audioOutputs[static_cast<size_t>(channel)] = data;
}

void Lv2ProcessorRunner::setParameter(ParameterIndex index, float value) noexcept
{
    auto& taken = takenValues[static_cast<size_t>(index)];
    // Compared as bits, a NaN matches itself, while -0.0 and 0.0 differ and so count as a change.
    if (std::memcmp(&value, &taken, sizeof(float)) == 0)
        return;
    taken = value;
    processor->setParameterFromAudioThread(index, value);
}

void Lv2ProcessorRunner::prepare()
{
    processor->prepareToPlay(sampleRate, maximumBlockSize);
    startingValuesPending = true;
}

bool Lv2ProcessorRunner::audioConnected() const noexcept
{
    for (size_t channel = 0; channel < static_cast<size_t>(numChannels); ++channel)
        if (audioInputs[channel] == nullptr || audioOutputs[channel] == nullptr)
            return false;
    return true;
}

template <typename Work> void Lv2ProcessorRunner::inChunks(uint32_t numFrames, Work&& work) noexcept
{
    // With any channel unconnected, nothing is read or written.
    if (!audioConnected())
        return;
    const auto chunkLength = static_cast<uint32_t>(maximumBlockSize);
    // For example, 10000 frames at a maximum of 4096 go as 4096, 4096 and 1808; zero frames do no
    // work.
    for (uint32_t offset = 0; offset < numFrames; offset += chunkLength)
    {
        const auto length = static_cast<int>(std::min(numFrames - offset, chunkLength));
        readInputs(offset, length);
        work(length);
        writeOutputs(offset, length);
    }
}

void Lv2ProcessorRunner::process(uint32_t numFrames) noexcept
{
    if (std::exchange(startingValuesPending, false))
    {
        // Hosts connect and set their ports between activate() and the first run() as well as
        // before: no audio has been processed yet, so whatever they set is where it starts.
        processor->startAtCurrentValues();
    }
    inChunks(numFrames,
             [this](int length)
             {
                 // The buffer wraps chunk's own channel pointers, so its length can be shorter
                 // than chunk.
                 juce::AudioBuffer<float> buffer(chunk.getArrayOfWritePointers(), numChannels, length);
                 processor->processBlock(buffer, noMidi);
             });
}

void Lv2ProcessorRunner::passThrough(uint32_t numFrames) noexcept
{
    // With no work, each chunk is copied from the inputs to the outputs unchanged.
    // startingValuesPending stays set, so a process() after a bypass still starts without a ramp.
    inChunks(numFrames, [](int) {});
}

void Lv2ProcessorRunner::readInputs(uint32_t offset, int numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy(chunk.getWritePointer(channel), audioInputs[static_cast<size_t>(channel)] + offset,
                    sizeof(float) * static_cast<size_t>(numFrames));
}

void Lv2ProcessorRunner::writeOutputs(uint32_t offset, int numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy(audioOutputs[static_cast<size_t>(channel)] + offset, chunk.getReadPointer(channel),
                    sizeof(float) * static_cast<size_t>(numFrames));
}
} // namespace corvath::lv2
