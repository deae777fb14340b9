#pragma once

#include "PluginProcessor.h"

#include <lv2/ui/ui.h>

#include <memory>

namespace corvath::lv2
{
/**
    The plug-in's window as an LV2 X11 UI of the mono and stereo plug-ins. It keeps a processor of
    its own as the model the editor binds to, never running audio: the host's port events set the
    model's parameters, and what the user changes goes back through the host's write function,
    with ui:touch around each gesture. So it works whether or not the host lets the UI reach the
    plug-in instance.
*/
class Lv2Editor : private juce::AudioProcessorListener
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        /** Null when the host offers no ui:touch: gestures are then not reported. */
        const LV2UI_Touch* touch = nullptr;
    };

    explicit Lv2Editor(const Host& host);
    ~Lv2Editor() override;

    /** Puts the window on screen inside the host's X11 window from ui:parent and returns it as
        the host's widget. */
    LV2UI_Widget show(void* parentWindow);
    /** A control port's new value (LV2's float protocol); anything else is ignored. */
    void portEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
    /** Delivers the window's pending events; called by the host's idle interface. */
    int idle();

    /** The editor, for tests that press its controls. */
    juce::AudioProcessorEditor& getEditor() noexcept { return *editor; }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void touch(int parameterIndex, bool grabbed);

    juce::ScopedJuceInitialiser_GUI framework;
    TarvikAudioProcessor model;
    const Host host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Set while a host value is applied to the model, so that it is not written back to the host.
    bool applyingHostValue = false;
};
} // namespace corvath::lv2
