#pragma once

#include "lv2/Lv2ProcessorRunner.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <optional>

namespace corvath::lv2
{
/**
    The plug-in under the URI of the framework's LV2 client, kept for projects saved with it: the
    same stereo ports, symbols and required features, the five parameters as properties carried by
    patch:Set messages on the "in" port, and the state saved as that client's state string. It
    answers patch:Get and tells the host the values a restore brought on its "out" port.

    Its ports are numbered by olderProjectsPort::Port (lv2/Lv2PortLayout.h), written with the TTL
    that describes them from one list.
*/
class Lv2OlderProjectsPlugin
{
public:
    /** Null when the host lacks the URID map, which this plug-in has always required. */
    static std::unique_ptr<Lv2OlderProjectsPlugin> create(double sampleRate,
                                                          const LV2_Feature* const* features);

    void connectPort(uint32_t port, void* data) noexcept;
    void activate();
    void run(uint32_t numFrames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    Lv2OlderProjectsPlugin(double sampleRate, const LV2_Feature* const* features, const LV2_URID_Map& map);

private:
    struct Urids
    {
        explicit Urids(const LV2_URID_Map& map);
        LV2_URID atomFloat, atomDouble, atomInt, atomLong, atomBool, atomUrid, atomString, atomObject,
            atomBlank, patchSet, patchGet, patchProperty, patchValue, stateString, program;
        std::array<LV2_URID, numParameters> parameters;
    };

    void readMessages() noexcept;
    void readMessage(const LV2_Atom_Object& message) noexcept;
    std::optional<size_t> parameterOf(const LV2_Atom* property) const noexcept;
    std::optional<float> numberIn(const LV2_Atom* value) const noexcept;
    void writeReplies() noexcept;
    void copyParameterValuesIntoTree();

    Lv2ProcessorRunner runner;
    Urids urids;
    LV2_Atom_Forge forge{};
    // The parameters' current values, looked up once instead of by name on the audio thread.
    std::array<std::atomic<float>*, numParameters> parameterValues{};

    const LV2_Atom_Sequence* messagesIn = nullptr;
    LV2_Atom_Sequence* messagesOut = nullptr;
    float* latencyOut = nullptr;
    const float* enabledIn = nullptr;

    // One bit per parameter whose value the host should be told on the next run.
    uint32_t pendingReplies = 0;
    // Set by a restore, on another thread than run(): every value goes out on the next run.
    std::atomic<bool> restoredSinceLastRun{false};
};
} // namespace corvath::lv2
