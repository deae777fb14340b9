/*
 * Opens audio inputs and reads them through descriptors for decoding libraries. A regular file is
 * opened non-blocking so that a FIFO cannot stall the open, then switched back to blocking.
 * Anything else is closed and refused with a message naming its kind. DescriptorCursor gives a
 * library its own position over a window of a shared descriptor by using pread. readFromStream
 * fills a buffer from a pipe until the buffer is full, the pipe ends, or an interrupt arrives.
 */
#include "posix/InputDescriptor.h"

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
int openRegularFileForReading(const juce::File& file, const juce::String& shownName)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int descriptor = ::open(systemPath(file).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw processingFailure(errno == ENOENT ? shownName + " does not exist"
                                                : "cannot read " + shownName + ": " + lastSystemErrorText());
    struct stat status = {};
    const bool statted = ::fstat(descriptor, &status) == 0;
    if (statted && S_ISREG(status.st_mode))
    {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        return descriptor;
    }
    // isatty needs the open descriptor, so it is asked before the close.
    const bool terminal = ::isatty(descriptor) != 0;
    ::close(descriptor);
    if (terminal)
        throw processingFailure("cannot read " + shownName +
                                ": it is a terminal, not an audio file; pipe a file into it");
    if (statted && S_ISDIR(status.st_mode))
        throw processingFailure(shownName + " is a folder, not an audio file");
    throw processingFailure("cannot read " + shownName +
                            ": it is a device, not an audio file (pipe a device's audio in with -)");
}

juce::int64 readAt(int descriptor, juce::int64 offset, void* destination, juce::int64 numBytes)
{
    for (;;)
    {
        const auto got =
            ::pread(descriptor, destination, static_cast<size_t>(numBytes), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

juce::int64 DescriptorCursor::read(void* destination, juce::int64 numBytes) noexcept
{
    // The read happens at origin + position: with origin 1000 and position 24, the pread starts at
    // byte 1024 of the file.
    const auto got = readAt(descriptor, origin + position, destination, numBytes);
    if (got > 0)
        position += got;
    return got;
}

juce::int64 DescriptorCursor::seek(juce::int64 offset, int whence) noexcept
{
    // SEEK_END counts from length, the window's end, and seeking beyond it is not refused. From
    // position 10, seek(-20, SEEK_CUR) returns -1 and leaves the position at 10.
    const juce::int64 base = whence == SEEK_CUR ? position : whence == SEEK_END ? length : 0;
    if (offset < -base)
        return -1;
    position = base + offset;
    return position;
}

juce::int64 readFromStream(int descriptor, void* destination, juce::int64 numBytes)
{
    juce::int64 received = 0;
    while (received < numBytes)
    {
        const auto got = ::read(descriptor, static_cast<char*>(destination) + received,
                                static_cast<size_t>(numBytes - received));
        // EINTR is retried unless an interrupt was requested; in that case the wait ends the way
        // an error does.
        if (got < 0 && errno == EINTR && !interruptRequested())
            continue;
        // An error after some bytes returns those bytes, so data already received is kept. Only an
        // error before the first byte gives -1.
        if (got < 0)
            return received > 0 ? received : -1;
        if (got == 0)
            break;
        received += got;
    }
    return received;
}

void closeDescriptor(int descriptor)
{
    ::close(descriptor);
}

int openStreamForReading(const juce::File& file, const juce::String& shownName)
{
    const int descriptor = ::open(systemPath(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw processingFailure("cannot read " + shownName + ": " + lastSystemErrorText());
    return descriptor;
}

juce::int64 sizeOfOpenFile(int descriptor)
{
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<juce::int64>(status.st_size) : -1;
}

bool readBytesAt(int descriptor, juce::int64 offset, void* destination, size_t numBytes)
{
    // A short read, an error (-1) and end of file all fail the comparison with numBytes.
    return ::pread(descriptor, destination, numBytes, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(numBytes);
}
} // namespace corvath::cli
