/*
 * Describes the plug-in as an empty JSON object.
 */
#include "PluginDescription.h"

namespace corvath
{
juce::String describePluginAsJson()
{
    return "{}";
}
} // namespace corvath
