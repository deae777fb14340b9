#pragma once

#include "Parameters.h"
#include "clap/ClapDescriptors.h"
#include "clap/ClapEditor.h"
#include "clap/ClapHostExtensions.h"
#include "clap/EditorChangeQueue.h"

#include <JuceHeader.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <memory>

namespace corvath::clap
{
/**
    One instance of the plug-in as a CLAP host holds it: the product's processor, unchanged, behind
    the calls CLAP defines. It only turns the host's events into parameter changes and its buffers
    into processBlock calls; everything the plug-in does is the processor's.

    Threads follow CLAP's contract: lifecycle, state, parameter info and window calls come on the
    main thread (checked with the host's thread-check where it offers one), process() and an
    active flush() on the audio thread.

    The C tables a host calls live elsewhere and are handed in: each of their entries finds the
    instance through plugin_data and forwards here, so the instance never needs to know them.
*/
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    ClapPlugin(const clap_host_t& host, const clap_plugin_descriptor_t& descriptor,
               const clap_plugin_t& callbacks);
    ~ClapPlugin() override;

    /** The C face handed to the host; its plugin_data points back here. */
    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    static ClapPlugin& from(const clap_plugin_t* plugin) noexcept;

    bool init();
    bool activate(double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process_t& process) noexcept;

    // clap.params
    bool parameterInfo(uint32_t index, clap_param_info_t& info) const;
    bool parameterValue(clap_id id, double& value) const;
    bool valueToText(clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue(clap_id id, const char* display, double& value) const;
    void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

    // clap.state
    bool saveState(const clap_ostream_t& stream);
    bool loadState(const clap_istream_t& stream);

    // clap.audio-ports
    bool audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info_t& info) const;

    /** The window, for clap.gui and clap.timer-support. */
    ClapEditor& editor() noexcept { return *window; }

private:
    void applyParameterEvents(const clap_input_events_t* in, uint32_t firstEvent, uint32_t endEvent) noexcept;
    void applyParameterEvent(const clap_event_header_t& header) noexcept;
    void renderFrames(float* const* channels, uint32_t start, uint32_t end) noexcept;
    void sendEditorChanges(const clap_output_events_t* out) noexcept;
    bool buffersFit(const clap_process_t& process) const noexcept;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void queueEditorChange(const EditorChange& change);
    bool isApplyingHostValue() const noexcept;

    /**
        Marks the calling thread as applying a value that came from the host, for as long as it
        lives, so the processor's notification of it is not sent back to the host as if the window
        had made it. Plain thread ids, not thread_local: a library's thread-local storage may be
        allocated on a thread's first use, and that first use can be the audio thread's.
    */
    class HostValueScope
    {
    public:
        explicit HostValueScope(std::atomic<juce::Thread::ThreadID>& slotToUse) noexcept : slot(slotToUse)
        {
            slot.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
        }
        ~HostValueScope() { slot.store(nullptr, std::memory_order_release); }
        HostValueScope(const HostValueScope&) = delete;
        HostValueScope& operator=(const HostValueScope&) = delete;

    private:
        std::atomic<juce::Thread::ThreadID>& slot;
    };

    ClapHostExtensions host;
    const ChannelLayout layout;
    clap_plugin_t plugin{};

    // Keeps the framework (its message manager, timers, fonts) alive as long as any instance lives.
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioProcessor> audioProcessor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters{};
    std::unique_ptr<ClapEditor> window;
    juce::MidiBuffer noMidi;

    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    EditorChangeQueue editorChanges;
    // process() and flush() apply the host's events on one thread at a time; a state load may run
    // on the main thread meanwhile, so it has a slot of its own.
    static constexpr size_t audioSlot = 0, mainSlot = 1;
    std::array<std::atomic<juce::Thread::ThreadID>, 2> hostValueThreads{};
};
} // namespace corvath::clap
