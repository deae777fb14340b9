#pragma once

#include "common/FileNames.h"

#include <JuceHeader.h>

namespace corvath::cli
{
/** A path as the user should see it: relative below the working folder, full elsewhere, as
    the user named it, in valid UTF-8. */
inline juce::String displayPath(const juce::File& file)
{
    const auto here = workingDirectory();
    const auto named = namedFile(file);
    return shownText(named.isAChildOf(here) ? named.getRelativePathFrom(here) : named.getFullPathName());
}

/** The same, quoted for messages so that spaces stay visible, and control characters escaped. */
inline juce::String quoted(const juce::File& file)
{
    return quotedText(displayPath(file));
}
} // namespace corvath::cli
