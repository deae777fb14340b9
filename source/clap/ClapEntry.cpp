// The library's face to a CLAP host, and all of it: the exported entry, its plug-in factory, and every
// C table a host calls on an instance (the plug-in's own calls and each extension it offers). Each
// entry only finds the instance and forwards; no exception may cross into the host, so the entries
// that can reach the framework's allocations catch everything. Only this unit knows every other
// one of the front end; none of them includes it.
#include "clap/ClapDescriptors.h"
#include "clap/ClapEditor.h"
#include "clap/ClapPlugin.h"

#include <JuceHeader.h>

#include <clap/entry.h>
#include <clap/ext/latency.h>
#include <clap/plugin-factory.h>

#include <cstring>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace corvath::clap
{
namespace
{
ClapPlugin& self(const clap_plugin_t* plugin)
{
    return ClapPlugin::from(plugin);
}

ClapEditor& editorOf(const clap_plugin_t* plugin)
{
    return self(plugin).editor();
}

template <typename Call> auto guarded(Call&& call, decltype(call()) onFailure) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return onFailure;
    }
}

//==============================================================================
// clap.params
uint32_t parameterCount(const clap_plugin_t*)
{
    return static_cast<uint32_t>(numParameters);
}

bool parameterInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
{
    return info != nullptr && self(plugin).parameterInfo(index, *info);
}

bool parameterValue(const clap_plugin_t* plugin, clap_id id, double* value)
{
    return value != nullptr && self(plugin).parameterValue(id, *value);
}

bool valueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size)
{
    return guarded([&] { return self(plugin).valueToText(id, value, display, size); }, false);
}

bool textToValue(const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
{
    return value != nullptr && guarded([&] { return self(plugin).textToValue(id, display, *value); }, false);
}

void flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
{
    self(plugin).flush(in, out);
}

const clap_plugin_params_t paramsExtension{parameterCount, parameterInfo, parameterValue,
                                           valueToText,    textToValue,   flush};

//==============================================================================
// clap.state
bool saveState(const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    return stream != nullptr && guarded([&] { return self(plugin).saveState(*stream); }, false);
}

bool loadState(const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    return stream != nullptr && guarded([&] { return self(plugin).loadState(*stream); }, false);
}

const clap_plugin_state_t stateExtension{saveState, loadState};

//==============================================================================
// clap.audio-ports: one main input and one main output, mono or stereo by the descriptor.
uint32_t audioPortCount(const clap_plugin_t*, bool)
{
    return 1;
}

bool audioPortInfo(const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    return info != nullptr && self(plugin).audioPortInfo(index, isInput, *info);
}

const clap_plugin_audio_ports_t audioPortsExtension{audioPortCount, audioPortInfo};

//==============================================================================
// clap.latency: the shaping looks at no future sample.
uint32_t latency(const clap_plugin_t*)
{
    return 0;
}

const clap_plugin_latency_t latencyExtension{latency};

//==============================================================================
// clap.gui
bool isApiSupported(const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    return editorOf(plugin).isApiSupported(api, isFloating);
}

bool preferredApi(const clap_plugin_t*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = ClapEditor::windowApi();
    *isFloating = false;
    return true;
}

bool createWindow(const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    return guarded([&] { return editorOf(plugin).create(api, isFloating); }, false);
}

void destroyWindow(const clap_plugin_t* plugin)
{
    editorOf(plugin).destroy();
}

// The window is drawn for one size and one scale; the host's scale is left to the framework,
// which reads the display's.
bool setScale(const clap_plugin_t*, double)
{
    return false;
}

bool windowSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    return width != nullptr && height != nullptr && editorOf(plugin).size(*width, *height);
}

bool canResize(const clap_plugin_t*)
{
    return false;
}

bool resizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*)
{
    return false;
}

// A fixed size: whatever the host proposes, the answer is the window's own.
bool adjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    return windowSize(plugin, width, height);
}

bool setSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height)
{
    uint32_t ownWidth = 0, ownHeight = 0;
    return editorOf(plugin).size(ownWidth, ownHeight) && width == ownWidth && height == ownHeight;
}

bool setParent(const clap_plugin_t* plugin, const clap_window_t* window)
{
    return window != nullptr && editorOf(plugin).setParent(*window);
}

bool setTransient(const clap_plugin_t*, const clap_window_t*)
{
    return false;
}

void suggestTitle(const clap_plugin_t*, const char*) {}

bool showWindow(const clap_plugin_t* plugin)
{
    return editorOf(plugin).show();
}

bool hideWindow(const clap_plugin_t* plugin)
{
    return editorOf(plugin).hide();
}

const clap_plugin_gui_t guiExtension{isApiSupported, preferredApi, createWindow, destroyWindow, setScale,
                                     windowSize,     canResize,    resizeHints,  adjustSize,    setSize,
                                     setParent,      setTransient, suggestTitle, showWindow,    hideWindow};

//==============================================================================
// clap.timer-support: the host's timer pumps the framework's messages on Linux.
void onTimer(const clap_plugin_t* plugin, clap_id timer)
{
    editorOf(plugin).onTimer(timer);
}

const clap_plugin_timer_support_t timerSupportExtension{onTimer};

//==============================================================================
// The plug-in's own calls.
const void* findExtension(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupportExtension;
    return nullptr;
}

bool init(const clap_plugin_t* plugin)
{
    return guarded([&] { return self(plugin).init(); }, false);
}

void destroy(const clap_plugin_t* plugin)
{
    delete &self(plugin);
}

bool activate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t maxFrames)
{
    return guarded([&] { return self(plugin).activate(sampleRate, maxFrames); }, false);
}

void deactivate(const clap_plugin_t* plugin)
{
    self(plugin).deactivate();
}

bool startProcessing(const clap_plugin_t* plugin)
{
    return self(plugin).startProcessing();
}

void stopProcessing(const clap_plugin_t* plugin)
{
    self(plugin).stopProcessing();
}

void reset(const clap_plugin_t* plugin)
{
    self(plugin).reset();
}

clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process)
{
    return process != nullptr ? self(plugin).process(*process) : CLAP_PROCESS_ERROR;
}

const void* extension(const clap_plugin_t*, const char* id)
{
    return findExtension(id);
}

void onMainThread(const clap_plugin_t*) {}
//==============================================================================
// The table every instance is made with.
clap_plugin_t pluginCallbacks()
{
    clap_plugin_t callbacks{};
    callbacks.init = init;
    callbacks.destroy = destroy;
    callbacks.activate = activate;
    callbacks.deactivate = deactivate;
    callbacks.start_processing = startProcessing;
    callbacks.stop_processing = stopProcessing;
    callbacks.reset = reset;
    callbacks.process = process;
    callbacks.get_extension = extension;
    callbacks.on_main_thread = onMainThread;
    return callbacks;
}

//==============================================================================
// The factory: the two descriptors, and an instance of either.
uint32_t pluginCount(const clap_plugin_factory_t*)
{
    return numDescriptors;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
    return descriptorAt(index);
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    const auto* descriptor = findDescriptor(pluginId);
    if (host == nullptr || descriptor == nullptr || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    try
    {
        return (new ClapPlugin(*host, *descriptor, pluginCallbacks()))->clapPlugin();
    }
    catch (...)
    {
        return nullptr;
    }
}

const clap_plugin_factory_t factory{pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char*)
{
#if JUCE_WINDOWS
    // The framework registers its window classes with the module they live in: this library's,
    // not the host program's.
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&clap_entry), &module))
        juce::Process::setCurrentModuleInstanceHandle(module);
#endif
    return true;
}

void entryDeinit() {}

const void* entryFactory(const char* factoryId)
{
    return factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace
} // namespace corvath::clap

//==============================================================================
// The one symbol the library exports.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT, corvath::clap::entryInit, corvath::clap::entryDeinit, corvath::clap::entryFactory};
