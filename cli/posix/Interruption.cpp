#include "posix/Interruption.h"

#include "common/CliError.h"

#include <atomic>
#include <csignal>

namespace corvath::cli
{
namespace
{
std::atomic<int> receivedSignal{0};

extern "C" void rememberSignal(int signalNumber)
{
    receivedSignal.store(signalNumber);
}
} // namespace

void installSignalHandling()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, rememberSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested()
{
    return receivedSignal.load() != 0;
}

void throwIfInterrupted()
{
    if (interruptRequested())
        throw processingFailure("interrupted before it was finished");
}
} // namespace corvath::cli
