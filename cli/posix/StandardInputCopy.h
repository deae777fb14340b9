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

    /** What to do with a stream, judged by its first bytes. */
    enum class Verdict
    {
        streamThrough, // a format read block by block from a pipe, and nothing needs two passes
        copy,          // any other audio: copied whole first
        refuse         // no audio at all (/dev/zero through cat): refused before it fills the disk
    };
    using Judge = std::function<Verdict(const char* start, size_t size)>;

    /** Standard input, judged by its first bytesToDecide bytes: streamed through (file() is
        then a pipe fed as standard input arrives, so output starts before input ends, in
        bounded memory), copied as above, or refused with a processing failure. */
    StandardInputCopy(const Judge& judge, size_t bytesToDecide);

    /** A pipe named as an input, copied; refused as above when judge says so. */
    StandardInputCopy(const juce::File& pipe, const Judge& judge, size_t bytesToDecide);

    ~StandardInputCopy();

    /** Whether the file is a pipe or a socket: something that can only be read once, from start
        to end. (A device is no audio file; opening it as an input refuses it.) */
    static bool isPipe(const juce::File& file);

    const juce::File& file() const noexcept { return copy; }

    /** Whether file() is the pipe standard input streams through, to be read once. */
    bool isStreamed() const noexcept { return relay.joinable(); }

private:
    void copyFrom(int source, const juce::String& sourceName, const std::vector<char>& alreadyRead = {});
    void copyUnlessRefused(int source, const juce::String& sourceName, const Judge& judge,
                           size_t bytesToDecide, std::vector<char> start = {});
    void streamThrough(std::vector<char> alreadyRead);

    int descriptor = -1;
    juce::File copy;
    std::thread relay;
    std::atomic<bool> stopRelay{false};

    JUCE_DECLARE_NON_COPYABLE(StandardInputCopy)
};
} // namespace corvath::cli
