#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** A file to read, named on the command line. When its name is not UTF-8 the file is opened
    once with the system's own call and reached from then on through the descriptor's name
    in /proc, which the framework's files and streams can use; messages still show the name
    the user gave. */
juce::File fileToRead(const juce::File& file);
} // namespace corvath::cli
