#include "posix/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace corvath::cli
{
int writeAll(int descriptor, const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*>(data);
    while (numBytes > 0)
    {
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
