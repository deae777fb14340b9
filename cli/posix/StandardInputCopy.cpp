#include "posix/StandardInputCopy.h"

#include "common/CliError.h"
#include "posix/Interruption.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
namespace
{
juce::String systemError()
{
    return juce::String::fromUTF8(std::strerror(errno));
}

bool writeAll(int descriptor, const char* bytes, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write(descriptor, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        numBytes -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace

StandardInputCopy::StandardInputCopy()
{
    // Private to this user (mkstemp's mode) and in the temporary folder the user chose.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("corvath-render-stdin.XXXXXX")
                       .getFullPathName()
                       .toStdString();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw processingFailure("cannot keep standard input in a temporary file: " + systemError());
    copy = juce::File(juce::String::fromUTF8(pattern.c_str()));

    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        const auto received = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (received < 0 && errno == EINTR && !interruptRequested())
            continue;
        if (received == 0 && !interruptRequested())
            break;
        const bool stored =
            received > 0 && writeAll(descriptor, buffer.data(), static_cast<size_t>(received));
        if (!stored || interruptRequested())
        {
            const auto reason = interruptRequested() ? juce::String("interrupted") : systemError();
            ::close(descriptor);
            copy.deleteFile();
            throw processingFailure("cannot read standard input: " + reason);
        }
    }
    ::close(descriptor);
}

StandardInputCopy::~StandardInputCopy()
{
    copy.deleteFile();
}
} // namespace corvath::cli
