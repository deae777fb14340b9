// The library's one exported symbol: the CLAP entry, its plug-in factory, and the two
// descriptors it lists.
#include "clap/ClapCallbacks.h"
#include "clap/ClapDescriptors.h"
#include "clap/ClapPlugin.h"

#include <JuceHeader.h>

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace
{
using corvath::clap::ClapPlugin;

uint32_t pluginCount(const clap_plugin_factory_t*)
{
    return corvath::clap::numDescriptors;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
    return corvath::clap::descriptorAt(index);
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    const auto* descriptor = corvath::clap::findDescriptor(pluginId);
    if (host == nullptr || descriptor == nullptr || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    try
    {
        return (new ClapPlugin(*host, *descriptor, corvath::clap::pluginCallbacks()))->clapPlugin();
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

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{CLAP_VERSION_INIT, entryInit, entryDeinit,
                                                            entryFactory};
