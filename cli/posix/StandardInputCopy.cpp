#include "posix/StandardInputCopy.h"

#include "common/CliError.h"
#include "common/DisplayPath.h"
#include "common/FileNames.h"
#include "posix/Interruption.h"
#include "posix/StoppableSend.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
StandardInputCopy::StandardInputCopy()
{
    copyFrom(STDIN_FILENO, "standard input");
}

StandardInputCopy::StandardInputCopy(const juce::File& pipe, const Judge& judge, size_t bytesToDecide)
{
    const int source = ::open(systemPath(pipe).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        throw processingFailure("cannot read " + quoted(pipe) + ": " + lastSystemErrorText());
    try
    {
        copyUnlessRefused(source, quoted(pipe), judge, bytesToDecide);
    }
    catch (...)
    {
        ::close(source);
        throw;
    }
    ::close(source);
    // Messages name the pipe, not the copy.
    rememberName(copy, namedFile(pipe));
}

namespace
{
// How long the relay waits for standard input before it looks whether it should stop.
constexpr int relayPollMilliseconds = 100;

// The first bytes of a stream, fewer only when it ends sooner.
std::vector<char> readStart(int source, const juce::String& sourceName, size_t numBytes)
{
    std::vector<char> start(numBytes);
    size_t received = 0;
    while (received < numBytes)
    {
        const auto got = ::read(source, start.data() + received, numBytes - received);
        if (got < 0 && errno == EINTR && !interruptRequested())
            continue;
        if (got < 0)
            throw processingFailure(
                "cannot read " + sourceName + ": " +
                (interruptRequested() ? juce::String("interrupted") : lastSystemErrorText()));
        if (got == 0)
            break;
        received += static_cast<size_t>(got);
    }
    start.resize(received);
    return start;
}
} // namespace

StandardInputCopy::StandardInputCopy(const Judge& judge, size_t bytesToDecide)
{
    auto start = readStart(STDIN_FILENO, "standard input", bytesToDecide);
    if (!start.empty() && judge(start.data(), start.size()) == Verdict::streamThrough)
        streamThrough(std::move(start));
    else
        copyUnlessRefused(STDIN_FILENO, "standard input", judge, bytesToDecide, std::move(start));
}

void StandardInputCopy::copyUnlessRefused(int source, const juce::String& sourceName, const Judge& judge,
                                          size_t bytesToDecide, std::vector<char> start)
{
    if (start.empty())
        start = readStart(source, sourceName, bytesToDecide);
    if (!start.empty() && judge(start.data(), start.size()) == Verdict::refuse)
        throw processingFailure("cannot read " + sourceName +
                                ": it does not start like any audio file the renderer reads");
    copyFrom(source, sourceName, start);
}

// A pipe of the renderer's own, fed by a thread with the bytes already read and then with
// standard input as it arrives. The reader gets the stream whole from its first byte.
void StandardInputCopy::streamThrough(std::vector<char> alreadyRead)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw processingFailure("cannot read standard input: " + lastSystemErrorText());
    descriptor = ends[0];
    copy = juce::File("/proc/self/fd/" + juce::String(descriptor));
    const int writeEnd = ends[1];
    ::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
    relay = std::thread(
        [this, writeEnd, start = std::move(alreadyRead)]
        {
            bool open = sendUnlessStopped(writeEnd, start.data(), start.size(), stopRelay);
            std::vector<char> buffer(1 << 16);
            while (open && !stopRelay.load())
            {
                pollfd input{STDIN_FILENO, POLLIN, 0};
                if (::poll(&input, 1, relayPollMilliseconds) <= 0)
                    continue;
                const auto received = ::read(STDIN_FILENO, buffer.data(), buffer.size());
                if (received < 0 && errno == EINTR)
                    continue;
                open = received > 0 &&
                       sendUnlessStopped(writeEnd, buffer.data(), static_cast<size_t>(received), stopRelay);
            }
            ::close(writeEnd); // the reader sees the end of the stream
        });
}

bool StandardInputCopy::isPipe(const juce::File& file)
{
    struct stat status = {};
    if (::stat(systemPath(file).c_str(), &status) != 0)
        return false;
    // A character device is not copied: /dev/zero or /dev/urandom would fill the disk. It is
    // refused when opened as an input, and /dev/stdin on a pipe is a FIFO here.
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

namespace
{
// TMPDIR, or /tmp, its bytes kept as the arguments' are: the framework would read it as UTF-8.
juce::File temporaryFolder()
{
    const char* chosen = std::getenv("TMPDIR");
    return chosen != nullptr && *chosen != 0 ? childFile(workingDirectory(), argumentText(chosen))
                                             : juce::File("/tmp");
}
} // namespace

void StandardInputCopy::copyFrom(int source, const juce::String& sourceName,
                                 const std::vector<char>& alreadyRead)
{
    // Private to this user (mkstemp's mode) and in the temporary folder the user chose. A folder
    // that is missing or full is named, since the input itself was fine.
    const auto folder = temporaryFolder();
    const auto cannotKeep = [&](const juce::String& reason)
    {
        return processingFailure("cannot keep " + sourceName + " in a temporary file in " + quoted(folder) +
                                 " (TMPDIR): " + reason);
    };
    auto pattern = systemPath(folder.getChildFile("corvath-render-input.XXXXXX"));
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw cannotKeep(lastSystemErrorText());
    ::unlink(pattern.c_str());
    copy = juce::File("/proc/self/fd/" + juce::String(descriptor));

    if (!alreadyRead.empty() && writeAll(descriptor, alreadyRead.data(), alreadyRead.size()) != 0)
    {
        const auto reason = lastSystemErrorText();
        ::close(descriptor);
        descriptor = -1;
        throw cannotKeep(reason);
    }
    std::vector<char> buffer(1 << 20);
    auto total = static_cast<juce::int64>(alreadyRead.size());
    for (;;)
    {
        const auto received = ::read(source, buffer.data(), buffer.size());
        if (received < 0 && errno == EINTR && !interruptRequested())
            continue;
        if (received == 0 && !interruptRequested())
            break;
        const bool arrived = received > 0;
        const bool stored =
            arrived && writeAll(descriptor, buffer.data(), static_cast<size_t>(received)) == 0;
        if (!stored || interruptRequested())
        {
            const bool interrupted = interruptRequested();
            const auto reason = interrupted ? juce::String("interrupted") : lastSystemErrorText();
            ::close(descriptor);
            descriptor = -1;
            if (arrived && !interrupted)
                throw cannotKeep(reason);
            throw processingFailure("cannot read " + sourceName + ": " + reason);
        }
        total += received;
    }
    if (total == 0)
    {
        ::close(descriptor);
        descriptor = -1;
        throw processingFailure("cannot read " + sourceName + ": it is empty, no audio arrived");
    }
}

StandardInputCopy::~StandardInputCopy()
{
    // The relay stops within a poll's wait, or at once when its reader has gone (EPIPE).
    stopRelay.store(true);
    if (descriptor >= 0)
        ::close(descriptor);
    if (relay.joinable())
        relay.join();
}
} // namespace corvath::cli
