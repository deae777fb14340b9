#pragma once

#include "clap/ClapHostExtensions.h"

#include <JuceHeader.h>

#include <memory>

namespace corvath::clap
{
/**
    Who runs the framework's messages (repaints, timers, the X server's events) while the window is
    open. On Windows the host's own message loop does. On Linux a host that offers clap.timer-support
    pumps them from its main thread at each tick of a timer. A host without it gets what the
    framework's own plug-in clients give hosts without a run loop: the framework's shared message
    thread, with each call that touches the window made under the message manager's lock.
*/
class ClapMessageLoop
{
public:
    explicit ClapMessageLoop(const ClapHostExtensions& hostToUse);
    ~ClapMessageLoop();
    ClapMessageLoop(const ClapMessageLoop&) = delete;
    ClapMessageLoop& operator=(const ClapMessageLoop&) = delete;

    /** The host's timer fired: runs the messages waiting, if it is this loop's timer. */
    void onTimer(clap_id firedTimer);

private:
    const ClapHostExtensions& host;
    bool pumpedByHostTimer = false;
    clap_id timer = CLAP_INVALID_ID;
#if JUCE_LINUX || JUCE_BSD
    struct SharedThread;
    std::unique_ptr<SharedThread> sharedThread;
#endif
};
} // namespace corvath::clap
