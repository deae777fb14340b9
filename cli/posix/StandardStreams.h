#pragma once

#include <JuceHeader.h>

#include <cstdio>

namespace corvath::cli
{
/** Writes text to standard output or standard error at once. A failure (a full disk, a
    reader that went away) is remembered, so that the run ends with it in its exit status
    instead of reporting success for results nobody received. */
void printText(std::FILE* stream, const juce::String& text);

/** The system error of the first failed write to the stream by printText; 0 when none failed. */
int firstWriteError(std::FILE* stream);
} // namespace corvath::cli
