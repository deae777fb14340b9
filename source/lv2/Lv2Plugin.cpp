/*
 * Serves the mono and the stereo descriptor from one layout: the first numControlPorts ports are
 * control ports in ParameterIndex order, then one input per channel, then one output per channel.
 * Control values are taken from the ports at activate() and at the start of every run(), and the
 * runner ignores a value that has not changed.
 */
#include "lv2/Lv2Plugin.h"

#include "lv2/Lv2PortLayout.h"

namespace corvath::lv2
{
Lv2Plugin::Lv2Plugin(int numChannels, double sampleRate, const LV2_Feature* const* features)
    : runner(numChannels, sampleRate, features)
{
}

// For mono, audioPort 0 is the input and 1 the output; any higher port is ignored.
void Lv2Plugin::connectPort(uint32_t port, void* data) noexcept
{
    if (port < numControlPorts)
    {
        controlPorts[port] = static_cast<const float*>(data);
        return;
    }
    const auto channels = static_cast<uint32_t>(runner.getNumChannels());
    const auto audioPort = port - numControlPorts;
    if (audioPort < channels)
        runner.connectAudioInput(static_cast<int>(audioPort), static_cast<const float*>(data));
    else if (audioPort < 2 * channels)
        runner.connectAudioOutput(static_cast<int>(audioPort - channels), static_cast<float*>(data));
}

void Lv2Plugin::activate()
{
    // Values are handed over before prepare(), so the first process() starts at them.
    takeOverPortValues();
    runner.prepare();
}

void Lv2Plugin::takeOverPortValues() noexcept
{
    for (size_t index = 0; index < controlPorts.size(); ++index)
        if (controlPorts[index] != nullptr)
            runner.setParameter(static_cast<ParameterIndex>(index), *controlPorts[index]);
}

void Lv2Plugin::run(uint32_t numFrames) noexcept
{
    takeOverPortValues();
    runner.process(numFrames);
}
} // namespace corvath::lv2
