/*
 * Loads a CLAP plug-in library and drives one of its plug-ins the way a host would, so tests can
 * check parameters, events, audio, state and timers. LoadedClap opens the library, initialises its
 * entry and fetches the factory. ClapInstance asks that factory for a plug-in, passing TestHost's
 * clap_host_t, whose host_data points back at the TestHost so the static extension callbacks can
 * reach its counters and timer list. InputEvents and OutputEvents give the plug-in C callback
 * tables whose ctx points back at the C++ object. A LoadedClap and its TestHost must outlive every
 * ClapInstance made with them, because destroying the plug-in still calls into the library.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace corvath::clap::test
{
namespace
{
// RTLD_NOW resolves every symbol at load time, so a missing symbol makes this call fail instead of
// a later one, and RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
void* openLibrary(const std::string& path)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

// Returns null when the name is absent, which the constructor turns into an exception.
void* findSymbol(void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void closeLibrary(void* library)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}
} // namespace

LoadedClap::LoadedClap(const std::string& path)
{
    library = openLibrary(path);
    if (library == nullptr)
        throw std::runtime_error("cannot load " + path);
    // clap_entry is a data symbol, so the symbol's address is the entry struct itself.
    pluginEntry = static_cast<const clap_plugin_entry_t*>(findSymbol(library, "clap_entry"));
    // CLAP requires init to succeed before get_factory is called, so the factory is only asked for
    // after this check.
    if (pluginEntry == nullptr || !pluginEntry->init(path.c_str()))
        throw std::runtime_error("no usable clap_entry in " + path);
    pluginFactory =
        static_cast<const clap_plugin_factory_t*>(pluginEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
        throw std::runtime_error("no plug-in factory in " + path);
}

LoadedClap::~LoadedClap()
{
    // deinit has to run before the library is unloaded, because its code lives in that library.
    pluginEntry->deinit();
    closeLibrary(library);
}

//==============================================================================
void InputEvents::setValue(uint32_t time, clap_id parameter, double value)
{
    clap_event_param_value_t event{};
    // The header fields are size, time, event space, type and flags, with no flags set.
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = parameter;
    // In CLAP, -1 in the note, port, channel and key fields means the value applies to all of
    // them.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    values.push_back(event);
}

void InputEvents::add(const clap_event_header_t& header)
{
    clap_event_param_value_t event{};
    // Every stored slot has the size of a parameter-value event, so get can index a plain vector.
    // A larger event is cut to that size, and a smaller one, such as a gesture event, keeps zeros
    // after its own fields.
    std::memcpy(&event, &header, std::min<size_t>(header.size, sizeof(event)));
    values.push_back(event);
}

uint32_t InputEvents::size(const clap_input_events_t* list)
{
    // ctx is the owning InputEvents, as set by list().
    return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->values.size());
}

const clap_event_header_t* InputEvents::get(const clap_input_events_t* list, uint32_t index)
{
    const auto& values = static_cast<const InputEvents*>(list->ctx)->values;
    // An index past the end gives null.
    return index < values.size() ? &values[index].header : nullptr;
}

// Every event is recorded with its type. Parameter-value events also keep their parameter and
// value, and gesture events keep their parameter. Any other kind keeps CLAP_INVALID_ID and 0.
bool OutputEvents::tryPush(const clap_output_events_t* list, const clap_event_header_t* event)
{
    auto& sent = static_cast<OutputEvents*>(list->ctx)->sent;
    SentEvent received;
    received.type = event->type;
    if (event->type == CLAP_EVENT_PARAM_VALUE)
    {
        const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
        received.parameter = value->param_id;
        received.value = value->value;
    }
    else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
    {
        received.parameter = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
    }
    sent.push_back(received);
    // Always accepting means the plug-in never sees a full queue.
    return true;
}

//==============================================================================
TestHost::TestHost(bool withTimers) : offersTimers(withTimers)
{
    clapHost.clap_version = CLAP_VERSION;
    clapHost.host_data = this;
    clapHost.name = "Corvath CLAP test host";
    clapHost.vendor = "Tamsinor";
    clapHost.url = "";
    clapHost.version = "1";
    clapHost.get_extension = extension;
    // The restart, process and callback requests are ignored, because tests drive every call
    // themselves.
    clapHost.request_restart = [](const clap_host_t*) {};
    clapHost.request_process = [](const clap_host_t*) {};
    clapHost.request_callback = [](const clap_host_t*) {};
}

TestHost& TestHost::self(const clap_host_t* host)
{
    return *static_cast<TestHost*>(host->host_data);
}

const void* TestHost::extension(const clap_host_t* host, const char* id)
{
    // The tables are function-local statics shared by every TestHost, so each callback finds its
    // own host through self(h). The main thread is the one that constructed the TestHost, and any
    // other thread counts as the audio thread.
    static const clap_host_thread_check_t threadCheck{
        [](const clap_host_t* h) { return std::this_thread::get_id() == self(h).mainThread; },
        [](const clap_host_t* h) { return std::this_thread::get_id() != self(h).mainThread; }};
    static const clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags)
                                           {
                                               // Only rescans that include the values flag are
                                               // counted.
                                               if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                                                   ++self(h).valueRescans;
                                           },
                                           [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                           [](const clap_host_t* h) { ++self(h).flushRequests; }};
    static const clap_host_state_t state{[](const clap_host_t* h) { ++self(h).dirtyMarks; }};
    static const clap_host_timer_support_t timerSupport{
        [](const clap_host_t* h, uint32_t, clap_id* newTimer)
        {
            auto& registered = self(h).timers;
            *newTimer = static_cast<clap_id>(registered.size() + 1);
            registered.push_back(*newTimer);
            return true;
        },
        [](const clap_host_t* h, clap_id unregistered)
        {
            auto& registered = self(h).timers;
            // Erases the first match; an id that was never registered gives false.
            for (auto it = registered.begin(); it != registered.end(); ++it)
                if (*it == unregistered)
                {
                    registered.erase(it);
                    return true;
                }
            return false;
        }};

    // offersNothing is checked first, so it overrides every id, timers included.
    if (self(host).offersNothing)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheck;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &state;
    // Timer support is offered only when the host was built with timers.
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && self(host).offersTimers)
        return &timerSupport;
    return nullptr;
}

void TestHost::fireTimers(const clap_plugin_t& plugin) const
{
    const auto* support = static_cast<const clap_plugin_timer_support_t*>(
        plugin.get_extension(&plugin, CLAP_EXT_TIMER_SUPPORT));
    if (support == nullptr)
        return;
    // Each call fires each registered timer once, in registration order; a plug-in without timer
    // support is left alone.
    for (const auto timer : timers)
        support->on_timer(&plugin, timer);
}

//==============================================================================
ClapInstance::ClapInstance(const LoadedClap& library, TestHost& host, const char* pluginId)
{
    instance = library.factory().create_plugin(&library.factory(), host.host(), pluginId);
    if (instance == nullptr)
        throw std::runtime_error(std::string("the factory made no ") + pluginId);
    // A failed init destroys the plug-in before throwing, since the destructor never runs for a
    // half-built object.
    if (!instance->init(instance))
    {
        instance->destroy(instance);
        throw std::runtime_error(std::string("init failed for ") + pluginId);
    }
}

ClapInstance::~ClapInstance()
{
    // CLAP requires an active plug-in to be stopped and deactivated before it is destroyed.
    deactivate();
    instance->destroy(instance);
}

double ClapInstance::value(clap_id parameter) const
{
    double result = 0.0;
    if (!params().get_value(instance, parameter, &result))
        throw std::runtime_error("no value for parameter " + std::to_string(parameter));
    return result;
}

void ClapInstance::flush(const InputEvents& events, OutputEvents* out) const
{
    OutputEvents ignored;
    // The plug-in always gets a valid output list; without out, its events go into a local list
    // that is thrown away.
    params().flush(instance, events.list(), out != nullptr ? out->list() : ignored.list());
}

bool ClapInstance::activate(double sampleRate, uint32_t maxFrames)
{
    // The minimum frame count is fixed at 1. The instance counts as active only if both activate
    // and start_processing succeed.
    active = instance->activate(instance, sampleRate, 1, maxFrames) && instance->start_processing(instance);
    return active;
}

void ClapInstance::deactivate()
{
    if (!active)
        return;
    instance->stop_processing(instance);
    instance->deactivate(instance);
    active = false;
}

clap_process_status ClapInstance::process(std::vector<std::vector<float>>& audio, uint32_t start,
                                          uint32_t frames, const InputEvents& events, OutputEvents* out,
                                          bool inPlace) const
{
    std::vector<float*> inputs, outputs;
    std::vector<std::vector<float>> separate;
    for (auto& channel : audio)
    {
        // Pointers are offset by start. For example, with start 64 and frames 32, each channel's
        // samples [64, 96) are read and then replaced.
        inputs.push_back(channel.data() + start);
        if (inPlace)
            outputs.push_back(channel.data() + start);
        else
        {
            separate.emplace_back(frames, 0.0f);
            // Reallocating separate moves the inner vectors, which keeps their heap buffers, so
            // pointers already taken stay valid.
            outputs.push_back(separate.back().data());
        }
    }
    const auto channels = static_cast<uint32_t>(audio.size());
    // All channels form one port, with constant mask 0 and latency 0.
    clap_audio_buffer_t input{inputs.data(), nullptr, channels, 0, 0};
    clap_audio_buffer_t output{outputs.data(), nullptr, channels, 0, 0};
    OutputEvents ignored;

    clap_process_t call{};
    // Using start as steady_time makes successive calls over one buffer look continuous to the
    // plug-in.
    call.steady_time = static_cast<int64_t>(start);
    call.frames_count = frames;
    call.audio_inputs = &input;
    call.audio_outputs = &output;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = 1;
    call.in_events = events.list();
    call.out_events = out != nullptr ? out->list() : ignored.list();
    const auto status = instance->process(instance, &call);

    // When not in place, the plug-in wrote into the separate buffers, so their frames are copied
    // back over the input range.
    if (!inPlace)
        for (size_t channel = 0; channel < audio.size(); ++channel)
            std::copy(separate[channel].begin(), separate[channel].end(), audio[channel].begin() + start);
    return status;
}

std::vector<uint8_t> ClapInstance::saveState() const
{
    std::vector<uint8_t> bytes;
    clap_ostream_t stream{&bytes,
                          [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
                          {
                              auto& out = *static_cast<std::vector<uint8_t>*>(s->ctx);
                              const auto* data = static_cast<const uint8_t*>(buffer);
                              out.insert(out.end(), data, data + size);
                              // Reporting the full size tells the plug-in every byte was taken, so
                              // it never has to retry.
                              return static_cast<int64_t>(size);
                          }};
    if (!state().save(instance, &stream))
        throw std::runtime_error("the plug-in saved no state");
    return bytes;
}

bool ClapInstance::loadState(const std::vector<uint8_t>& bytes, size_t chunkSize) const
{
    struct Reader
    {
        const std::vector<uint8_t>& bytes;
        size_t chunkSize;
        size_t position = 0;
    } reader{bytes, chunkSize};
    clap_istream_t stream{&reader,
                          [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
                          {
                              auto& r = *static_cast<Reader*>(s->ctx);
                              // Each read returns the smallest of the requested size, chunkSize
                              // and the bytes left. For example, 10000 bytes with chunkSize 4096
                              // come back as 4096, 4096 and 1808, then 0, which CLAP treats as the
                              // end of the stream. With a chunkSize of 0, every read returns 0.
                              const auto count = std::min<size_t>(
                                  {static_cast<size_t>(size), r.chunkSize, r.bytes.size() - r.position});
                              if (count > 0)
                                  std::memcpy(buffer, r.bytes.data() + r.position, count);
                              r.position += count;
                              return static_cast<int64_t>(count);
                          }};
    return state().load(instance, &stream);
}
} // namespace corvath::clap::test
