#include "posix/Interruption.h"

#include "common/CliError.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace corvath::cli
{
namespace
{
std::atomic<int> receivedSignal{0};

// How long the run has to notice an interrupt between blocks and clean up before the process
// ends by the signal regardless: a library call can take long or never return (a read from a
// file that keeps growing, a damaged file's endless list). Nothing is lost by ending there,
// since outputs have no name until they are complete.
constexpr unsigned int secondsToStopCleanly = 1;

void endBySignal(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signalNumber);
}

extern "C" void stopNow(int)
{
    endBySignal(receivedSignal.load());
}

extern "C" void rememberSignal(int signalNumber)
{
    int none = 0;
    if (receivedSignal.compare_exchange_strong(none, signalNumber))
        ::alarm(secondsToStopCleanly);
}
} // namespace

void installSignalHandling()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction previous = {};
        ::sigaction(signalNumber, nullptr, &previous);
        // What the shell has a program ignore (a background job's Ctrl-C, nohup's hang-up)
        // stays ignored, as in every Unix tool.
        if (previous.sa_handler == SIG_IGN && signalNumber != SIGTERM)
            continue;

        // No SA_RESTART (which std::signal implies on glibc): a read or write waiting on a
        // pipe returns EINTR at once, so that the run can end instead of waiting for the pipe.
        struct sigaction action = {};
        action.sa_handler = rememberSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(signalNumber, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);

    struct sigaction watchdog = {};
    watchdog.sa_handler = stopNow;
    sigemptyset(&watchdog.sa_mask);
    ::sigaction(SIGALRM, &watchdog, nullptr);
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

void endBySignalIfInterrupted()
{
    const int signalNumber = receivedSignal.load();
    if (signalNumber == 0)
        return;
    // Ended by the signal itself, the shell sees what happened (128 + its number) and a
    // script's loop stops, as it does for a program that never caught it.
    endBySignal(signalNumber);
}
} // namespace corvath::cli
