#pragma once

// A small CLAP host of the tests: it loads the built .clap the way hosts do (the library, its
// clap_entry, the plug-in factory, the extensions) and offers the host side of the extensions the
// plug-in uses. Plain C++ over the CLAP headers: the framework is not in this part.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvath::clap::test
{
/** The loaded library and its initialised entry; deinitialised and unloaded on destruction. */
class LoadedClap
{
public:
    explicit LoadedClap(const std::string& path);
    ~LoadedClap();
    LoadedClap(const LoadedClap&) = delete;
    LoadedClap& operator=(const LoadedClap&) = delete;

    const clap_plugin_entry_t& entry() const { return *pluginEntry; }
    const clap_plugin_factory_t& factory() const { return *pluginFactory; }

private:
    void* library = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

/** The events of one process or flush call, in time order as CLAP requires. */
class InputEvents
{
public:
    void setValue(uint32_t time, clap_id parameter, double value);
    void add(const clap_event_header_t& header);
    /** The list as the plug-in reads it; it points at this object wherever it has been moved. */
    const clap_input_events_t* list() const
    {
        events = {const_cast<InputEvents*>(this), size, get};
        return &events;
    }

private:
    static uint32_t size(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index);

    std::vector<clap_event_param_value_t> values;
    mutable clap_input_events_t events{};
};

/** What the plug-in sends out: the kinds and parameters of its events, with the values sent. */
struct SentEvent
{
    uint16_t type = 0;
    clap_id parameter = CLAP_INVALID_ID;
    double value = 0.0;
};

class OutputEvents
{
public:
    const clap_output_events_t* list() const
    {
        events = {const_cast<OutputEvents*>(this), tryPush};
        return &events;
    }
    std::vector<SentEvent> sent;

private:
    static bool tryPush(const clap_output_events_t* list, const clap_event_header_t* event);
    mutable clap_output_events_t events{};
};

/** The host side: its identity, the extensions it offers, and what the plug-in asked of it. */
class TestHost
{
public:
    /** withTimers: whether clap.timer-support is offered. */
    explicit TestHost(bool withTimers = true);

    const clap_host_t* host() const { return &clapHost; }
    /** From now on the host answers every extension id with nothing, as CLAP allows. */
    void offerNoExtensions() { offersNothing = true; }
    /** From now on the host has no get_extension at all, as some early hosts had. */
    void dropExtensionLookup() { clapHost.get_extension = nullptr; }
    /** Calls the plug-in's on_timer for each registered timer. */
    void fireTimers(const clap_plugin_t& plugin) const;

    // The window's changes may ask from the framework's message thread.
    std::atomic<int> flushRequests{0};
    std::atomic<int> valueRescans{0};
    std::atomic<int> dirtyMarks{0};
    std::vector<clap_id> timers;

private:
    static const void* extension(const clap_host_t* host, const char* id);
    static TestHost& self(const clap_host_t* host);

    bool offersTimers;
    bool offersNothing = false;
    std::thread::id mainThread = std::this_thread::get_id();
    clap_host_t clapHost{};
};

/** One plug-in made by the factory and initialised; destroyed with this object. */
class ClapInstance
{
public:
    ClapInstance(const LoadedClap& library, TestHost& host, const char* pluginId);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_t& plugin() const { return *instance; }
    template <typename Extension> const Extension& extension(const char* id) const
    {
        const auto* found = static_cast<const Extension*>(instance->get_extension(instance, id));
        if (found == nullptr)
            throw std::runtime_error(std::string("the plug-in offers no ") + id);
        return *found;
    }

    const clap_plugin_params_t& params() const { return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
    const clap_plugin_state_t& state() const { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }

    double value(clap_id parameter) const;
    void flush(const InputEvents& events, OutputEvents* out = nullptr) const;
    bool activate(double sampleRate, uint32_t maxFrames);
    void deactivate();

    /**
        Processes frames [start, start + frames) of audio (one vector per channel) in one process
        call with the given events, the result replacing the input. With inPlace the input and
        output share memory, as the plug-in's in-place pair allows; otherwise they are apart.
    */
    clap_process_status process(std::vector<std::vector<float>>& audio, uint32_t start, uint32_t frames,
                                const InputEvents& events, OutputEvents* out = nullptr,
                                bool inPlace = true) const;

    std::vector<uint8_t> saveState() const;
    /** Feeds the bytes to the plug-in in pieces of at most chunkSize bytes, as hosts may. */
    bool loadState(const std::vector<uint8_t>& bytes, size_t chunkSize = 4096) const;

private:
    const clap_plugin_t* instance = nullptr;
    bool active = false;
};
} // namespace corvath::clap::test
