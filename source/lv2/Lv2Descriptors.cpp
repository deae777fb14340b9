// The entry point LV2 hosts look up: one descriptor per plug-in of the bundle. Nothing here may
// let an exception reach the host: a failed instantiation returns null, as LV2 asks.

#include "Lv2LegacyPlugin.h"
#include "Lv2Plugin.h"
#include "Lv2PortLayout.h"

#include <cmath>
#include <cstring>

namespace corvath::lv2
{
namespace
{
Lv2Plugin& pluginOf(LV2_Handle handle) noexcept
{
    return *static_cast<Lv2Plugin*>(handle);
}

template <int numChannels>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return nullptr;
    try
    {
        return new Lv2Plugin(numChannels, sampleRate, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) noexcept
{
    pluginOf(handle).connectPort(port, data);
}

void activate(LV2_Handle handle) noexcept
{
    try
    {
        pluginOf(handle).activate();
    }
    catch (...)
    {
        // Without the memory for its blocks the engine passes them through untouched.
    }
}

void run(LV2_Handle handle, uint32_t numFrames) noexcept
{
    pluginOf(handle).run(numFrames);
}

void deactivate(LV2_Handle) noexcept {}

void cleanup(LV2_Handle handle) noexcept
{
    delete static_cast<Lv2Plugin*>(handle);
}

const void* extensionData(const char*) noexcept
{
    return nullptr;
}

// Today's URI, for projects saved with the framework's client: patch messages and its state string.
namespace legacy
{
Lv2LegacyPlugin& pluginOf(LV2_Handle handle) noexcept
{
    return *static_cast<Lv2LegacyPlugin*>(handle);
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return nullptr;
    try
    {
        return Lv2LegacyPlugin::create(sampleRate, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) noexcept
{
    pluginOf(handle).connectPort(port, data);
}

void activate(LV2_Handle handle) noexcept
{
    try
    {
        pluginOf(handle).activate();
    }
    catch (...)
    {
        // Without the memory for its blocks the engine passes them through untouched.
    }
}

void run(LV2_Handle handle, uint32_t numFrames) noexcept
{
    pluginOf(handle).run(numFrames);
}

void cleanup(LV2_Handle handle) noexcept
{
    delete static_cast<Lv2LegacyPlugin*>(handle);
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) noexcept
{
    try
    {
        return pluginOf(handle).save(store, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t, const LV2_Feature* const*) noexcept
{
    try
    {
        return pluginOf(handle).restore(retrieve, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface stateInterface{save, restore};

const void* extensionData(const char* uri) noexcept
{
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}
} // namespace legacy

const LV2_Descriptor stereoDescriptor{stereoUri, instantiate<2>, connectPort, activate,
                                      run,       deactivate,     cleanup,     extensionData};
const LV2_Descriptor monoDescriptor{monoUri, instantiate<1>, connectPort, activate,
                                    run,     deactivate,     cleanup,     extensionData};
const LV2_Descriptor legacyDescriptor{legacyUri,        legacy::instantiate,  legacy::connectPort,
                                      legacy::activate, legacy::run,          deactivate,
                                      legacy::cleanup,  legacy::extensionData};
} // namespace
} // namespace corvath::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    switch (index)
    {
        case 0:
            return &corvath::lv2::stereoDescriptor;
        case 1:
            return &corvath::lv2::monoDescriptor;
        case 2:
            return &corvath::lv2::legacyDescriptor;
        default:
            return nullptr;
    }
}
