#pragma once

#include <JuceHeader.h>

#include <string>

namespace corvath::cli
{
/**
    A file written under a temporary name beside its target and renamed into place only
    once complete, so that a failure or an interruption never leaves a partial output
    and never damages an existing file. Until committed, destroying it removes the
    temporary file. Every output of the renderer takes its name here: a symbolic link is
    written through (the link stays), a replaced file keeps its mode, and nothing but a
    regular file is ever replaced.
*/
class PendingFile
{
public:
    /** Creates the temporary file; throws a processing failure if the folder is not writable. */
    explicit PendingFile(const juce::File& target);
    ~PendingFile();

    /** Where to write the content. */
    const juce::File& temporaryFile() const noexcept { return temporary; }
    const juce::File& targetFile() const noexcept { return target; }

    /** Flushes the content to disk and renames it to the target. Without replaceExisting
        an existing target, even one that appeared while writing, is kept and this throws. */
    void commit(bool replaceExisting);

private:
    bool nameUnnamedFile(bool replaceExisting);
    void keepAttributesOfReplacedFile();

    juce::File target;
    std::string targetPath;    // the bytes of the file written: a link's target, not the link
    std::string folderPath;    // the bytes of the target's folder
    std::string temporaryPath; // the temporary file's bytes; empty while it has no name at all
    int descriptor = -1;       // held open: the temporary file is reached through its name in /proc
    juce::File temporary;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE(PendingFile)
};

/** Removes a file the run wrote, by the bytes of its name: one output of a pair that could not
    be completed together. */
void removeWrittenFile(const juce::File& file);

/** Throws the renderer's processing failure when the file exists and may not be replaced. */
void refuseToReplace(const juce::File& file, bool replaceExisting);
} // namespace corvath::cli
