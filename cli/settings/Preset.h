#pragma once

#include "settings/ParameterSettings.h"

#include <JuceHeader.h>

namespace corvath::cli
{
/** Reads a preset file: a state blob exactly as the plug-in saves it. Data the plug-in
    would silently ignore is refused here with the reason, so a typo in a script does not
    render a whole batch at the defaults. */
juce::MemoryBlock loadPreset(const juce::File& file);

/** Writes the state blob the plug-in saves for these settings. */
void savePreset(const juce::File& file, const ParameterSettings& settings, bool replaceExisting);
} // namespace corvath::cli
