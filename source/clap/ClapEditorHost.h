#pragma once

#include <JuceHeader.h>

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <memory>

namespace corvath::clap
{
class ClapPlugin;
class MessageLoop;

/**
    The plug-in's window inside a host's: the editor, fixed at its own size, made a child of the
    window the host gives (an X11 window on Linux, a Win32 one on Windows). Only embedded windows
    are offered; a floating one would need a window of our own that hosts place themselves.
*/
class ClapEditorHost
{
public:
    explicit ClapEditorHost(ClapPlugin& owner);
    ~ClapEditorHost();

    bool isApiSupported(const char* api, bool isFloating) const;
    bool create(const char* api, bool isFloating);
    void destroy();
    bool size(uint32_t& width, uint32_t& height) const;
    bool setParent(const clap_window_t& window);
    bool show();
    bool hide();
    void onTimer(clap_id timer);

private:
    ClapPlugin& owner;
    std::unique_ptr<MessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The clap.gui table. */
const clap_plugin_gui_t& guiExtension();
/** The clap.timer-support table: the host's timer pumps the framework's messages on Linux. */
const clap_plugin_timer_support_t& timerSupportExtension();
} // namespace corvath::clap
