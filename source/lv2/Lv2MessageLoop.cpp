#include "lv2/Lv2MessageLoop.h"

#include <JuceHeader.h>

// The framework's own step of its message loop on Linux, which its plug-in clients drive from the
// host's idle calls in the same way.
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace corvath::lv2
{
namespace
{
// Enough for a burst of repaints and timers.
constexpr int maximumMessagesPerCall = 64;
} // namespace

void runWaitingMessages()
{
    for (int message = 0; message < maximumMessagesPerCall; ++message)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            break;
}
} // namespace corvath::lv2
