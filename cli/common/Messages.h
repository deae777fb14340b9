#pragma once

#include <JuceHeader.h>

#include <cstdio>

namespace corvath::cli
{
/** An error as the whole program prints it: "corvath-render: error: ..." */
juce::String errorLine(const juce::String& message);

/** The same for a warning: "corvath-render: warning: ..." */
juce::String warningLine(const juce::String& message);

/** Prints the line and its newline at once, so that what another program reads from the
    stream arrives whole, even when it ends there. */
void printLine(std::FILE* stream, const juce::String& line);
} // namespace corvath::cli
