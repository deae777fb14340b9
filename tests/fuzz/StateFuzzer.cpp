// libFuzzer target: arbitrary bytes into setStateInformation, then save and restore again.
// Any broken promise aborts, so libFuzzer keeps the input as a crash reproducer.
#include "StateRestoreCheck.h"

#include <cstdio>
#include <cstdlib>

// The parameter tree starts a timer, which needs the framework's message manager. It is never
// shut down: libFuzzer leaves through exit(), after the framework's own statics are gone.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto problems = corvath::fuzz::checkStateRestore(data, size);
    if (problems.isEmpty())
        return 0;

    std::fprintf(stderr, "State restore broke its promises:\n%s\n",
                 problems.joinIntoString("\n").toRawUTF8());
    std::abort();
}
