#pragma once

#include <JuceHeader.h>

#include <string>

namespace corvath::cli
{
/**
    The whole content of a small settings file, read from a regular file or a pipe alike
    (--preset <(...), /dev/stdin), but never more than maxBytes: an endless source such as
    /dev/zero is refused once it passes the bound (boundInWords: "16 MiB"), before memory runs
    out. Throws a processing failure that starts with failurePrefix ("cannot use preset 'x'")
    and gives the reason.
*/
std::string readUpTo(const juce::File& file, size_t maxBytes, const juce::String& boundInWords,
                     const juce::String& failurePrefix);
} // namespace corvath::cli
