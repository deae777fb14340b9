#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace corvath::cli
{
/** Writes the bytes to a non-blocking pipe unless stop is set first: a reader that has gone
    makes the write fail (EPIPE), and one that only stopped reading is noticed within a wait,
    so that a feeding thread can always be joined. */
bool sendUnlessStopped(int writeEnd, const char* bytes, size_t numBytes, const std::atomic<bool>& stop);

/**
    A regular file's content fed through a pipe by a thread of its own, for a decoder that
    reads a stream whole when it comes from a pipe but stops at an estimated length when it can
    see the file (an MP3 stream without a header counting its frames).
*/
class FileFeed
{
public:
    /** Starts feeding the open file from its start; the descriptor stays the caller's. Throws
        a processing failure when no pipe can be made. */
    explicit FileFeed(int fileDescriptor);
    /** Stops the feed (its reader has gone) and waits for its thread. */
    ~FileFeed();

    /** The pipe's reading end, to be read once from start to end. */
    int readingEnd() const noexcept { return readEnd; }

private:
    int readEnd = -1;
    std::atomic<bool> stop{false};
    std::thread feeder;

    FileFeed(const FileFeed&) = delete;
    FileFeed& operator=(const FileFeed&) = delete;
};
} // namespace corvath::cli
