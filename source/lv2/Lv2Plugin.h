#pragma once

#include "lv2/Lv2ProcessorRunner.h"

namespace corvath::lv2
{
/**
    One instance of the mono or the stereo plug-in. The five control ports are the only truth about
    the settings: the host saves and restores them, so there is no state interface to disagree
    with them.
*/
class Lv2Plugin
{
public:
    Lv2Plugin(int numChannels, double sampleRate, const LV2_Feature* const* features);

    void connectPort(uint32_t port, void* data) noexcept;
    /** The values on the control ports at the first run() after this, whether set before or after
        activating, are the starting values: they apply without a ramp. */
    void activate();
    void run(uint32_t numFrames) noexcept;

private:
    void takeOverPortValues() noexcept;

    Lv2ProcessorRunner runner;
    std::array<const float*, numParameters> controlPorts{};
};
} // namespace corvath::lv2
