#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/**
    Everything that arrives on standard input, or through another pipe named as an input
    (a FIFO, /dev/stdin, a shell's <(...)), kept in a temporary file while the render runs:
    the readers of every format need to seek, and a pipe gives the same samples as the file
    it came from. The copy has no name in any folder: it is unlinked as soon as it is
    created and read through its descriptor's name in /proc, so that nothing is left behind
    however the run ends, even by SIGKILL.
*/
class StandardInputCopy
{
public:
    /** Copies standard input until its end; throws a processing failure when it cannot, or
        when nothing arrived. */
    StandardInputCopy();

    /** The same for a pipe named as an input. */
    explicit StandardInputCopy(const juce::File& pipe);

    ~StandardInputCopy();

    /** Whether the file is a pipe, a socket or a character device: something that can only be
        read once, from start to end. */
    static bool isPipe(const juce::File& file);

    const juce::File& file() const noexcept { return copy; }

private:
    void copyFrom(int source, const juce::String& sourceName);

    int descriptor = -1;
    juce::File copy;

    JUCE_DECLARE_NON_COPYABLE(StandardInputCopy)
};
} // namespace corvath::cli
