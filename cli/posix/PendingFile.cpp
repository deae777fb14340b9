#include "posix/PendingFile.h"

#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/SystemError.h"

#include <cerrno>
#include <climits>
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

// The folder part of a path's bytes, as dirname(1) gives it.
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The kernel's own limit on the links it follows for one name.
constexpr int maxLinksFollowed = 40;

// Where writing to a name lands. A symbolic link is written through, as the shell's '>' and
// other audio tools do: the link stays, and the file it points to (which may not exist yet)
// takes the content, so a link such as current.wav -> takes/final.wav keeps working.
std::string writtenPath(const std::string& path, const juce::File& named)
{
    std::string current = path;
    for (int followed = 0; followed < maxLinksFollowed; ++followed)
    {
        struct stat status = {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        const auto length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            return current;
        target.resize(static_cast<size_t>(length));
        current = target.front() == '/' ? target : parentOf(current) + "/" + target;
    }
    throw processingFailure("cannot write " + quoted(named) + ": " + systemErrorText(ELOOP));
}

// Only a regular file is ever replaced: a device, a pipe or a socket under the name stays what it
// is (as root, replacing /dev/stdout would break the system for every other program).
void refuseAnythingButARegularFile(const std::string& path, const juce::File& named)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return;
    if (S_ISDIR(status.st_mode))
        throw processingFailure(quoted(named) + " is a folder; a file cannot be written under its name");
    throw processingFailure(quoted(named) +
                            " is not a regular file (a device, a pipe or a socket) and is never replaced");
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
    ::unlink(writtenPath(systemPath(file), file).c_str());
}

// The system's own calls on the name's bytes: the framework's files cannot carry every name.
void refuseToReplace(const juce::File& file, bool replaceExisting)
{
    const auto path = systemPath(file);
    refuseAnythingButARegularFile(path, file);
    if (exists(path) && !replaceExisting)
        throw processingFailure(quoted(file) + " already exists (use --force to replace it)");
}

PendingFile::PendingFile(const juce::File& targetFile)
    : target(targetFile), targetPath(writtenPath(systemPath(targetFile), targetFile))
{
    folderPath = parentOf(targetPath);
    const auto folder = juce::File(argumentText(folderPath.c_str()));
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

// A replaced file keeps what its owner gave it: its mode (a private 600 stays private) and, where
// the system lets the run give it, its owner and group.
void PendingFile::keepAttributesOfReplacedFile()
{
    refuseAnythingButARegularFile(targetPath, target);
    struct stat status = {};
    if (::stat(targetPath.c_str(), &status) != 0)
        return;
    if (::fchmod(descriptor, status.st_mode & 07777) != 0)
        throw processingFailure("cannot write " + quoted(target) + ": " + lastSystemErrorText());
    // Only root may give a file away: for anyone else the new file stays theirs, as with cp.
    struct stat written = {};
    const bool ownerDiffers = ::fstat(descriptor, &written) == 0 &&
                              (written.st_uid != status.st_uid || written.st_gid != status.st_gid);
    if (ownerDiffers && ::fchown(descriptor, status.st_uid, status.st_gid) != 0)
        return;
}

void PendingFile::commit(bool replaceExisting)
{
    if (::fsync(descriptor) != 0)
        throw processingFailure("cannot finish " + quoted(target) + ": " + lastSystemErrorText());
    if (replaceExisting)
        keepAttributesOfReplacedFile();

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
