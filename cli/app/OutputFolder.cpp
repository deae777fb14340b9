/*
 * Makes sure a run's output folder exists before anything is written into it, working on the
 * name's system path, and turns a file in its place or a failure to create it into a processing
 * failure.
 */
#include "app/OutputFolder.h"

#include "common/CliError.h"
#include "common/FileNames.h"

#include <filesystem>

namespace corvath::cli
{
void createOutputFolder(const juce::File& folder)
{
    // On the name's own bytes, which the framework's files cannot always carry.
    const std::filesystem::path path(systemPath(folder));
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    if (std::filesystem::exists(path, error))
        throw processingFailure("cannot write into " + quoted(folder) + ": it is a file, not a folder");
    // create_directories returns false with no error code when nothing needed creating; only a set
    // error code counts as a failure here.
    if (!std::filesystem::create_directories(path, error) && error)
        throw processingFailure("cannot create the folder " + quoted(folder) + ": " +
                                juce::String::fromUTF8(error.message().c_str()));
}
} // namespace corvath::cli
