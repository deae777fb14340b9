#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** What --help prints. */
juce::String helpText();

/** What --version prints: program, product and version, GNU style. */
juce::String versionText();

/** The hint after a usage error. */
juce::String usageHint();
} // namespace corvath::cli
