#include "posix/FileFeed.h"

#include "common/CliError.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
FileFeed::FileFeed(int fileDescriptor)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw processingFailure("cannot read the file through a pipe: " + lastSystemErrorText());
    readEnd = ends[0];
    const int writeEnd = ends[1];
    feeder = std::thread(
        [this, fileDescriptor, writeEnd]
        {
            std::vector<char> buffer(1 << 16);
            for (off_t offset = 0; !stop.load();)
            {
                const auto got = ::pread(fileDescriptor, buffer.data(), buffer.size(), offset);
                if (got < 0 && errno == EINTR)
                    continue;
                // A reader that has gone makes the write fail (EPIPE): the feed ends.
                if (got <= 0 || writeAll(writeEnd, buffer.data(), static_cast<size_t>(got)) != 0)
                    break;
                offset += got;
            }
            ::close(writeEnd); // the reader sees the end of the file
        });
}

FileFeed::~FileFeed()
{
    stop.store(true);
    ::close(readEnd);
    feeder.join();
}
} // namespace corvath::cli
