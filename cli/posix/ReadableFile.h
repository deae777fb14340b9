#pragma once

#include <JuceHeader.h>

#include <string>

namespace corvath::cli
{
/** A file to read, named on the command line. When its name is not UTF-8 the file is opened
    once with the system's own call and reached from then on through the descriptor's name
    in /proc, which the framework's files and streams can use; messages still show the name
    the user gave. */
juce::File fileToRead(const juce::File& file);

/** What makes two names one file, in one look-up: the device and inode of a file that exists
    (through links, hard links and relative parts alike), else its path with every existing
    folder and link resolved. Two names are one file when their identities are equal. */
std::string fileIdentity(const juce::File& file);
} // namespace corvath::cli
