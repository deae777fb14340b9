/*
 * Copies a regular file into a pipe on a background thread, so that a reader sees it as a stream.
 * The constructor makes a pipe with a non-blocking write end and starts the thread. The thread
 * preads at its own offset and writes through sendUnlessStopped. The destructor sets the shared
 * stop flag, closes the read end and joins the thread.
 */
#include "posix/FileFeed.h"

#include "common/CliError.h"
#include "posix/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
namespace
{
// How long a write waits for room in the pipe before it looks whether the feed should stop.
constexpr int waitMilliseconds = 100;
} // namespace

bool sendUnlessStopped(int writeEnd, const char* bytes, size_t numBytes, const std::atomic<bool>& stop)
{
    while (numBytes > 0)
    {
        if (stop.load())
            return false;
        pollfd room{writeEnd, POLLOUT, 0};
        // A timeout or a poll error just loops back to check stop. So even a reader that stops
        // reading holds the thread for only about one wait after stop is set.
        if (::poll(&room, 1, waitMilliseconds) <= 0)
            continue;
        const auto written = ::write(writeEnd, bytes, numBytes);
        // The write end is non-blocking, so EAGAIN means the pipe filled up again after poll. A
        // partial write advances past the bytes taken.
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        numBytes -= static_cast<size_t>(written);
    }
    return true;
}

FileFeed::FileFeed(int fileDescriptor)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0 || ::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
        throw processingFailure("cannot read the file through a pipe: " + lastSystemErrorText());
    readEnd = ends[0];
    const int writeEnd = ends[1];
    feeder = std::thread(
        [this, fileDescriptor, writeEnd]
        {
            std::vector<char> buffer(1 << 16);
            for (off_t offset = 0; !stop.load();)
            {
                // pread at an explicit offset leaves the caller's descriptor position untouched. A
                // result of 0 (end of file) or an error ends the feed.
                const auto got = ::pread(fileDescriptor, buffer.data(), buffer.size(), offset);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0 || !sendUnlessStopped(writeEnd, buffer.data(), static_cast<size_t>(got), stop))
                    break;
                offset += got;
            }
            ::close(writeEnd); // the reader sees the end of the file
        });
}

FileFeed::~FileFeed()
{
    // Stop is set before the read end closes, so the thread leaves at its next check even if a
    // write has not yet failed.
    stop.store(true);
    ::close(readEnd);
    feeder.join();
}
} // namespace corvath::cli
