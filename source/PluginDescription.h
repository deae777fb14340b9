#pragma once

#include <JuceHeader.h>

namespace corvath
{
/** What hosts see of the plug-in, as JSON: identity, components, host parameters, state chunk. */
juce::String describePluginAsJson();
} // namespace corvath
