/*
 * Turns system error numbers into the system's own text, read as UTF-8, for messages.
 */
#include "posix/SystemError.h"

#include <cerrno>
#include <cstring>

namespace corvath::cli
{
juce::String systemErrorText(int errorNumber)
{
    return juce::String::fromUTF8(std::strerror(errorNumber));
}

juce::String lastSystemErrorText()
{
    // Call this straight after the failed call, before another call can overwrite errno.
    return systemErrorText(errno);
}
} // namespace corvath::cli
