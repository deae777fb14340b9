#include "posix/StandardInputCopy.h"

#include "common/CliError.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
StandardInputCopy::StandardInputCopy()
{
    // Private to this user (mkstemp's mode) and in the temporary folder the user chose.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("corvath-render-stdin.XXXXXX")
                       .getFullPathName()
                       .toStdString();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw processingFailure("cannot keep standard input in a temporary file: " + lastSystemErrorText());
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
            received > 0 && writeAll(descriptor, buffer.data(), static_cast<size_t>(received)) == 0;
        if (!stored || interruptRequested())
        {
            const auto reason = interruptRequested() ? juce::String("interrupted") : lastSystemErrorText();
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
