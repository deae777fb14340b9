#include "posix/PendingFile.h"

#include "common/CliError.h"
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

void syncToDisk(const juce::File& file)
{
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (descriptor < 0)
        throw processingFailure("cannot finish " + quoted(file) + ": " + lastSystemErrorText());
    const bool synced = ::fsync(descriptor) == 0;
    const auto syncError = lastSystemErrorText();
    ::close(descriptor);
    if (!synced)
        throw processingFailure("cannot finish " + quoted(file) + ": " + syncError);
}

// Renames without ever replacing the target, even one that appeared a moment ago. Not every
// file system knows the kernel's no-replace rename, so a hard link (which also fails on an
// existing name) stands in, and a check just before a plain rename is the last resort.
bool renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* destination = to.getFullPathName().toRawUTF8();

#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif

    if (::link(source, destination) == 0)
    {
        ::unlink(source);
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return false;

    if (to.exists())
    {
        errno = EEXIST;
        return false;
    }
    return std::rename(source, destination) == 0;
}
} // namespace

void refuseToReplace(const juce::File& file, bool replaceExisting)
{
    if (file.exists() && !replaceExisting)
        throw processingFailure(quoted(file) + " already exists (use --force to replace it)");
}

PendingFile::PendingFile(const juce::File& targetFile) : target(targetFile)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        throw processingFailure("cannot write " + quoted(target) + ": the folder " + quoted(folder) +
                                " does not exist");

    // Hidden and unique, so that parallel jobs writing into one folder never meet.
    auto pattern =
        folder.getChildFile("." + target.getFileName() + ".XXXXXX.part").getFullPathName().toStdString();
    const int descriptor = ::mkstemps(pattern.data(), 5);
    if (descriptor < 0)
        throw processingFailure("cannot write into " + quoted(folder) + ": " + lastSystemErrorText());
    ::fchmod(descriptor, modeForNewFiles());
    ::close(descriptor);
    temporary = juce::File(juce::String::fromUTF8(pattern.c_str()));
}

PendingFile::~PendingFile()
{
    if (!committed)
        temporary.deleteFile();
}

void PendingFile::commit(bool replaceExisting)
{
    syncToDisk(temporary);

    if (replaceExisting)
    {
        if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            throw processingFailure("cannot write " + quoted(target) + ": " + lastSystemErrorText());
    }
    else if (!renameWithoutReplacing(temporary, target))
    {
        if (errno == EEXIST)
            refuseToReplace(target, false);
        throw processingFailure("cannot write " + quoted(target) + ": " + lastSystemErrorText());
    }
    committed = true;
}
} // namespace corvath::cli
