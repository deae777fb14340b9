#pragma once

#include <JuceHeader.h>

#include <string>

namespace corvath::cli
{
/**
    File names are bytes, and the framework's strings and files assume UTF-8. A name from the
    command line that is not UTF-8 (a Latin-1 "é") is carried in the framework's strings with
    each byte that is not UTF-8 stood in for by a character of Unicode's private use area, so
    that names, extensions and folders work on it as on any other; the system's own calls get
    the original bytes back, and messages and JSON show the replacement character instead.
*/

/** A name below a folder, taken literally. The framework reads a leading '~' as the home folder,
    but on a command line the shell has already expanded every '~' it meant to: what is left is
    part of the name ("~take.wav"). An absolute name stays as it is. */
juce::File childFile(const juce::File& folder, const juce::String& name);

/** A command-line argument as text, every byte kept. */
juce::String argumentText(const char* bytes);

/** The working folder, every byte of its name kept as argumentText keeps them (the framework's
    own reads it as UTF-8, and a name that is not cannot be reached through it). */
juce::File workingDirectory();

/** The bytes the system knows the file by. */
std::string systemPath(const juce::File& file);

/** Whether the name holds bytes that are not UTF-8, which the framework cannot pass to the system. */
bool needsSystemCalls(const juce::File& file);

/** Remembers the name a file was opened by when it is reached through another name. */
void rememberName(const juce::File& reachedAs, const juce::File& namedAs);

/** The file the user named: for a file reached through another name, the name it was opened by. */
juce::File namedFile(const juce::File& file);

/** Text for people and for JSON: valid UTF-8, with the replacement character for each byte
    of a name that is not UTF-8. */
juce::String shownText(const juce::String& text);

/** Whether the text holds a control character, which a terminal would act on (an escape
    sequence, a line break) instead of showing. */
bool holdsControlCharacters(const juce::String& text);

/** A name on the terminal: as it is, or, when it holds control characters, quoted as the shell
    and coreutils write it, every control character as an escape ('a'$'\n''b'), so that it can
    neither change the terminal nor break a line. */
juce::String terminalText(const juce::String& text);

/** A name quoted in a message: 'name', or the escaped form when it holds control characters. */
juce::String quotedText(const juce::String& text);
} // namespace corvath::cli
