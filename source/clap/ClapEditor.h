#pragma once

#include "clap/ClapHostExtensions.h"

#include <JuceHeader.h>

#include <clap/ext/gui.h>

#include <memory>

namespace corvath::clap
{
class ClapMessageLoop;

/**
    The plug-in's window inside a host's: the processor's editor, fixed at its own size, made a
    child of the window the host gives (an X11 window on Linux, a Win32 one on Windows). Only
    embedded windows are offered; a floating one would need a window of our own that hosts place
    themselves.
*/
class ClapEditor
{
public:
    ClapEditor(juce::AudioProcessor& processorToUse, const ClapHostExtensions& hostToUse);
    ~ClapEditor();
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    /** The one kind of host window the editor embeds in. */
    static const char* windowApi() noexcept;

    bool isApiSupported(const char* api, bool isFloating) const;
    bool create(const char* api, bool isFloating);
    void destroy();
    bool size(uint32_t& width, uint32_t& height) const;
    bool setParent(const clap_window_t& window);
    bool show();
    bool hide();
    void onTimer(clap_id timer);

private:
    juce::AudioProcessor& processor;
    const ClapHostExtensions& host;
    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace corvath::clap
