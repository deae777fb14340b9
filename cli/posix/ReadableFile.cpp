#include "posix/ReadableFile.h"

#include "common/FileNames.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace corvath::cli
{
juce::File fileToRead(const juce::File& file)
{
    if (!needsSystemCalls(file))
        return file;
    // O_PATH: no access is needed to hold the name, and a folder opens too, to be refused as one.
    // The descriptor stays open for the whole run: the name in /proc lives as long as it does.
    const int descriptor = ::open(systemPath(file).c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return file; // reported as missing where it is read
    const juce::File reachedAs("/proc/self/fd/" + juce::String(descriptor));
    rememberName(reachedAs, file);
    return reachedAs;
}

std::string fileIdentity(const juce::File& file)
{
    const auto path = systemPath(file);
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    return "name " + (error ? path : canonical.string());
}
} // namespace corvath::cli
