#include "posix/WriteAll.h"

#include "posix/Interruption.h"

#include <cerrno>
#include <unistd.h>

namespace corvath::cli
{
int writeAll(int descriptor, const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*>(data);
    while (numBytes > 0)
    {
        // A signal cuts short a write that waits on a full pipe, with EINTR or with part of the
        // bytes written: either way the run ends here when it was an interrupt.
        if (interruptRequested())
            return EINTR;
        const auto written = ::write(descriptor, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EPIPE;
        bytes += written;
        numBytes -= static_cast<size_t>(written);
    }
    return 0;
}

int writeAllToStandardOutput(const void* data, size_t numBytes)
{
    return writeAll(STDOUT_FILENO, data, numBytes);
}
} // namespace corvath::cli
