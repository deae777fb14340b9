#include "clap/ClapMessageLoop.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

namespace corvath::clap
{
namespace
{
// About sixty times a second: the editor's repaints and the X server's events go out in step
// with a display, and an idle pump costs a few microseconds.
constexpr uint32_t messagePumpPeriodMs = 16;
} // namespace

#if JUCE_LINUX || JUCE_BSD
/** The framework's message thread, shared by every instance that needs it and stopped with the last. */
struct ClapMessageLoop::SharedThread
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};
#endif

ClapMessageLoop::ClapMessageLoop(const ClapHostExtensions& hostToUse) : host(hostToUse)
{
#if JUCE_LINUX || JUCE_BSD
    pumpedByHostTimer = host.registerTimer(messagePumpPeriodMs, timer);
    if (!pumpedByHostTimer)
        sharedThread = std::make_unique<SharedThread>();
#endif
}

ClapMessageLoop::~ClapMessageLoop()
{
    if (pumpedByHostTimer)
        host.unregisterTimer(timer);
#if JUCE_LINUX || JUCE_BSD
    if (sharedThread != nullptr)
    {
        // With the last instance that used it, the shared thread stops; the host's main thread,
        // which made the plug-in, is then the framework's message thread again.
        const bool lastUser = sharedThread->thread.getReferenceCount() == 1;
        sharedThread.reset();
        if (lastUser)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
#endif
}

void ClapMessageLoop::onTimer(clap_id firedTimer)
{
#if JUCE_LINUX || JUCE_BSD
    if (!pumpedByHostTimer || firedTimer != timer)
        return;
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
#else
    juce::ignoreUnused(firedTimer);
#endif
}
} // namespace corvath::clap
