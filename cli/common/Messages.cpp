/*
 * Prefixes error and warning lines with the program's name and prints text with an immediate
 * flush. For standard output and standard error, the first failed write's errno is kept in an
 * atomic and read back by firstWriteError.
 */
#include "common/Messages.h"

#include <atomic>
#include <cerrno>

namespace corvath::cli
{
juce::String errorLine(const juce::String& message)
{
    return "corvath-render: error: " + message;
}

juce::String warningLine(const juce::String& message)
{
    return "corvath-render: warning: " + message;
}

namespace
{
std::atomic<int> outputError{0};
std::atomic<int> errorStreamError{0};

std::atomic<int>* errorOf(std::FILE* stream)
{
    return stream == stdout ? &outputError : stream == stderr ? &errorStreamError : nullptr;
}
} // namespace

void printText(std::FILE* stream, const juce::String& text)
{
    // Cleared so that a failure which sets no errno is recorded as EIO, not as a stale value.
    errno = 0;
    const bool written = std::fputs(text.toRawUTF8(), stream) >= 0 && std::fflush(stream) == 0;
    // The stream drops what it could not write, so only this first failure knows why.
    if (auto* error = errorOf(stream); !written && error != nullptr)
    {
        int none = 0;
        // Swaps only from zero, so later failures never overwrite the first.
        error->compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
}

void printLine(std::FILE* stream, const juce::String& line)
{
    printText(stream, line + "\n");
}

int firstWriteError(std::FILE* stream)
{
    const auto* error = errorOf(stream);
    return error != nullptr ? error->load() : 0;
}
} // namespace corvath::cli
