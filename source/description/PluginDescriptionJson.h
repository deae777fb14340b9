#pragma once

#include "description/PluginDescription.h"

#include <JuceHeader.h>

// The AAX host description as text, for packagers and scripts (corvath-render --describe).
namespace corvath
{
/** The description as a JSON object, with four-character codes also given as text. */
juce::var toJson(const HostDescription& description);

/** What hosts see of the plug-in, as JSON: identity, components, host parameters, state chunk. */
juce::String describePluginAsJson();
} // namespace corvath
