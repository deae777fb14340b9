#include "posix/StandardInputCopy.h"

#include "common/CliError.h"
#include "common/DisplayPath.h"
#include "common/FileNames.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"
#include "posix/WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvath::cli
{
StandardInputCopy::StandardInputCopy()
{
    copyFrom(STDIN_FILENO, "standard input");
}

StandardInputCopy::StandardInputCopy(const juce::File& pipe)
{
    const int source = ::open(systemPath(pipe).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        throw processingFailure("cannot read " + quoted(pipe) + ": " + lastSystemErrorText());
    try
    {
        copyFrom(source, quoted(pipe));
    }
    catch (...)
    {
        ::close(source);
        throw;
    }
    ::close(source);
    // Messages name the pipe, not the copy.
    rememberName(copy, namedFile(pipe));
}

bool StandardInputCopy::isPipe(const juce::File& file)
{
    struct stat status = {};
    if (::stat(systemPath(file).c_str(), &status) != 0)
        return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode);
}

void StandardInputCopy::copyFrom(int source, const juce::String& sourceName)
{
    // Private to this user (mkstemp's mode) and in the temporary folder the user chose.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("corvath-render-input.XXXXXX")
                       .getFullPathName()
                       .toStdString();
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw processingFailure("cannot keep " + sourceName +
                                " in a temporary file: " + lastSystemErrorText());
    ::unlink(pattern.c_str());
    copy = juce::File("/proc/self/fd/" + juce::String(descriptor));

    std::vector<char> buffer(1 << 20);
    juce::int64 total = 0;
    for (;;)
    {
        const auto received = ::read(source, buffer.data(), buffer.size());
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
            descriptor = -1;
            throw processingFailure("cannot read " + sourceName + ": " + reason);
        }
        total += received;
    }
    if (total == 0)
    {
        ::close(descriptor);
        descriptor = -1;
        throw processingFailure("cannot read " + sourceName + ": it is empty, no audio arrived");
    }
}

StandardInputCopy::~StandardInputCopy()
{
    if (descriptor >= 0)
        ::close(descriptor);
}
} // namespace corvath::cli
