#include "lv2/Lv2ProcessorRunner.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <optional>
#include <utility>

namespace corvath::lv2
{
namespace
{
// Hosts that announce no maximum (lilv's lv2apply runs one frame per call, jalv its period)
// get memory for blocks this long; a longer call is processed in pieces of it, so the audio
// thread never allocates.
constexpr int fallbackMaximumBlockSize = 4096;
// No host needs more: a bogus announcement must not make activate() reserve gigabytes.
constexpr int largestMaximumBlockSize = 1 << 16;

std::optional<int> readBlockLengthOption(const LV2_Options_Option& option, LV2_URID intType) noexcept
{
    if (option.type != intType || option.size != sizeof(int32_t) || option.value == nullptr)
        return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, option.value, sizeof(value));
    if (value < 1)
        return std::nullopt;
    return std::min(static_cast<int>(value), largestMaximumBlockSize);
}
} // namespace

const void* findFeature(const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

int maximumBlockSizeFrom(const LV2_Feature* const* features) noexcept
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return fallbackMaximumBlockSize;

    const auto maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map->map(map->handle, LV2_ATOM__Int);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->context == LV2_OPTIONS_INSTANCE && option->key == maxBlockLength)
            if (const auto size = readBlockLengthOption(*option, intType))
                return *size;
    return fallbackMaximumBlockSize;
}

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
    if (!audioConnected())
        return;
    const auto chunkLength = static_cast<uint32_t>(maximumBlockSize);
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
                 juce::AudioBuffer<float> buffer(chunk.getArrayOfWritePointers(), numChannels, length);
                 processor->processBlock(buffer, noMidi);
             });
}

void Lv2ProcessorRunner::passThrough(uint32_t numFrames) noexcept
{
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
