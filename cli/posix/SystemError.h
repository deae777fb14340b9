#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** The system's text for an error number: "No space left on device". */
juce::String systemErrorText(int errorNumber);

/** The same for the error of the last failed system call (errno). */
juce::String lastSystemErrorText();
} // namespace corvath::cli
