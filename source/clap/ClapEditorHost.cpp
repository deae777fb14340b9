#include "clap/ClapEditorHost.h"

#include "clap/ClapPlugin.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

namespace corvath::clap
{
namespace
{
#if JUCE_WINDOWS
constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* windowApi = CLAP_WINDOW_API_X11;
#endif

// About sixty times a second: the editor's repaints and the X server's events go out in step
// with a display, and an idle pump costs a few microseconds.
constexpr uint32_t messagePumpPeriodMs = 16;
} // namespace

/**
    Who runs the framework's messages (repaints, timers, the X server's events) while the window is
    open. On Windows the host's own message loop does. On Linux a host that offers clap.timer-support
    pumps them from its main thread at each tick of a timer. A host without it gets what the
    framework's own plug-in clients give hosts without a run loop: the framework's shared message
    thread, with each call that touches the window made under the message manager's lock.
*/
class MessageLoop
{
public:
    explicit MessageLoop(const clap_host_t& hostToUse) : host(hostToUse)
    {
#if JUCE_LINUX || JUCE_BSD
        const auto* timers = host.get_extension != nullptr
                                 ? static_cast<const clap_host_timer_support_t*>(
                                       host.get_extension(&host, CLAP_EXT_TIMER_SUPPORT))
                                 : nullptr;
        if (timers != nullptr && timers->register_timer != nullptr &&
            timers->register_timer(&host, messagePumpPeriodMs, &timer))
            hostTimers = timers;
        else
            sharedThread = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
#endif
    }

    ~MessageLoop()
    {
        if (hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
            hostTimers->unregister_timer(&host, timer);
#if JUCE_LINUX || JUCE_BSD
        if (sharedThread != nullptr)
        {
            // With the last instance that used it, the shared thread stops; the host's main thread,
            // which made the plug-in, is then the framework's message thread again.
            const bool lastUser = (*sharedThread).getReferenceCount() == 1;
            sharedThread.reset();
            if (lastUser)
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
#endif
    }

    void onTimer(clap_id firedTimer)
    {
#if JUCE_LINUX || JUCE_BSD
        if (hostTimers == nullptr || firedTimer != timer)
            return;
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
#else
        juce::ignoreUnused(firedTimer);
#endif
    }

private:
    const clap_host_t& host;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id timer = CLAP_INVALID_ID;
#if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> sharedThread;
#endif
};

ClapEditorHost::ClapEditorHost(ClapPlugin& ownerToUse) : owner(ownerToUse) {}

ClapEditorHost::~ClapEditorHost()
{
    destroy();
    messageLoop.reset();
}

bool ClapEditorHost::isApiSupported(const char* api, bool isFloating) const
{
    return !isFloating && api != nullptr && std::strcmp(api, windowApi) == 0;
}

bool ClapEditorHost::create(const char* api, bool isFloating)
{
    if (!owner.isMainThread() || !isApiSupported(api, isFloating) || editor != nullptr)
        return false;
    // The loop outlives the window: the framework's shared thread, once stopped, refuses messages
    // for as long as the framework runs, so a window opened again would never repaint.
    if (messageLoop == nullptr)
        messageLoop = std::make_unique<MessageLoop>(owner.clapHost());
    const juce::MessageManagerLock lock;
    editor.reset(owner.processor().createEditorIfNeeded());
    return editor != nullptr;
}

void ClapEditorHost::destroy()
{
    if (editor != nullptr)
    {
        const juce::MessageManagerLock lock;
        editor.reset();
    }
}

bool ClapEditorHost::size(uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = static_cast<uint32_t>(editor->getWidth());
    height = static_cast<uint32_t>(editor->getHeight());
    return true;
}

bool ClapEditorHost::setParent(const clap_window_t& window)
{
    if (!owner.isMainThread() || editor == nullptr || window.api == nullptr ||
        std::strcmp(window.api, windowApi) != 0 || window.ptr == nullptr)
        return false;
    const juce::MessageManagerLock lock;
#if JUCE_WINDOWS
    editor->addToDesktop(0, window.win32);
#else
    editor->addToDesktop(0, reinterpret_cast<void*>(window.x11));
#endif
    editor->setTopLeftPosition(0, 0);
    return true;
}

bool ClapEditorHost::show()
{
    if (editor == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible(true);
    return true;
}

bool ClapEditorHost::hide()
{
    if (editor == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible(false);
    return true;
}

void ClapEditorHost::onTimer(clap_id timer)
{
    if (messageLoop != nullptr)
        messageLoop->onTimer(timer);
}

namespace
{
ClapEditorHost& editorOf(const clap_plugin_t* plugin)
{
    return ClapPlugin::from(plugin).editorHost();
}

bool isApiSupported(const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    return editorOf(plugin).isApiSupported(api, isFloating);
}

bool preferredApi(const clap_plugin_t*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = windowApi;
    *isFloating = false;
    return true;
}

bool create(const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    try
    {
        return editorOf(plugin).create(api, isFloating);
    }
    catch (...)
    {
        return false;
    }
}

void destroy(const clap_plugin_t* plugin)
{
    editorOf(plugin).destroy();
}

// The window is drawn for one size and one scale; the host's scale is left to the framework,
// which reads the display's.
bool setScale(const clap_plugin_t*, double)
{
    return false;
}

bool size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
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
    return size(plugin, width, height);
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

bool show(const clap_plugin_t* plugin)
{
    return editorOf(plugin).show();
}

bool hide(const clap_plugin_t* plugin)
{
    return editorOf(plugin).hide();
}

const clap_plugin_gui_t guiTable{isApiSupported, preferredApi, create,       destroy,    setScale,
                                 size,           canResize,    resizeHints,  adjustSize, setSize,
                                 setParent,      setTransient, suggestTitle, show,       hide};

void onTimer(const clap_plugin_t* plugin, clap_id timer)
{
    editorOf(plugin).onTimer(timer);
}

const clap_plugin_timer_support_t timerTable{onTimer};
} // namespace

const clap_plugin_gui_t& guiExtension()
{
    return guiTable;
}

const clap_plugin_timer_support_t& timerSupportExtension()
{
    return timerTable;
}
} // namespace corvath::clap
