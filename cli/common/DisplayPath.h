#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** A path as the user should see it: relative below the working folder, full elsewhere. */
inline juce::String displayPath(const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf(here) ? file.getRelativePathFrom(here) : file.getFullPathName();
}

/** The same, quoted for messages so that spaces stay visible. */
inline juce::String quoted(const juce::File& file)
{
    return "'" + displayPath(file) + "'";
}
} // namespace corvath::cli
