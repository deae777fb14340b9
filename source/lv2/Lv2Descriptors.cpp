// The entry point LV2 hosts look up: one descriptor per plug-in of the bundle. Nothing here may
// let an exception reach the host: a failed instantiation returns null, as LV2 asks.

#include "lv2/Lv2LegacyPlugin.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2PortLayout.h"

#include <cmath>
#include <cstring>

namespace corvath::lv2
{
namespace
{
// The calls both plug-in classes answer alike, written once for each.
template <typename Plugin> Plugin& pluginOf(LV2_Handle handle) noexcept
{
    // The handle is the pointer that the matching instantiate returned, so its type must agree
    // with the descriptor it came through.
    return *static_cast<Plugin*>(handle);
}

template <typename Plugin> void connectPort(LV2_Handle handle, uint32_t port, void* data) noexcept
{
    pluginOf<Plugin>(handle).connectPort(port, data);
}

template <typename Plugin> void activate(LV2_Handle handle) noexcept
{
    try
    {
        pluginOf<Plugin>(handle).activate();
    }
    catch (...)
    {
        // Without the memory for its blocks the engine passes them through untouched.
    }
}

template <typename Plugin> void run(LV2_Handle handle, uint32_t numFrames) noexcept
{
    pluginOf<Plugin>(handle).run(numFrames);
}

// Nothing needs undoing, because activate's work is kept until cleanup deletes the plug-in.
void deactivate(LV2_Handle) noexcept {}

template <typename Plugin> void cleanup(LV2_Handle handle) noexcept
{
    // Deleted as the same class the descriptor's instantiate made, so the right destructor runs.
    delete static_cast<Plugin*>(handle);
}

bool isUsableRate(double sampleRate) noexcept
{
    // Rejects zero, negative and infinite rates; a NaN rate fails the first comparison, so it is
    // rejected too.
    return sampleRate > 0.0 && std::isfinite(sampleRate);
}

// Instantiated with 2 for the stereo descriptor and 1 for the mono one; the channel count is the
// only difference between them.
template <int numChannels>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept
{
    if (!isUsableRate(sampleRate))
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

// The stereo and mono plug-ins answer no extension URI.
const void* extensionData(const char*) noexcept
{
    return nullptr;
}

// Today's URI, for projects saved with the framework's client: patch messages and its state string.
namespace legacy
{
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept
{
    if (!isUsableRate(sampleRate))
        return nullptr;
    try
    {
        // The host owns the released pointer until it calls cleanup<Lv2LegacyPlugin>.
        return Lv2LegacyPlugin::create(sampleRate, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) noexcept
{
    try
    {
        return pluginOf<Lv2LegacyPlugin>(handle).save(store, state);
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
        return pluginOf<Lv2LegacyPlugin>(handle).restore(retrieve, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface stateInterface{save, restore};

const void* extensionData(const char* uri) noexcept
{
    // Only the state interface is offered; any other URI gets null, as LV2 expects for an
    // unsupported extension.
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}
} // namespace legacy

// Fields follow LV2_Descriptor's order: URI, instantiate, connect_port, activate, run, deactivate,
// cleanup, extension_data.
const LV2_Descriptor stereoDescriptor{stereoUri,           instantiate<2>, connectPort<Lv2Plugin>,
                                      activate<Lv2Plugin>, run<Lv2Plugin>, deactivate,
                                      cleanup<Lv2Plugin>,  extensionData};
const LV2_Descriptor monoDescriptor{
    monoUri,        instantiate<1>, connectPort<Lv2Plugin>, activate<Lv2Plugin>,
    run<Lv2Plugin>, deactivate,     cleanup<Lv2Plugin>,     extensionData};
const LV2_Descriptor legacyDescriptor{legacyUri,
                                      legacy::instantiate,
                                      connectPort<Lv2LegacyPlugin>,
                                      activate<Lv2LegacyPlugin>,
                                      run<Lv2LegacyPlugin>,
                                      deactivate,
                                      cleanup<Lv2LegacyPlugin>,
                                      legacy::extensionData};
} // namespace
} // namespace corvath::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Hosts ask with 0, 1, 2 and so on until they get null, so the indices must stay contiguous.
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
