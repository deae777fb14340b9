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

void installInterruptHandlers()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, rememberSignal);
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
