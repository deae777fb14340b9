#include "posix/PendingFile.h"

#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvath::cli
{
namespace
{
// The mode a newly created file gets under the user's umask. mkstemp() makes private
// files, which is right while writing but not for a finished output. The umask is read
// from the kernel's status file: setting it to find it out would race with other threads.
mode_t modeForNewFiles()
{
    static const mode_t mode = []
    {
        mode_t umask = 022;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Umask:", 0) == 0)
                umask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        return static_cast<mode_t>(0666 & ~umask);
    }();
    return mode;
}

bool isFolder(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool exists(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Renames without ever replacing the target, even one that appeared a moment ago. Not every
// file system knows the kernel's no-replace rename, so a hard link (which also fails on an
// existing name) stands in, and a check just before a plain rename is the last resort.
bool renameWithoutReplacing(const std::string& source, const std::string& destination)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif

    if (::link(source.c_str(), destination.c_str()) == 0)
    {
        ::unlink(source.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return false;

    if (exists(destination))
    {
        errno = EEXIST;
        return false;
    }
    return std::rename(source.c_str(), destination.c_str()) == 0;
}
} // namespace

void removeWrittenFile(const juce::File& file)
{
    ::unlink(systemPath(file).c_str());
}

// The system's own calls on the name's bytes: the framework's files cannot carry every name.
void refuseToReplace(const juce::File& file, bool replaceExisting)
{
    const auto path = systemPath(file);
    if (isFolder(path))
        throw processingFailure(quoted(file) + " is a folder; a file cannot be written under its name");
    if (exists(path) && !replaceExisting)
        throw processingFailure(quoted(file) + " already exists (use --force to replace it)");
}

PendingFile::PendingFile(const juce::File& targetFile)
    : target(targetFile), targetPath(systemPath(targetFile))
{
    const auto folder = target.getParentDirectory();
    folderPath = systemPath(folder);
    if (!isFolder(folderPath))
        throw processingFailure("cannot write " + quoted(target) + ": the folder " + quoted(folder) +
                                " does not exist");

    // Where the file system allows it the content has no name until it is complete, so that
    // nothing is left behind however the run ends, even by SIGKILL.
    descriptor = ::open(folderPath.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, modeForNewFiles());
    if (descriptor < 0)
    {
        // Otherwise a hidden, unique name, so that parallel jobs writing into one folder never
        // meet; short, so that a target whose name takes all the bytes a name may have can
        // still be written.
        temporaryPath = folderPath + "/.corvath-XXXXXX.part";
        descriptor = ::mkstemps(temporaryPath.data(), 5);
        if (descriptor < 0)
            throw processingFailure("cannot write into " + quoted(folder) + ": " + lastSystemErrorText());
    }
    ::fchmod(descriptor, modeForNewFiles());
    // Written by the framework's streams under the descriptor's name, which is valid UTF-8
    // whatever bytes the folder's name holds.
    temporary = juce::File("/proc/self/fd/" + juce::String(descriptor));
}

PendingFile::~PendingFile()
{
    if (!committed && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    ::close(descriptor);
}

// An unnamed file gets its first name from the link its descriptor's name in /proc makes.
// A link never replaces a file: to replace the target, the link takes a hidden name first.
bool PendingFile::nameUnnamedFile(bool replaceExisting)
{
    const auto procName = "/proc/self/fd/" + std::to_string(descriptor);
    if (!replaceExisting)
        return ::linkat(AT_FDCWD, procName.c_str(), AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) == 0;

    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = folderPath + "/.corvath-" +
                        juce::String::toHexString(random.nextInt64()).paddedLeft('0', 16).toStdString() +
                        ".part";
        if (::linkat(AT_FDCWD, procName.c_str(), AT_FDCWD, temporaryPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0;
        if (errno != EEXIST)
            break;
    }
    temporaryPath.clear();
    return false;
}

void PendingFile::commit(bool replaceExisting)
{
    if (::fsync(descriptor) != 0)
        throw processingFailure("cannot finish " + quoted(target) + ": " + lastSystemErrorText());

    const bool unnamed = temporaryPath.empty();
    const bool named = unnamed           ? nameUnnamedFile(replaceExisting)
                       : replaceExisting ? std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0
                                         : renameWithoutReplacing(temporaryPath, targetPath);
    if (!named)
    {
        const int error = errno;
        if (error == EEXIST && !replaceExisting)
            refuseToReplace(target, false);
        throw processingFailure("cannot write " + quoted(target) + ": " + systemErrorText(error));
    }
    committed = true;
}
} // namespace corvath::cli
