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
    stream arrives whole, even when it ends there. A failure (a full disk, a reader that went
    away) is remembered, so that the run ends with it in its exit status instead of reporting
    success for results nobody received. */
void printLine(std::FILE* stream, const juce::String& line);

/** The same for text that brings its own line ends (the help). */
void printText(std::FILE* stream, const juce::String& text);

/** The system error of the first failed print to standard output or standard error; 0 when none
    failed. */
int firstWriteError(std::FILE* stream);
} // namespace corvath::cli
