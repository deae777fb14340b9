/*
 * Embeds the processor's editor in a window the host gives: create makes the message loop once and
 * then the editor, setParent attaches it to the host's Win32 or X11 handle, show and hide toggle
 * it, and destroy drops it. Each call that touches the editor holds the message manager's lock.
 * size, setParent, show and hide return false while no editor exists.
 */
#include "clap/ClapEditor.h"

#include "clap/ClapMessageLoop.h"

#include <cstring>

namespace corvath::clap
{
ClapEditor::ClapEditor(juce::AudioProcessor& processorToUse, const ClapHostExtensions& hostToUse)
    : processor(processorToUse), host(hostToUse)
{
}

ClapEditor::~ClapEditor()
{
    // The editor goes first, under the lock, while the loop that runs the framework's messages
    // still exists.
    destroy();
    messageLoop.reset();
}

const char* ClapEditor::windowApi() noexcept
{
#if JUCE_WINDOWS
    return CLAP_WINDOW_API_WIN32;
#else
    return CLAP_WINDOW_API_X11;
#endif
}

bool ClapEditor::isApiSupported(const char* api, bool isFloating) const
{
    return !isFloating && api != nullptr && std::strcmp(api, windowApi()) == 0;
}

bool ClapEditor::create(const char* api, bool isFloating)
{
    // A second create while an editor exists fails instead of replacing it.
    if (!host.isMainThread() || !isApiSupported(api, isFloating) || editor != nullptr)
        return false;
    // The loop outlives the window: the framework's shared thread, once stopped, refuses messages
    // for as long as the framework runs, so a window opened again would never repaint.
    if (messageLoop == nullptr)
        messageLoop = std::make_unique<ClapMessageLoop>(host);
    const juce::MessageManagerLock lock;
    editor.reset(processor.createEditorIfNeeded());
    return editor != nullptr;
}

void ClapEditor::destroy()
{
    if (editor != nullptr)
    {
        const juce::MessageManagerLock lock;
        editor.reset();
    }
}

bool ClapEditor::size(uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = static_cast<uint32_t>(editor->getWidth());
    height = static_cast<uint32_t>(editor->getHeight());
    return true;
}

bool ClapEditor::setParent(const clap_window_t& window)
{
    // A null ptr in the window union means the host gave no handle to embed in.
    if (!host.isMainThread() || editor == nullptr || window.api == nullptr ||
        std::strcmp(window.api, windowApi()) != 0 || window.ptr == nullptr)
        return false;
    const juce::MessageManagerLock lock;
#if JUCE_WINDOWS
    editor->addToDesktop(0, window.win32);
#else
    // The X11 window id is passed as the native handle addToDesktop expects.
    editor->addToDesktop(0, reinterpret_cast<void*>(window.x11));
#endif
    editor->setTopLeftPosition(0, 0);
    return true;
}

bool ClapEditor::show()
{
    if (editor == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible(true);
    return true;
}

bool ClapEditor::hide()
{
    if (editor == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible(false);
    return true;
}

void ClapEditor::onTimer(clap_id timer)
{
    // Ticks before the first create find no loop and are ignored.
    if (messageLoop != nullptr)
        messageLoop->onTimer(timer);
}
} // namespace corvath::clap
