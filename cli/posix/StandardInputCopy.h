#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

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

    /** Standard input streamed through when its first bytes satisfy streamsAsIs (a format read
        block by block from a pipe, and nothing needing two passes): file() is then a pipe fed
        as standard input arrives, so output starts before input ends, in bounded memory.
        Otherwise copied as above. */
    explicit StandardInputCopy(const std::function<bool(const char* start, size_t size)>& streamsAsIs,
                               size_t bytesToDecide);

    /** The same for a pipe named as an input. */
    explicit StandardInputCopy(const juce::File& pipe);

    ~StandardInputCopy();

    /** Whether the file is a pipe or a socket: something that can only be read once, from start
        to end. (A device is no audio file; opening it as an input refuses it.) */
    static bool isPipe(const juce::File& file);

    const juce::File& file() const noexcept { return copy; }

    /** Whether file() is the pipe standard input streams through, to be read once. */
    bool isStreamed() const noexcept { return relay.joinable(); }

private:
    void copyFrom(int source, const juce::String& sourceName, const std::vector<char>& alreadyRead = {});
    void streamThrough(std::vector<char> alreadyRead);

    int descriptor = -1;
    juce::File copy;
    std::thread relay;
    std::atomic<bool> stopRelay{false};

    JUCE_DECLARE_NON_COPYABLE(StandardInputCopy)
};
} // namespace corvath::cli
