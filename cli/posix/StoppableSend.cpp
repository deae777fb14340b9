#include "posix/StoppableSend.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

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
        if (::poll(&room, 1, waitMilliseconds) <= 0)
            continue;
        const auto written = ::write(writeEnd, bytes, numBytes);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        numBytes -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace corvath::cli
