/*
 * Reads a small file whole through raw descriptors, so that pipes and process substitutions work
 * just as regular files do. Folders, terminals and anything that grows past a byte limit are
 * refused. readUpTo opens and checks the descriptor, and readAll reads it in 64 KiB chunks. Every
 * failure becomes a processing failure that starts with the caller's prefix.
 */
#include "posix/BoundedRead.h"

#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvath::cli
{
namespace
{
void readAll(int descriptor, std::string& content, size_t maxBytes, const juce::String& boundInWords,
             const juce::String& failurePrefix)
{
    char buffer[1 << 16];
    for (;;)
    {
        const auto received = ::read(descriptor, buffer, sizeof buffer);
        // EINTR is retried unless the signal was a requested interrupt; in that case the read ends
        // with the reason "interrupted".
        if (received < 0 && errno == EINTR && !interruptRequested())
            continue;
        if (received < 0)
            throw processingFailure(
                failurePrefix + ": " +
                (interruptRequested() ? juce::String("interrupted") : lastSystemErrorText()));
        if (received == 0)
            return;
        // The bound is checked before appending, so the content never exceeds maxBytes. With a
        // bound of 100, 64 bytes already held and 40 arriving, 104 > 100 and the read is refused.
        if (content.size() + static_cast<size_t>(received) > maxBytes)
            throw processingFailure(failurePrefix + ": it is larger than " + boundInWords +
                                    ", more than such a file ever holds");
        content.append(buffer, static_cast<size_t>(received));
    }
}
} // namespace

std::string readUpTo(const juce::File& file, size_t maxBytes, const juce::String& boundInWords,
                     const juce::String& failurePrefix)
{
    const int descriptor = ::open(systemPath(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw processingFailure(
            failurePrefix + ": " +
            (errno == ENOENT ? juce::String("it does not exist") : lastSystemErrorText()));
    struct stat status = {};
    const bool isFolder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    // A terminal is refused because reading it would wait for someone to type.
    const bool isTerminal = ::isatty(descriptor) != 0;
    std::string content;
    // The descriptor is closed on every path: the catch closes it before rethrowing whatever
    // failed.
    try
    {
        if (isFolder)
            throw processingFailure(failurePrefix + ": it is a folder");
        if (isTerminal)
            throw processingFailure(failurePrefix + ": it is a terminal; pipe the file into it");
        readAll(descriptor, content, maxBytes, boundInWords, failurePrefix);
    }
    catch (...)
    {
        ::close(descriptor);
        throw;
    }
    ::close(descriptor);
    return content;
}
} // namespace corvath::cli
