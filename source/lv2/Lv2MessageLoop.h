#pragma once

namespace corvath::lv2
{
/**
    Who runs the framework's messages (repaints, timers, the X server's events) while the window is
    open: the host, through the idle interface it calls on its own main thread. Each call runs a
    burst of the waiting messages; the rest wait for the next call, so the host's own window stays
    responsive.
*/
void runWaitingMessages();
} // namespace corvath::lv2
