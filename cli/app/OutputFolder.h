#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** Creates the folder and any missing parents, like mkdir -p, so that a script can name a fresh
    folder for its results; throws a processing failure when a file is in the way or the folder
    cannot be made. */
void createOutputFolder(const juce::File& folder);
} // namespace corvath::cli
