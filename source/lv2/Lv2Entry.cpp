// What the library exports: the entry points LV2 hosts look up, one descriptor per plug-in of the
// bundle and one for the plug-ins' window, with the C function tables behind them. Nothing here
// may let an exception reach the host: a plug-in or window that cannot be made returns null, as
// LV2 asks.

#include "lv2/Lv2Editor.h"
#include "lv2/Lv2HostFeatures.h"
#include "lv2/Lv2OlderProjectsPlugin.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2PortLayout.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace corvath::lv2
{
namespace
{
// ================================================================================================
// The plug-ins: the stereo and the mono one, and the one for older projects
// ================================================================================================

// The calls both plug-in classes answer alike, written once for each.
template <typename Plugin> Plugin& pluginOf(LV2_Handle handle) noexcept
{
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

void deactivate(LV2_Handle) noexcept {}

template <typename Plugin> void cleanup(LV2_Handle handle) noexcept
{
    delete static_cast<Plugin*>(handle);
}

bool isUsableRate(double sampleRate) noexcept
{
    return sampleRate > 0.0 && std::isfinite(sampleRate);
}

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

const void* extensionData(const char*) noexcept
{
    return nullptr;
}

// Today's URI, for projects saved with the framework's client: patch messages and its state string.
namespace olderProjects
{
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) noexcept
{
    if (!isUsableRate(sampleRate))
        return nullptr;
    try
    {
        return Lv2OlderProjectsPlugin::create(sampleRate, features).release();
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
        return pluginOf<Lv2OlderProjectsPlugin>(handle).save(store, state);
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
        return pluginOf<Lv2OlderProjectsPlugin>(handle).restore(retrieve, state);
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
} // namespace olderProjects

// ================================================================================================
// The window of the stereo and the mono plug-in
// ================================================================================================

namespace window
{
Lv2Editor& editorOf(LV2UI_Handle handle) noexcept
{
    return *static_cast<Lv2Editor*>(handle);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) noexcept
{
    // The window is made to be embedded. On its own it is a top-level window, and on an X server
    // without a window manager the framework's window code then asks for atoms that do not exist:
    // Xlib's default error handler ends the whole host. A host without ui:parent gets no UI.
    auto* parentWindow = const_cast<void*>(findFeature(features, LV2_UI__parent));
    if (parentWindow == nullptr)
        return nullptr;
    try
    {
        Lv2Editor::Host host;
        host.write = write;
        host.controller = controller;
        host.touch = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));
        auto editor = std::make_unique<Lv2Editor>(host);
        *widget = editor->show(parentWindow);
        return editor.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) noexcept
{
    delete static_cast<Lv2Editor*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format,
               const void* buffer) noexcept
{
    try
    {
        editorOf(handle).portEvent(port, bufferSize, format, buffer);
    }
    catch (...)
    {
        // The window shows the old value; the plug-in itself has the new one.
    }
}

int idle(LV2UI_Handle handle) noexcept
{
    try
    {
        return editorOf(handle).idle();
    }
    catch (...)
    {
        return 1;
    }
}

const LV2UI_Idle_Interface idleInterface{idle};

const void* extensionData(const char* uri) noexcept
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}
} // namespace window

// ================================================================================================
// The C function tables hosts call through
// ================================================================================================

const LV2_Descriptor stereoDescriptor{stereoUri,           instantiate<2>, connectPort<Lv2Plugin>,
                                      activate<Lv2Plugin>, run<Lv2Plugin>, deactivate,
                                      cleanup<Lv2Plugin>,  extensionData};
const LV2_Descriptor monoDescriptor{
    monoUri,        instantiate<1>, connectPort<Lv2Plugin>, activate<Lv2Plugin>,
    run<Lv2Plugin>, deactivate,     cleanup<Lv2Plugin>,     extensionData};
const LV2_Descriptor olderProjectsDescriptor{olderProjectsUri,
                                             olderProjects::instantiate,
                                             connectPort<Lv2OlderProjectsPlugin>,
                                             activate<Lv2OlderProjectsPlugin>,
                                             run<Lv2OlderProjectsPlugin>,
                                             deactivate,
                                             cleanup<Lv2OlderProjectsPlugin>,
                                             olderProjects::extensionData};

const LV2UI_Descriptor editorDescriptor{editorUri, window::instantiate, window::cleanup, window::portEvent,
                                        window::extensionData};
} // namespace
} // namespace corvath::lv2

// ================================================================================================
// What the library exports
// ================================================================================================

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    switch (index)
    {
        case 0:
            return &corvath::lv2::stereoDescriptor;
        case 1:
            return &corvath::lv2::monoDescriptor;
        case 2:
            return &corvath::lv2::olderProjectsDescriptor;
        default:
            return nullptr;
    }
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &corvath::lv2::editorDescriptor : nullptr;
}
